/*
 * A Qt widget that runs a program on a pseudo-terminal, passes the program's output to a
 * TerminalEmulator and paints the emulator's cell grid, turning keys, mouse, wheel, pastes and
 * input-method text into bytes for the program. Output takes this path: the pty's dataReceived
 * feeds the emulator, its screenChanged starts the frame timer, repaintDamage turns screen damage
 * into update regions, and paintEvent draws each visible row with paintLine. The emulator's
 * bytesToSend are written back to the pty. Scrolling back and selection are kept in absolute line
 * numbers, with the top row of the view at screenTopLine minus scrollOffset. Mouse events go to
 * the program while it has a mouse mode on and reporting is enabled; otherwise they select text,
 * open links or paste.
 */
#include "terminal/emulator/TerminalEmulatorView.h"

#include "terminal/emulator/EmojiSequences.h"
#include "terminal/emulator/KeyEncoding.h"
#include "terminal/emulator/PastedText.h"
#include "terminal/emulator/PtyProcess.h"
#include "terminal/emulator/TerminalEmulator.h"
#include "platform/UrlPolicy.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QHash>
#include <QRawFont>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>

#include <vterm_keycodes.h>

#include <algorithm>
#include <array>
#include <cmath>

using namespace tavix::terminal;

namespace tavix::terminal {
// A point in the text, given as an absolute line across scrollback and screen plus a column. The
// defaulted <=> compares the line first and then the column, so std::min and std::max put a
// selection's two ends in reading order.
struct TextPosition {
    long long line = 0;
    int column = 0;
    auto operator<=>(const TextPosition&) const = default;
};
}

namespace {

// The size the emulator starts with. It is kept until the widget has a real size;
// updateTerminalSize explains when that is.
constexpr int DefaultRows = 24;
constexpr int DefaultColumns = 80;
// The shortest spacing between repaints in milliseconds. paintEvent raises the interval in use up
// to MaxFrameIntervalMs when painting is slow.
constexpr int FrameIntervalMs = 16;
constexpr int MaxFrameIntervalMs = 100;
// A program's redraw often reaches us in several reads a moment apart (a clear, then the lines):
// painting waits until the output has paused this long, so the screen never shows half a frame.
// Output that never pauses is still painted once per frame interval.
constexpr int OutputSettleMs = 4;
// Lines moved for each wheel notch of 120 units. The same count is used for scrolling the history
// and for arrow keys sent to a full-screen program.
constexpr int WheelLinesPerNotch = 3;
// Cap on each font variant's cache of measured advances. paintLine empties a cache that reaches
// this size rather than letting it grow.
constexpr qsizetype MaxMeasuredGlyphs = 8192;

// How far a drag selection reaches: a single click selects characters, a double click whole words,
// and a triple click whole lines with their wrapped rows.
enum class SelectionUnit { Character, Word, Line };

// The system's colour emoji font. Without it first in line, the fallback for an emoji may be a font
// that draws it as a small black outline.
QString colorEmojiFamily()
{
    // Computed once per process. Each wanted name is tried in order against every installed
    // family, so a family matching the more specific name wins over one matching only a looser
    // name.
    static const QString family = [] {
        const QStringList families = QFontDatabase::families();
        for (const QString& wanted : {QStringLiteral("Noto Color Emoji"), QStringLiteral("Color Emoji"), QStringLiteral("Emoji")}) {
            for (const QString& name : families) {
                if (name.contains(wanted, Qt::CaseInsensitive))
                    return name;
            }
        }
        // No match gives an empty name, and setTerminalFont then leaves the emoji font equal to
        // the terminal font.
        return QString();
    }();
    return family;
}

// Decides what a double-click counts as part of a word, and so how far word selection reaches.
bool isWordCharacter(char32_t ch)
{
    // A cell holding nothing ends a word.
    if (ch == 0)
        return false;
    if (isCluster(ch))
        return true;
    // In ASCII, letters, digits and the punctuation found in paths, addresses and options all
    // count, so a double-click takes a whole path or URL at once.
    if (ch < 0x80)
        return std::isalnum(int(ch)) || ch == '_' || ch == '-' || ch == '.' || ch == '/' || ch == '~' || ch == ':'
               || ch == '@' || ch == '%' || ch == '+' || ch == '=' || ch == '?' || ch == '&' || ch == '#';
    // Beyond ASCII, Qt's Unicode letter and number classes decide.
    return QChar::isLetterOrNumber(ch);
}

// Maps Qt's Shift, Alt and Ctrl flags to libvterm's modifier bits for mouse reports. Any other
// modifier is dropped.
int vtermModifiers(Qt::KeyboardModifiers modifiers)
{
    int result = VTERM_MOD_NONE;
    if (modifiers & Qt::ShiftModifier)
        result |= VTERM_MOD_SHIFT;
    if (modifiers & Qt::AltModifier)
        result |= VTERM_MOD_ALT;
    if (modifiers & Qt::ControlModifier)
        result |= VTERM_MOD_CTRL;
    return result;
}

// Keys the terminal takes before the window's shortcuts see them: everything but Ctrl+Shift
// combinations, which are the application's own while the keyboard is here (copy and paste are
// handled by the terminal itself, so it claims those two as well).
bool isTerminalKey(const QKeyEvent* event)
{
    // The keypad flag is masked off, so a key on the number pad is judged like the same key on the
    // main keyboard.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const bool ctrlShift = modifiers.testFlag(Qt::ControlModifier) && modifiers.testFlag(Qt::ShiftModifier);
    // For example, Ctrl+Shift+T is left to the window's shortcuts, while Ctrl+T, Ctrl+Shift+C and
    // Ctrl+Shift+V are taken by the terminal.
    return !ctrlShift || event->key() == Qt::Key_C || event->key() == Qt::Key_V;
}

}  // namespace

// All the view's state lives behind the d pointer. The emulator and the pty are owned here and
// wired together in the constructor.
struct TerminalEmulatorView::Private {
    // Built at the default size. updateTerminalSize resizes it once the widget has a real size.
    TerminalEmulator emulator{DefaultRows, DefaultColumns};
    PtyProcess pty;

    QFont font;
    // The index is a bit mask, with bit 0 for bold and bit 1 for italic. paintLine and paintEvent
    // compute the variant the same way.
    QFont fonts[4];   // regular, bold, italic, bold italic
    QFont emojiFont;  // the system's colour emoji font first, for emoji two cells wide
    // ASCII drawn as glyphs placed on the grid, skipping text shaping for the bulk of the screen.
    // A font without one of these glyphs leaves its table empty and draws text the usual way.
    QRawFont rawFonts[4];
    // The glyph index of each ASCII code in each variant. Only 0x21 to 0x7e are filled in; every
    // other entry stays 0.
    std::array<quint32, 128> asciiGlyphs[4];
    bool hasAsciiGlyphs[4] = {};
    // Scratch lists reused by every ASCII run, so drawing a run does not allocate each time.
    QList<quint32> glyphIndexes;
    QList<QPointF> glyphPositions;
    // How wide each character beyond ASCII is drawn in each of the four fonts, as measured once.
    std::array<QHash<QString, qreal>, 4> glyphAdvances;
    // Cell metrics in pixels, replaced by setTerminalFont. The width is the advance of 'M', and
    // the height is the font's line height.
    int cellWidth = 8;
    int cellHeight = 16;
    int ascent = 12;
    QColor foreground{0xEB, 0xEC, 0xF0};
    QColor background{0x12, 0x14, 0x18};
    QColor caret{0x04, 0x59, 0xFE};
    // When false, the program's mouse modes are ignored and the mouse always selects text.
    bool mouseReporting = true;
    // An unfocused view draws the caret as a hollow outline.
    bool focused = false;

    // How far the view is scrolled back, anchored to the text while output keeps arriving.
    int scrollOffset = 0;
    // screenTopLine as of the last screenChanged or scroll. The next screenChanged shifts
    // scrollOffset by how far the screen top has moved since then.
    long long lastScreenTop = 0;

    // Selection in absolute line numbers so it stays on its text while the screen scrolls.
    bool hasSelection = false;
    bool selecting = false;
    TextPosition selectionAnchor;
    TextPosition selectionEnd;
    SelectionUnit selectionUnit = SelectionUnit::Character;
    // Started by a double-click. A left press soon after it and close to the same spot counts as a
    // triple-click.
    QElapsedTimer lastDoubleClick;
    QPoint lastDoubleClickPos;
    // Wheel delta smaller than one notch of 120 units. It is carried over to the next event, so
    // small steps from fine-grained wheels add up.
    int wheelRemainder = 0;

    // Input-method text not yet committed. It is drawn at the caret until it is committed or
    // cleared.
    QString preedit;

    // Repaints are coalesced to one per frame, and spaced out further when painting gets slow.
    QTimer frameTimer;
    QElapsedTimer sinceLastPaint;
    // Runs from the first change not yet painted. It sets the latest time a paint can be put off
    // to.
    QElapsedTimer sinceFirstUnpaintedChange;
    int outputSettleMs = OutputSettleMs;
    int frameIntervalMs = FrameIntervalMs;
    // Set after a font or size change, so the next repaint covers the whole widget and not just
    // the dirty rows.
    bool needsFullRepaint = true;
    // The caret's row at the last repaint, so that row is repainted too when the caret moves away.
    int lastCursorRow = 0;

    // Scratch cells for lines that paintLine reads from the scrollback.
    std::vector<Cell> lineBuffer;
};

TerminalEmulatorView::TerminalEmulatorView(QWidget* parent) : QWidget(parent), d(std::make_unique<Private>())
{
    // Qt need not clear the background first, because paintEvent fills its whole rectangle with
    // the page colour.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_InputMethodEnabled);
    setFocusPolicy(Qt::StrongFocus);
    // Move events arrive only while a button is held; movement without a button is never reported.
    setMouseTracking(false);
    setCursor(Qt::IBeamCursor);

    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(13);
    // Sets up the fonts and cell metrics before anything is painted. shareColorsWithEmulator then
    // gives the emulator the default colours.
    setTerminalFont(font);
    shareColorsWithEmulator();

    // Single-shot, because screenChanged restarts it with a new delay each time output arrives.
    d->frameTimer.setSingleShot(true);
    d->frameTimer.setTimerType(Qt::PreciseTimer);
    connect(&d->frameTimer, &QTimer::timeout, this, [this] { repaintDamage(); });
    d->sinceLastPaint.start();
    // Starting point for the scroll-offset adjustment in screenChanged.
    d->lastScreenTop = d->emulator.screen().screenTopLine();

    connect(&d->emulator, &TerminalEmulator::screenChanged, this, [this] { screenChanged(); });
    // Replies and encoded input from the emulator go straight to the program.
    connect(&d->emulator, &TerminalEmulator::bytesToSend, this, [this](const QByteArray& b) { d->pty.write(b); });
    connect(&d->emulator, &TerminalEmulator::bell, this, [] { QApplication::beep(); });
    connect(&d->emulator, &TerminalEmulator::clipboardTextSet, this,
            [](const QString& text) { QGuiApplication::clipboard()->setText(text); });
    // Program output is parsed by the emulator; changes to the screen come back through its
    // screenChanged signal.
    connect(&d->pty, &PtyProcess::dataReceived, this, [this](const QByteArray& b) { d->emulator.feed(b); });
    connect(&d->pty, &PtyProcess::finished, this, &TerminalEmulatorView::processEnded);
}

TerminalEmulatorView::~TerminalEmulatorView() = default;   // the pty hangs up and reaps its child

void TerminalEmulatorView::setTerminalFont(const QFont& font)
{
    d->font = font;
    d->font.setKerning(false);
    d->font.setStyleHint(QFont::TypeWriter, QFont::PreferDefault);
    // Builds the four variants in the bit order of fonts[]: 1 is bold, 2 is italic and 3 is both.
    for (int i = 0; i < 4; ++i) {
        d->fonts[i] = d->font;
        d->fonts[i].setBold(i & 1);
        d->fonts[i].setItalic(i & 2);
        // A raw font of the variant, used to draw ASCII as glyphs placed one per cell.
        d->rawFonts[i] = QRawFont::fromFont(d->fonts[i]);
        d->hasAsciiGlyphs[i] = d->rawFonts[i].isValid();
        d->asciiGlyphs[i].fill(0);
        // Only printable ASCII from 0x21 to 0x7e, since a space is never drawn. The loop stops at
        // the first character the font lacks (glyph 0) or maps to other than one glyph. That
        // variant then draws all its text with drawText.
        for (char16_t c = 0x21; c < 0x7f && d->hasAsciiGlyphs[i]; ++c) {
            const QList<quint32> glyphs = d->rawFonts[i].glyphIndexesForString(QString(QChar(c)));
            if (glyphs.size() != 1 || glyphs[0] == 0)
                d->hasAsciiGlyphs[i] = false;
            else
                d->asciiGlyphs[i][c] = glyphs[0];
        }
    }
    // Cached advances belong to the old font, so they are cleared.
    for (QHash<QString, qreal>& advances : d->glyphAdvances)
        advances.clear();
    d->emojiFont = d->font;
    // The colour emoji family comes first, with the terminal font's family as the fallback.
    if (const QString family = colorEmojiFamily(); !family.isEmpty())
        d->emojiFont.setFamilies({family, d->font.family()});
    QFontMetrics metrics(d->font);
    // At least one pixel each, since the cell size divides widget coordinates throughout the view.
    d->cellWidth = std::max(1, metrics.horizontalAdvance(QLatin1Char('M')));
    d->cellHeight = std::max(1, metrics.height());
    d->ascent = metrics.ascent();
    QWidget::setFont(d->font);
    // New metrics change how many rows and columns fit in the widget.
    updateTerminalSize();
    d->needsFullRepaint = true;
    update();
}

// Each colour setter stores the colour, passes the whole set on to the emulator and schedules a
// repaint.
void TerminalEmulatorView::setDefaultTextColor(const QColor& color)
{
    d->foreground = color;
    shareColorsWithEmulator();
    update();
}

void TerminalEmulatorView::setDefaultBackgroundColor(const QColor& color)
{
    d->background = color;
    shareColorsWithEmulator();
    update();
}

void TerminalEmulatorView::setCaretColor(const QColor& color)
{
    d->caret = color;
    shareColorsWithEmulator();
    update();
}

// Programs ask the terminal for its colours (a light or dark scheme follows from the answer).
void TerminalEmulatorView::shareColorsWithEmulator()
{
    d->emulator.setDefaultColors(d->foreground.rgb(), d->background.rgb(), d->caret.rgb());
}

void TerminalEmulatorView::setMouseReportingEnabled(bool enabled)
{
    d->mouseReporting = enabled;
}

void TerminalEmulatorView::startProcess(const QString& executable, const QStringList& arguments,
                                        const QStringList& environment, const QString& programName,
                                        const std::optional<QString>& workingDirectory)
{
    // Only one process per view. A call made while a process id is set does nothing.
    if (d->pty.processId() > 0)
        return;
    // Brings the emulator to the widget's size first, so the pty starts with the same size as the
    // grid.
    updateTerminalSize();
    const bool started = d->pty.start(executable, arguments, environment, programName, workingDirectory,
                                      d->emulator.rows(), d->emulator.columns());
    if (!d->pty.startError().isEmpty()) {
        // Said where the program's output would have been, as other terminals do.
        QString line = QStringLiteral("Could not start %1: %2").arg(executable, d->pty.startError());
        // Control characters are removed, so nothing in the message or in the executable's name
        // can be parsed by the emulator as a control sequence.
        line.removeIf([](QChar c) { return c.category() == QChar::Other_Control; });
        d->emulator.feed(line.toUtf8() + "\r\n");
    }
    // Queued to the event loop, so processEnded is emitted only after startProcess has returned.
    if (!started)
        QTimer::singleShot(0, this, &TerminalEmulatorView::processEnded);
}

QString TerminalEmulatorView::startError() const
{
    return d->pty.startError();
}

void TerminalEmulatorView::send(const QString& text)
{
    sendBytes(text.toUtf8());
}

void TerminalEmulatorView::sendBytes(const QByteArray& bytes)
{
    d->pty.write(bytes);
}

qint64 TerminalEmulatorView::processId() const
{
    return d->pty.processId();
}

bool TerminalEmulatorView::isChildInForeground() const
{
    return d->pty.isChildInForeground();
}

QString TerminalEmulatorView::visibleText() const
{
    return d->emulator.screen().text();
}

TerminalEmulator& TerminalEmulatorView::emulator() const
{
    return d->emulator;
}

QSize TerminalEmulatorView::cellSize() const
{
    return {d->cellWidth, d->cellHeight};
}

QSize TerminalEmulatorView::terminalSize() const
{
    return {d->emulator.columns(), d->emulator.rows()};
}

// ---- size and repainting --------------------------------------------------------------------

void TerminalEmulatorView::updateTerminalSize()
{
    // Before the first layout a widget has a placeholder size (a child's is 100x30: one row of a
    // dozen columns); the program starts at the default size and follows the first real one.
    if (!testAttribute(Qt::WA_Resized) && !isVisible())
        return;
    // A hidden or collapsed terminal keeps the size it had: its program should not reflow to nothing.
    const int columns = width() / d->cellWidth;
    const int rows = height() / d->cellHeight;
    // Too small for even one cell: the old size is kept.
    if (columns < 1 || rows < 1)
        return;
    // An unchanged size returns early, so neither the emulator nor the pty is resized for nothing.
    if (columns == d->emulator.columns() && rows == d->emulator.rows())
        return;
    // The emulator and the pty are resized together, so the program's idea of the size matches the
    // grid the emulator lays text out in.
    d->emulator.resize(rows, columns);
    d->pty.setWindowSize(rows, columns);
    d->needsFullRepaint = true;
}

void TerminalEmulatorView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateTerminalSize();
}

void TerminalEmulatorView::screenChanged()
{
    const TerminalScreen& screen = d->emulator.screen();
    const long long top = screen.screenTopLine();
    // While the view is scrolled back, its offset has to follow the text as new lines push the
    // screen down.
    if (d->scrollOffset > 0 && screen.isAlternate()) {
        // A full-screen program has no history to look at: show it.
        d->scrollOffset = 0;
        d->needsFullRepaint = true;
    } else if (d->scrollOffset > 0) {
        // Anchors the scrolled-back view to its text. If the screen top moved down by 3 lines, the
        // offset grows by 3, clamped to the scrollback size, so the same lines stay in view.
        d->scrollOffset = int(std::clamp<long long>(d->scrollOffset + (top - d->lastScreenTop), 0,
                                                    screen.scrollback().size()));
        d->needsFullRepaint = true;
    }
    d->lastScreenTop = top;
    // While the program holds its output (mode 2026), no paint is scheduled. The damage stays
    // recorded in the screen.
    if (d->emulator.isOutputHeld())
        return;
    // The first change since the timer last fired starts the clock that limits how long painting
    // can wait.
    if (!d->frameTimer.isActive())
        d->sinceFirstUnpaintedChange.start();
    // Wait for the output to pause, but neither paint sooner than a frame after the last paint nor
    // leave a change unpainted much longer than a frame.
    const int nextFrame = d->frameIntervalMs - int(d->sinceLastPaint.elapsed());
    // Example with a 16 ms frame and a 4 ms settle time: last paint 10 ms ago and first unpainted
    // change 2 ms ago give nextFrame 6 and latest 14, so the delay is clamp(max(4, 6), 0, 14),
    // which is 6. Under steady output, latest reaches 0 after 16 ms and the paint happens at once.
    const int latest = std::max(d->frameIntervalMs, d->outputSettleMs) - int(d->sinceFirstUnpaintedChange.elapsed());
    d->frameTimer.start(std::clamp(std::max(d->outputSettleMs, nextFrame), 0, std::max(latest, 0)));
}

// A running frame timer means output has arrived that has not been painted yet.
bool TerminalEmulatorView::hasUnpaintedOutput() const
{
    return d->frameTimer.isActive();
}

void TerminalEmulatorView::setOutputSettleTime(int milliseconds)
{
    // Negative times count as zero.
    d->outputSettleMs = std::max(milliseconds, 0);
}

void TerminalEmulatorView::repaintDamage()
{
    // Held output is not shown while it is only half done. Damage is neither turned into regions
    // nor cleared.
    if (d->emulator.isOutputHeld())
        return;
    TerminalScreen& screen = d->emulator.screen();
    // Row damage cannot be mapped onto widget rows when the view is scrolled back or a selection
    // is drawn, and not after a font or size change or whole-screen damage. Those cases repaint
    // the whole widget.
    if (d->needsFullRepaint || screen.wholeScreenDamaged() || d->scrollOffset > 0 || d->hasSelection) {
        update();
    } else {
        const int rows = screen.rows();
        // Otherwise only the rows the screen marks dirty are repainted, each as a full-width
        // strip.
        for (int r = 0; r < rows; ++r) {
            if (screen.isRowDirty(r))
                update(0, r * d->cellHeight, width(), d->cellHeight);
        }
        // The caret may have moved: its old and new rows.
        update(0, d->lastCursorRow * d->cellHeight, width(), d->cellHeight);
        update(0, d->emulator.cursorPosition().y() * d->cellHeight, width(), d->cellHeight);
    }
    d->lastCursorRow = d->emulator.cursorPosition().y();
    // Damage is cleared as soon as it has become update regions. The drawing itself happens later,
    // in paintEvent.
    screen.clearDamage();
    d->needsFullRepaint = false;
}

// ---- painting -------------------------------------------------------------------------------

long long TerminalEmulatorView::viewTopLine() const
{
    // The absolute line shown in the view's top row: the screen's top line minus how far the view
    // is scrolled back.
    return d->emulator.screen().screenTopLine() - d->scrollOffset;
}

QRgb TerminalEmulatorView::resolveColor(uint32_t color, bool foreground) const
{
    // A direct RGB colour is its low 24 bits with full alpha.
    if (CellColor::isRgb(color))
        return 0xff000000u | (color & 0xffffffu);
    // An indexed colour is looked up in the emulator's 256-entry palette.
    if (CellColor::isIndexed(color))
        return d->emulator.paletteColor(int(color & 0xff));
    // Any other value is the view's default colour for that role.
    return foreground ? d->foreground.rgba() : d->background.rgba();
}

// While the program shows the screen inverted, every cell is drawn with its colours swapped, so
// that cells in reverse video show the right way round.
bool TerminalEmulatorView::drawsReversed(uint16_t cellFlags) const
{
    // For example, a reverse cell on a reverse-video screen gives true != true, so it is drawn the
    // normal way round.
    return ((cellFlags & CellFlag::Reverse) != 0) != d->emulator.isReverseVideo();
}

// Bold text in one of the eight basic colours is drawn in the bright variant, as terminals do.
QRgb TerminalEmulatorView::cellBackground(const CellStyle& style) const
{
    if (!drawsReversed(style.flags))
        return resolveColor(style.background, false);
    // A reversed cell's background is its foreground colour, in the bright variant when the cell
    // is bold.
    return resolveColor((style.flags & CellFlag::Bold) ? CellColor::brightenedForBold(style.foreground) : style.foreground, true);
}

// Dim text is drawn halfway towards its background, concealed text in the background itself (it
// is still there to select and copy).
QRgb TerminalEmulatorView::cellForeground(const CellStyle& style) const
{
    QRgb fg;
    if (drawsReversed(style.flags))
        fg = resolveColor(style.background, false);
    else
        fg = resolveColor((style.flags & CellFlag::Bold) ? CellColor::brightenedForBold(style.foreground) : style.foreground, true);
    if (!(style.flags & (CellFlag::Dim | CellFlag::Conceal)))
        return fg;
    const QRgb bg = cellBackground(style);
    if (style.flags & CellFlag::Conceal)
        return bg;
    // Dim text is the average of each channel: a foreground red of 200 on a background red of 0 is
    // drawn as 100.
    return qRgb((qRed(fg) + qRed(bg)) / 2, (qGreen(fg) + qGreen(bg)) / 2, (qBlue(fg) + qBlue(bg)) / 2);
}

void TerminalEmulatorView::paintEvent(QPaintEvent* event)
{
    QElapsedTimer timer;
    timer.start();
    QPainter painter(this);
    // Reverse video swaps the page colours as well.
    const QColor pageColor = d->emulator.isReverseVideo() ? d->foreground : d->background;
    painter.fillRect(event->rect(), pageColor);

    const TerminalScreen& screen = d->emulator.screen();
    const long long top = viewTopLine();
    // Only rows that overlap the damaged rectangle are painted, each as the line the view shows
    // there.
    const int firstRow = std::max(0, event->rect().top() / d->cellHeight);
    const int lastRow = std::min(screen.rows() - 1, event->rect().bottom() / d->cellHeight);
    for (int row = firstRow; row <= lastRow; ++row)
        paintLine(painter, row, top + row);

    // The caret, when its row is in view.
    const QPoint cursor = d->emulator.cursorPosition();
    // The cursor as an absolute line. While the view is scrolled back it can lie outside the view,
    // and then no caret is drawn.
    const long long cursorLine = screen.screenTopLine() + cursor.y();
    if (cursorLine >= top && cursorLine < top + screen.rows()) {
        const int y = int(cursorLine - top) * d->cellHeight;
        const int x = cursor.x() * d->cellWidth;
        // Preedit text takes the caret's place: it is drawn over the page colour, underlined, with
        // a two-pixel caret after it.
        if (!d->preedit.isEmpty()) {
            QFontMetrics metrics(d->font);
            const int w = metrics.horizontalAdvance(d->preedit);
            painter.fillRect(x, y, w, d->cellHeight, pageColor);
            painter.setFont(d->font);
            painter.setPen(d->foreground);
            painter.drawText(x, y + d->ascent, d->preedit);
            painter.fillRect(x, y + d->cellHeight - 1, w, 1, d->foreground);
            painter.fillRect(x + w, y, 2, d->cellHeight, d->caret);
        } else if (d->emulator.isCursorVisible() && d->scrollOffset == 0) {
            const Cell* cells = screen.row(cursor.y());
            // The column is clamped to the grid so indexing the row stays in range.
            const Cell& cell = cells[std::clamp(cursor.x(), 0, screen.columns() - 1)];
            // A caret on a double-width cell covers both of its cells.
            const int w = d->cellWidth * (cell.width == 2 ? 2 : 1);
            // Without focus the caret is a hollow outline, whatever shape the program asked for.
            if (!d->focused) {
                painter.setPen(d->caret);
                painter.setBrush(Qt::NoBrush);
                painter.drawRect(x, y, w - 1, d->cellHeight - 1);
            } else if (d->emulator.cursorShape() == CursorShape::Underline) {
                painter.fillRect(x, y + d->cellHeight - 2, w, 2, d->caret);
            } else if (d->emulator.cursorShape() == CursorShape::Bar) {
                painter.fillRect(x, y, 2, d->cellHeight, d->caret);
            } else {
                // A block caret fills the cell with the caret colour and draws the cell's
                // character over it in the page colour. Concealed characters stay hidden.
                painter.fillRect(x, y, w, d->cellHeight, d->caret);
                if (cell.ch != 0 && cell.width != 0 && !(cell.style.flags & CellFlag::Conceal)) {
                    QString text;
                    screen.appendCharacters(cell.ch, text);
                    const uint16_t flags = cell.style.flags;
                    painter.setFont(d->fonts[((flags & CellFlag::Bold) ? 1 : 0) | ((flags & CellFlag::Italic) ? 2 : 0)]);
                    painter.setPen(pageColor);
                    painter.drawText(x, y + d->ascent, text);
                }
            }
        }
    }
    // Restarted here, so screenChanged measures the time since this paint.
    d->sinceLastPaint.restart();
    // Keep painting to a fraction of the time when it gets expensive (a slow machine, a huge view).
    const int spent = int(timer.elapsed());
    // The interval is five times what this paint cost, kept between 16 and 100 ms. A 6 ms paint
    // gives 30 ms, so painting takes about a fifth of the time.
    d->frameIntervalMs = std::clamp(spent * 5, FrameIntervalMs, MaxFrameIntervalMs);
}

void TerminalEmulatorView::paintLine(QPainter& painter, int row, long long line)
{
    const TerminalScreen& screen = d->emulator.screen();
    const Cell* cells;
    int count;
    // Lines on the live screen are read in place. Scrollback lines are copied into lineBuffer
    // first.
    if (line >= screen.screenTopLine() && line < screen.endLine()) {
        cells = screen.row(int(line - screen.screenTopLine()));
        count = screen.columns();
    } else {
        screen.lineCells(line, d->lineBuffer);
        cells = d->lineBuffer.data();
        count = int(d->lineBuffer.size());
    }
    const int y = row * d->cellHeight;
    const int baseline = y + d->ascent;
    // A column of -1 asks whether any part of the line is selected, which saves the per-cell scan
    // for lines outside the selection.
    const bool lineHasSelection = d->hasSelection && isSelected(line, -1);
    const QRgb defaultBackground = (d->emulator.isReverseVideo() ? d->foreground : d->background).rgba();
    QColor selectionColor = d->caret;
    // The caret colour, made translucent, is laid over selected text.
    selectionColor.setAlpha(110);

    // Backgrounds first, in runs of one colour.
    int runStart = 0;
    QRgb runColor = defaultBackground;
    // The default background is already filled by paintEvent, so runs of it draw nothing.
    auto flushBackground = [&](int end) {
        if (end > runStart && runColor != defaultBackground)
            painter.fillRect(runStart * d->cellWidth, y, (end - runStart) * d->cellWidth, d->cellHeight, QColor(runColor));
    };
    // Neighbouring cells with the same resolved background are merged into one fill. If columns 0
    // to 9 are red and the rest default, a single ten-cell rectangle is drawn.
    for (int col = 0; col < count; ++col) {
        const CellStyle& style = cells[col].style;
        const QRgb bg = cellBackground(style);
        if (bg != runColor) {
            flushBackground(col);
            runStart = col;
            runColor = bg;
        }
    }
    flushBackground(count);

    // Text: runs of ASCII in one style are drawn together; anything else cell by cell so that the
    // grid holds whatever font the glyph comes from.
    QString run;
    int runColumn = 0;
    uint16_t runFlags = 0;
    QRgb runForeground = 0;
    auto flushText = [&] {
        if (run.isEmpty())
            return;
        const int variant = ((runFlags & CellFlag::Bold) ? 1 : 0) | ((runFlags & CellFlag::Italic) ? 2 : 0);
        painter.setPen(QColor(runForeground));
        // Glyph path: each character is placed at its own column's x, so the grid stays exact
        // whatever advances the font has.
        if (d->hasAsciiGlyphs[variant]) {
            d->glyphIndexes.resize(run.size());
            d->glyphPositions.resize(run.size());
            for (qsizetype k = 0; k < run.size(); ++k) {
                // Masked to 7 bits; a run only ever holds characters below 0x80.
                d->glyphIndexes[k] = d->asciiGlyphs[variant][run[k].unicode() & 0x7f];
                d->glyphPositions[k] = QPointF((runColumn + k) * d->cellWidth, baseline);
            }
            QGlyphRun glyphs;
            glyphs.setRawFont(d->rawFonts[variant]);
            glyphs.setGlyphIndexes(d->glyphIndexes);
            glyphs.setPositions(d->glyphPositions);
            painter.drawGlyphRun(QPointF(0, 0), glyphs);
        } else {
            painter.setFont(d->fonts[variant]);
            painter.drawText(runColumn * d->cellWidth, baseline, run);
        }
        run.clear();
    };
    // All lines are one pixel high: the underline sits 2 px above the cell's bottom, the second
    // underline 4 px above it, and the strike line halfway down.
    auto decorate = [&](int col, int cellsWide, uint16_t flags, QRgb color) {
        if (flags & (CellFlag::Underline | CellFlag::DoubleUnderline))
            painter.fillRect(col * d->cellWidth, y + d->cellHeight - 2, cellsWide * d->cellWidth, 1, QColor(color));
        if (flags & CellFlag::DoubleUnderline)
            painter.fillRect(col * d->cellWidth, y + d->cellHeight - 4, cellsWide * d->cellWidth, 1, QColor(color));
        if (flags & CellFlag::Strike)
            painter.fillRect(col * d->cellWidth, y + d->cellHeight / 2, cellsWide * d->cellWidth, 1, QColor(color));
    };
    for (int col = 0; col < count; ++col) {
        const Cell& cell = cells[col];
        // Cells of width 0 are skipped entirely, decorations included.
        if (cell.width == 0)
            continue;
        const CellStyle& style = cell.style;
        const QRgb fg = cellForeground(style);
        const uint16_t fontFlags = style.flags & (CellFlag::Bold | CellFlag::Italic);
        if (style.flags & (CellFlag::Underline | CellFlag::DoubleUnderline | CellFlag::Strike))
            decorate(col, cell.width == 2 ? 2 : 1, style.flags, fg);
        const char32_t ch = cell.ch;
        // A blank ends the ASCII run, and the next character starts a new run at its own column.
        if (ch == 0 || ch == U' ') {
            flushText();
            continue;
        }
        if (ch < 0x80) {
            // A run goes on only with the same bold and italic flags, the same colour and the very
            // next column.
            if (!run.isEmpty() && (fontFlags != runFlags || fg != runForeground || runColumn + run.size() != col))
                flushText();
            if (run.isEmpty()) {
                runColumn = col;
                runFlags = fontFlags;
                runForeground = fg;
            }
            run.append(QChar(char16_t(ch)));
            continue;
        }
        // Anything beyond ASCII ends the current run and is drawn on its own in its cell.
        flushText();
        QString glyph;
        screen.appendCharacters(ch, glyph);
        // A double-width cell whose first code point can begin an emoji sequence uses the emoji
        // font, and its width is not measured.
        const bool emoji = cell.width == 2 && emoji::canBeginSequence(glyph.toUcs4().value(0));
        const int variant = ((fontFlags & CellFlag::Bold) ? 1 : 0) | ((fontFlags & CellFlag::Italic) ? 2 : 0);
        painter.setFont(emoji ? d->emojiFont : d->fonts[variant]);
        painter.setPen(QColor(fg));
        // A glyph from a fallback font can be wider than its cells (the line-drawing set's "≤"):
        // it is narrowed to fit rather than drawn over its neighbours.
        const qreal room = (cell.width == 2 ? 2 : 1) * d->cellWidth;
        qreal advance = room;
        if (!emoji) {
            // Each glyph's advance is measured once per font variant. The cache is cleared
            // wholesale once it holds MaxMeasuredGlyphs entries.
            auto known = d->glyphAdvances[variant].constFind(glyph);
            if (known == d->glyphAdvances[variant].constEnd()) {
                if (d->glyphAdvances[variant].size() >= MaxMeasuredGlyphs)
                    d->glyphAdvances[variant].clear();
                known = d->glyphAdvances[variant].insert(glyph, QFontMetricsF(d->fonts[variant]).horizontalAdvance(glyph));
            }
            advance = *known;
        }
        // Allows half a pixel of slack. A wider glyph is squeezed horizontally: an advance of 12
        // in an 8-pixel cell scales x by 8/12.
        if (advance > room + 0.5) {
            painter.save();
            painter.translate(col * d->cellWidth, baseline);
            painter.scale(room / advance, 1);
            painter.drawText(0, 0, glyph);
            painter.restore();
        } else {
            painter.drawText(col * d->cellWidth, baseline, glyph);
        }
    }
    flushText();

    // Selection overlay. The loop runs up to col == count, so a run that reaches the end of the
    // line is still filled.
    if (lineHasSelection) {
        int start = -1;
        for (int col = 0; col <= count; ++col) {
            const bool selected = col < count && isSelected(line, col);
            if (selected && start < 0)
                start = col;
            if (!selected && start >= 0) {
                painter.fillRect(start * d->cellWidth, y, (col - start) * d->cellWidth, d->cellHeight, selectionColor);
                start = -1;
            }
        }
    }
}

// ---- selection --------------------------------------------------------------------------------

TextPosition TerminalEmulatorView::positionAt(const QPoint& point) const
{
    const int row = std::clamp(point.y() / d->cellHeight, 0, d->emulator.rows() - 1);
    // Past the middle of a cell the caret sits after it.
    const int column = std::clamp((point.x() + d->cellWidth / 2) / d->cellWidth, 0, d->emulator.columns());
    return {viewTopLine() + row, column};
}

bool TerminalEmulatorView::isSelected(long long line, int column) const
{
    if (!d->hasSelection)
        return false;
    // Anchor and end can come in either order; TextPosition's ordering sorts them.
    TextPosition start = std::min(d->selectionAnchor, d->selectionEnd);
    TextPosition end = std::max(d->selectionAnchor, d->selectionEnd);
    if (line < start.line || line > end.line)
        return false;
    // A column of -1 only asks about the line as a whole.
    if (column < 0)
        return true;
    if (line == start.line && column < start.column)
        return false;
    // The end column is exclusive and the start column inclusive.
    if (line == end.line && column >= end.column)
        return false;
    return true;
}

void TerminalEmulatorView::extendSelection(const TextPosition& position)
{
    const TerminalScreen& screen = d->emulator.screen();
    TextPosition anchor = d->selectionAnchor;
    TextPosition end = position;
    // Character mode: the pointer position becomes the end just as it is, and an empty range
    // counts as no selection.
    if (d->selectionUnit == SelectionUnit::Character) {
        d->selectionEnd = end;
        d->hasSelection = d->selectionAnchor != d->selectionEnd;
        update();
        return;
    }
    // Words and lines grow from the unit under the anchor to the unit under the pointer.
    // A word that reaches the edge of a wrapped row goes on across the wrap.
    auto wordBounds = [&](const TextPosition& at, bool forward) {
        // Cells of width 0 count as part of a word.
        auto inWord = [](const Cell& cell) { return isWordCharacter(cell.ch) || cell.width == 0; };
        std::vector<Cell> cells;
        screen.lineCells(at.line, cells);
        // The column is clamped into the line, since positionAt can return one past the last cell.
        TextPosition bound{at.line, std::clamp(at.column, 0, int(cells.size()) - 1)};
        if (!isWordCharacter(cells[size_t(bound.column)].ch))
            return TextPosition{bound.line, forward ? bound.column + 1 : bound.column};
        if (forward) {
            for (;;) {
                while (bound.column + 1 < int(cells.size()) && inWord(cells[size_t(bound.column + 1)]))
                    ++bound.column;
                // Stops unless the word reached the last cell of a wrapped line that has a line
                // after it, and that line begins with a word character.
                if (bound.column + 1 < int(cells.size()) || !screen.isLineWrapped(bound.line)
                    || bound.line + 1 >= screen.endLine())
                    break;
                screen.lineCells(bound.line + 1, cells);
                if (cells.empty() || !inWord(cells.front()))
                    break;
                bound = {bound.line + 1, 0};
            }
            return TextPosition{bound.line, bound.column + 1};
        }
        for (;;) {
            while (bound.column > 0 && inWord(cells[size_t(bound.column - 1)]))
                --bound.column;
            // Going back, the word is followed only onto a previous line that wrapped into this
            // one and ends in a word character.
            if (bound.column > 0 || bound.line <= screen.firstLine() || !screen.isLineWrapped(bound.line - 1))
                break;
            screen.lineCells(bound.line - 1, cells);
            if (cells.empty() || !inWord(cells.back()))
                break;
            bound = {bound.line - 1, int(cells.size()) - 1};
        }
        return bound;
    };
    // The direction decides which end of the anchor's word stays fixed. Dragging forward keeps its
    // start and dragging back keeps its end, so the anchor's word stays selected either way.
    const bool forward = !(end < anchor);
    if (d->selectionUnit == SelectionUnit::Word) {
        TextPosition anchorStart = wordBounds(anchor, false), anchorEnd = wordBounds(anchor, true);
        if (forward) {
            d->selectionAnchor = anchorStart;
            d->selectionEnd = wordBounds(end, true);
        } else {
            d->selectionAnchor = anchorEnd;
            d->selectionEnd = wordBounds(end, false);
        }
    } else {
        // Line mode: going forward, the selection runs from column 0 of the anchor's line to the
        // end of the pointer's line; going back, the two ends are reversed.
        d->selectionAnchor = {forward ? anchor.line : anchor.line, forward ? 0 : screen.columns()};
        d->selectionEnd = {end.line, forward ? screen.columns() : 0};
        // A wrapped line is one line of text: take all of its rows.
        if (forward) {
            // Going forward, the selection grows over rows joined by wrapping on both sides.
            while (d->selectionAnchor.line > screen.firstLine() && screen.isLineWrapped(d->selectionAnchor.line - 1))
                --d->selectionAnchor.line;
            while (screen.isLineWrapped(d->selectionEnd.line) && d->selectionEnd.line + 1 < screen.endLine())
                ++d->selectionEnd.line;
        }
    }
    d->hasSelection = d->selectionAnchor != d->selectionEnd;
    update();
}

std::optional<QString> TerminalEmulatorView::selectedText() const
{
    if (!d->hasSelection)
        return std::nullopt;
    const TerminalScreen& screen = d->emulator.screen();
    TextPosition start = std::min(d->selectionAnchor, d->selectionEnd);
    TextPosition end = std::max(d->selectionAnchor, d->selectionEnd);
    // Lines already dropped from the scrollback are skipped.
    start.line = std::max(start.line, screen.firstLine());
    QString text;
    for (long long line = start.line; line <= end.line && line < screen.endLine(); ++line) {
        const int from = line == start.line ? start.column : 0;
        const int to = line == end.line ? end.column : screen.columns();
        const bool wrapped = screen.isLineWrapped(line);
        // Trailing blanks are trimmed, except on a wrapped row, where they belong to text that
        // runs on. The final row is always trimmed.
        text += screen.lineText(line, from, to, /*trimTrailingBlanks=*/!wrapped || line == end.line);
        // A newline goes only between lines that did not wrap, so a wrapped line is copied as one
        // line.
        if (line != end.line && !wrapped)
            text += QLatin1Char('\n');
    }
    return text;
}

void TerminalEmulatorView::clearSelection()
{
    if (!d->hasSelection)
        return;
    d->hasSelection = false;
    update();
}

void TerminalEmulatorView::copySelectionToClipboard()
{
    const std::optional<QString> text = selectedText();
    // An empty selection leaves the clipboard as it was.
    if (text && !text->isEmpty())
        QGuiApplication::clipboard()->setText(*text);
}

// ---- links --------------------------------------------------------------------------------------

bool TerminalEmulatorView::openLinkAt(const QPoint& point)
{
    const TerminalScreen& screen = d->emulator.screen();
    const int row = std::clamp(point.y() / d->cellHeight, 0, screen.rows() - 1);
    const int column = std::clamp(point.x() / d->cellWidth, 0, screen.columns() - 1);
    const long long line = viewTopLine() + row;
    // The logical line the click is on: rows joined where they wrapped. One character per cell so
    // that a column is an index into the text.
    long long first = line;
    // Joins at most 64 wrapped rows on each side of the clicked row.
    while (first > screen.firstLine() && screen.isLineWrapped(first - 1) && line - first < 64)
        --first;
    long long last = line;
    while (screen.isLineWrapped(last) && last + 1 < screen.endLine() && last - line < 64)
        ++last;
    QString text;
    std::vector<Cell> cells;
    for (long long l = first; l <= last; ++l) {
        screen.lineCells(l, cells);
        // Each cell gives one character, with anything outside printable ASCII turned into a
        // space. That way a cell's column maps directly to an index into the text.
        for (const Cell& cell : cells)
            text += (cell.ch > 0x20 && cell.ch < 0x7f) ? QChar(char16_t(cell.ch)) : QChar(u' ');
    }
    // With 80 columns, a click at column 5 of the second joined row gives index 85.
    const int index = int(line - first) * screen.columns() + column;
    static const QRegularExpression link(QStringLiteral("(?:https?://|mailto:)[^\\s<>\"'`]+"),
                                         QRegularExpression::CaseInsensitiveOption);
    for (auto it = link.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        QString address = match.captured();
        while (!address.isEmpty() && QStringLiteral(".,;:!?)]}").contains(address.back())) {
            const QChar closing = address.back();
            const QChar opening = closing == u')' ? u'(' : closing == u']' ? u'[' : closing == u'}' ? u'{' : QChar();
            if (!opening.isNull() && address.count(opening) >= address.count(closing))
                break;
            address.chop(1);
        }
        // Only the match that covers the clicked cell after trimming is opened.
        if (index < match.capturedStart() || index >= match.capturedStart() + address.size())
            continue;
        const QUrl url(address, QUrl::StrictMode);
        // If isOpenableLink refuses the link under the click, the search ends and nothing is
        // opened.
        if (!isOpenableLink(url))
            return false;
        QDesktopServices::openUrl(url);
        return true;
    }
    return false;
}

// ---- mouse ----------------------------------------------------------------------------------

bool TerminalEmulatorView::forwardMouse(QMouseEvent* event, bool pressed)
{
    // Holding Shift always gives the mouse back to selection, even while the program reports the
    // mouse.
    if (!d->mouseReporting || d->emulator.mouseMode() == 0 || (event->modifiers() & Qt::ShiftModifier))
        return false;
    const QPoint pos = event->position().toPoint();
    const int row = std::clamp(pos.y() / d->cellHeight, 0, d->emulator.rows() - 1);
    const int column = std::clamp(pos.x() / d->cellWidth, 0, d->emulator.columns() - 1);
    const int modifiers = vtermModifiers(event->modifiers());
    // The position is sent first, so the button event is reported at it.
    d->emulator.sendMouseMove(row, column, modifiers);
    // Buttons 1, 2 and 3 are left, middle and right. Any other button sends only the move.
    const int button = event->button() == Qt::LeftButton ? 1 : event->button() == Qt::MiddleButton ? 2
                       : event->button() == Qt::RightButton ? 3 : 0;
    if (button)
        d->emulator.sendMouseButton(button, pressed, modifiers);
    // True means the event was the program's, even when only a move was sent.
    return true;
}

void TerminalEmulatorView::mousePressEvent(QMouseEvent* event)
{
    if (forwardMouse(event, true))
        return;
    // The middle button pastes the text last selected anywhere on the desktop, as X terminals do.
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (event->button() == Qt::MiddleButton && clipboard->supportsSelection()) {
        paste(clipboard->text(QClipboard::Selection));
        return;
    }
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Ctrl+click opens the link under the pointer. Without a link there, the click goes on to
    // start a selection.
    if ((event->modifiers() & Qt::ControlModifier) && openLinkAt(event->position().toPoint()))
        return;
    const QPoint pos = event->position().toPoint();
    const TextPosition at = positionAt(pos);
    // A triple-click is a press within the double-click interval after the last double-click and
    // less than 6 pixels from it.
    const bool tripleClick = d->lastDoubleClick.isValid()
                             && d->lastDoubleClick.elapsed() < QApplication::doubleClickInterval()
                             && (pos - d->lastDoubleClickPos).manhattanLength() < 6;
    d->selecting = true;
    if (tripleClick) {
        // Invalidated, so a fourth click starts over as a character selection.
        d->lastDoubleClick.invalidate();
        d->selectionUnit = SelectionUnit::Line;
        d->selectionAnchor = at;
        extendSelection(at);
        return;
    }
    d->selectionUnit = SelectionUnit::Character;
    d->selectionAnchor = at;
    d->selectionEnd = at;
    d->hasSelection = false;
    update();
}

void TerminalEmulatorView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (forwardMouse(event, true) || event->button() != Qt::LeftButton)
        return;
    const QPoint pos = event->position().toPoint();
    d->lastDoubleClick.start();
    d->lastDoubleClickPos = pos;
    d->selecting = true;
    d->selectionUnit = SelectionUnit::Word;
    // The anchor is the cell under the pointer, not positionAt's rounded caret position, so the
    // word the pointer is on gets selected.
    const int row = std::clamp(pos.y() / d->cellHeight, 0, d->emulator.rows() - 1);
    const int column = std::clamp(pos.x() / d->cellWidth, 0, d->emulator.columns() - 1);
    d->selectionAnchor = {viewTopLine() + row, column};
    extendSelection(d->selectionAnchor);
}

void TerminalEmulatorView::mouseMoveEvent(QMouseEvent* event)
{
    if (d->mouseReporting && d->emulator.mouseMode() != 0 && !(event->modifiers() & Qt::ShiftModifier)) {
        forwardMouse(event, false);
        return;
    }
    if (!d->selecting)
        return;
    QPoint pos = event->position().toPoint();
    // Dragging past the top or bottom edge scrolls the history.
    if (pos.y() < 0)
        scrollBy(1);
    else if (pos.y() >= height())
        scrollBy(-1);
    pos.setY(std::clamp(pos.y(), 0, height() - 1));
    TextPosition at = positionAt(pos);
    // Word mode uses the cell under the pointer, for the same reason as in mouseDoubleClickEvent.
    if (d->selectionUnit == SelectionUnit::Word) {
        const int row = std::clamp(pos.y() / d->cellHeight, 0, d->emulator.rows() - 1);
        at = {viewTopLine() + row, std::clamp(pos.x() / d->cellWidth, 0, d->emulator.columns() - 1)};
    }
    extendSelection(at);
}

void TerminalEmulatorView::mouseReleaseEvent(QMouseEvent* event)
{
    if (forwardMouse(event, false))
        return;
    // A finished selection is placed in the primary selection where the platform has one.
    if (event->button() == Qt::LeftButton && d->selecting) {
        d->selecting = false;
        QClipboard* clipboard = QGuiApplication::clipboard();
        const std::optional<QString> text = selectedText();
        if (text && clipboard->supportsSelection())
            clipboard->setText(*text, QClipboard::Selection);
    }
}

void TerminalEmulatorView::wheelEvent(QWheelEvent* event)
{
    // Example: two 60-unit events from a fine wheel make one notch. A delta of -130 gives -1 notch
    // and leaves -10 for next time.
    d->wheelRemainder += event->angleDelta().y();
    const int notches = d->wheelRemainder / 120;
    d->wheelRemainder -= notches * 120;
    // Accepted even when it moves nothing, so the event does not reach the parent.
    if (notches == 0) {
        event->accept();
        return;
    }
    // While the program reports the mouse, wheel up is button 4 and wheel down button 5, with one
    // press for each notch.
    if (d->mouseReporting && d->emulator.mouseMode() != 0) {
        const QPoint pos = event->position().toPoint();
        const int row = std::clamp(pos.y() / d->cellHeight, 0, d->emulator.rows() - 1);
        const int column = std::clamp(pos.x() / d->cellWidth, 0, d->emulator.columns() - 1);
        d->emulator.sendMouseMove(row, column, vtermModifiers(event->modifiers()));
        for (int i = 0; i < std::abs(notches); ++i)
            d->emulator.sendMouseButton(notches > 0 ? 4 : 5, true, vtermModifiers(event->modifiers()));
    } else if (d->emulator.isAlternateScreen()) {
        // A full-screen program has no history here: it is scrolled with the cursor keys instead.
        const QByteArray step = encodeKey(notches > 0 ? Qt::Key_Up : Qt::Key_Down, Qt::NoModifier, QString(),
                                          d->emulator.applicationCursorKeys());
        // Up or down arrows, encoded for the program's cursor-key mode, three per notch.
        d->pty.write(step.repeated(std::abs(notches) * WheelLinesPerNotch));
    } else {
        scrollBy(notches * WheelLinesPerNotch);
    }
    event->accept();
}

int TerminalEmulatorView::scrollbackOffset() const
{
    return d->scrollOffset;
}

void TerminalEmulatorView::scrollBy(int lines)
{
    const TerminalScreen& screen = d->emulator.screen();
    // The alternate screen has no history, so its offset stays 0.
    const int maximum = screen.isAlternate() ? 0 : screen.scrollback().size();
    const int offset = std::clamp(d->scrollOffset + lines, 0, maximum);
    if (offset == d->scrollOffset)
        return;
    d->scrollOffset = offset;
    // The current top becomes the baseline, so screenChanged shifts the offset only for movement
    // that comes after this scroll.
    d->lastScreenTop = screen.screenTopLine();
    update();
}

void TerminalEmulatorView::snapToBottom()
{
    if (d->scrollOffset != 0) {
        d->scrollOffset = 0;
        update();
    }
}

// ---- keyboard and text input --------------------------------------------------------------------

bool TerminalEmulatorView::event(QEvent* event)
{
    // Every Ctrl+key belongs to the program (Ctrl+C interrupts, Ctrl+W deletes a word), even
    // where the window has a shortcut of the same name.
    if (event->type() == QEvent::ShortcutOverride) {
        // Accepting ShortcutOverride makes Qt deliver the key to this widget as a key press
        // instead of triggering the window's shortcut.
        auto* key = static_cast<QKeyEvent*>(event);
        if (isTerminalKey(key)) {
            key->accept();
            return true;
        }
    }
    // Tab belongs to the program in the terminal, never to the focus chain.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Passed to keyPressEvent directly, because QWidget::event would use Tab to move focus.
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            keyPressEvent(key);
            return true;
        }
    }
    return QWidget::event(event);
}

bool TerminalEmulatorView::focusNextPrevChild(bool)
{
    // Returning false keeps focus in the terminal when asked to move to the next or previous
    // child.
    return false;
}

void TerminalEmulatorView::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    const bool ctrl = modifiers & Qt::ControlModifier;
    const bool shift = modifiers & Qt::ShiftModifier;

    if (ctrl && shift && key == Qt::Key_C) {
        copySelectionToClipboard();
        event->accept();
        return;
    }
    if ((ctrl && shift && key == Qt::Key_V) || (shift && !ctrl && key == Qt::Key_Insert)) {
        pasteFromClipboard();
        event->accept();
        return;
    }
    if (shift && !ctrl && (key == Qt::Key_PageUp || key == Qt::Key_PageDown)) {
        // Shift+PageUp and Shift+PageDown scroll the history by a screen less one line, and always
        // by at least one line.
        scrollBy((key == Qt::Key_PageUp ? 1 : -1) * std::max(1, d->emulator.rows() - 1));
        event->accept();
        return;
    }

    // encodeKey gets the event's full modifiers, the keypad flag included.
    const QByteArray bytes = encodeKey(key, event->modifiers(), event->text(), d->emulator.applicationCursorKeys());
    // Keys that encodeKey turns into no bytes are passed on to QWidget.
    if (bytes.isEmpty()) {
        QWidget::keyPressEvent(event);
        return;
    }
    d->pty.write(bytes);
    // Typing returns the view to the live screen and drops any selection.
    snapToBottom();
    clearSelection();
    event->accept();
}

void TerminalEmulatorView::pasteFromClipboard()
{
    paste(QGuiApplication::clipboard()->text());
}

void TerminalEmulatorView::paste(const QString& text)
{
    // PastedText::cleaned prepares the text; an empty result sends nothing.
    const QString cleaned = PastedText::cleaned(text);
    if (cleaned.isEmpty())
        return;
    // The emulator sends the bracketed paste markers only when the program has asked for them, and
    // the text goes between them.
    d->emulator.beginPaste();
    d->pty.write(cleaned.toUtf8());
    d->emulator.endPaste();
    snapToBottom();
}

void TerminalEmulatorView::inputMethodEvent(QInputMethodEvent* event)
{
    // Committed text goes to the program as UTF-8. The preedit string is only kept here for
    // painting.
    if (!event->commitString().isEmpty()) {
        d->pty.write(event->commitString().toUtf8());
        snapToBottom();
    }
    d->preedit = event->preeditString();
    update();
    event->accept();
}

QVariant TerminalEmulatorView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    const QPoint cursor = d->emulator.cursorPosition();
    switch (query) {
    case Qt::ImEnabled: return true;
    case Qt::ImCursorRectangle:
        // The caret cell's rectangle, so the input method can place its window near it.
        return QRect(cursor.x() * d->cellWidth, (cursor.y() + d->scrollOffset) * d->cellHeight, d->cellWidth,
                     d->cellHeight);
    case Qt::ImFont: return d->font;
    case Qt::ImHints: return int(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    // No surrounding text is offered: positions are 0 and the text is empty.
    case Qt::ImCursorPosition:
    case Qt::ImAnchorPosition: return 0;
    case Qt::ImSurroundingText:
    case Qt::ImCurrentSelection: return QString();
    default: return QWidget::inputMethodQuery(query);
    }
}

void TerminalEmulatorView::focusInEvent(QFocusEvent* event)
{
    // A change of focus only switches the caret between filled and outlined.
    d->focused = true;
    update();
    QWidget::focusInEvent(event);
}

void TerminalEmulatorView::focusOutEvent(QFocusEvent* event)
{
    d->focused = false;
    update();
    QWidget::focusOutEvent(event);
}
