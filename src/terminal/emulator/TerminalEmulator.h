#pragma once

#include "terminal/emulator/CharacterWidths.h"
#include "terminal/emulator/EscapePreScanner.h"
#include "terminal/emulator/PenChange.h"
#include "terminal/emulator/TerminalScreen.h"

#include <QByteArray>
#include <QObject>
#include <QPoint>
#include <QRgb>
#include <QTimer>
#include <array>
#include <deque>
#include <memory>
#include <string>
#include <vector>

struct VTerm;
struct VTermState;

namespace tavix::terminal {

enum class CursorShape { Block, Underline, Bar };

// libvterm's state layer parsing output into our TerminalScreen, with the pre-scan in front of it.
// Replies to the program and encoded keyboard input leave through bytesToSend().
class TerminalEmulator : public QObject, private EscapePreScanner::Handler {
    Q_OBJECT
public:
    static constexpr int SynchronizedOutputLimitMs = 250;
    static constexpr qsizetype MaxClipboardBytes = 512 * 1024;

    explicit TerminalEmulator(int rows = 24, int columns = 80, QObject* parent = nullptr);
    ~TerminalEmulator() override;

    void feed(const char* data, size_t size);
    void feed(const QByteArray& bytes) { feed(bytes.constData(), size_t(bytes.size())); }
    void resize(int rows, int columns);

    TerminalScreen& screen() { return *m_screen; }
    const TerminalScreen& screen() const { return *m_screen; }
    int rows() const { return m_screen->rows(); }
    int columns() const { return m_screen->columns(); }

    QPoint cursorPosition() const { return m_cursor; }   // x = column, y = row
    bool isCursorVisible() const { return m_cursorVisible; }
    CursorShape cursorShape() const { return m_cursorShape; }
    int mouseMode() const { return m_mouseMode; }         // libvterm's VTERM_PROP_MOUSE_* value
    bool isAlternateScreen() const { return m_screen->isAlternate(); }
    // True while the program has asked (mode 2026) to show its update in one piece.
    bool isOutputHeld() const { return m_outputHeld; }
    QRgb paletteColor(int index) const { return m_palette[size_t(index & 0xff)]; }
    // True while the program has the whole screen shown inverted (mode 5).
    bool isReverseVideo() const { return m_reverseVideo; }
    // The colours the view draws with, for programs that ask for them.
    void setDefaultColors(QRgb foreground, QRgb background, QRgb cursor);

    // Whether the program asked for application cursor keys (DECCKM).
    bool applicationCursorKeys();
    // Mouse input, encoded for the program's current modes.
    void sendMouseMove(int row, int column, int modifiers);
    void sendMouseButton(int button, bool pressed, int modifiers);
    // Bracketed paste markers, sent only when the program asked for them.
    void beginPaste();
    void endPaste();

signals:
    void bytesToSend(const QByteArray& bytes);
    void screenChanged();
    void bell();
    void clipboardTextSet(const QString& text);
    void outputHeldChanged(bool held);

private:
    // Pre-scan results.
    void passThrough(const char* data, size_t size) override;
    void stringSequence(char introducer, const std::string& body, bool bellEnded) override;
    void controlSequence(std::string_view sequence, std::string_view parameters, char finalByte) override;
    void penChanged(const PenChange& change) override { change.applyTo(m_pen); }
    void printableText(const char* data, size_t size) override;
    void unicodeText(const char* data, size_t size, bool closed) override;
    void cursorSaved(bool restored) override;
    bool applySgr(std::string_view parameters);
    std::string penAsSgr() const;
    // Everything for libvterm goes through here, so its cursor is brought up to date first.
    void writeToVterm(const char* data, size_t size);
    // Text for libvterm, with each emoji sequence in it standing in as one wide character.
    void writeTextToVterm(const char* data, size_t size);
    bool answerColorQuery(const std::string& body, bool bellEnded);
    void reportCursorPosition(bool decForm);
    int vtermSettingFirstValue(const char* setting);
    void resetMargins();
    void updateCursorFromVterm();
    bool lineEndIsPlain() const;
    void newLine();
    void keepCursorOnScreen();

    void setOutputHeld(bool held);
    void flushOutput();
    void noteGlyph(int row, int column, int width);
    void noteTextEnd(long long line, int endColumn, int lastColumn);

    struct Callbacks;
    VTerm* m_vterm = nullptr;
    VTermState* m_state = nullptr;
    std::unique_ptr<TerminalScreen> m_screen;
    EscapePreScanner m_scanner;
    // The pen is ours: colour changes are parsed here and never reach libvterm, so its copy of the
    // pen (saved and restored with the cursor) is not to be trusted.
    CellStyle m_pen;
    CellStyle m_savedPen;
    // Saved with the cursor as well; libvterm keeps neither.
    EscapePreScanner::CharacterSets m_savedCharsets;
    bool m_savedOriginMode = false;
    bool m_reverseVideo = false;
    QRgb m_defaultForeground = qRgb(0xff, 0xff, 0xff);
    QRgb m_defaultBackground = qRgb(0, 0, 0);
    QRgb m_cursorColor = qRgb(0xff, 0xff, 0xff);
    QPoint m_cursor;
    bool m_cursorVisible = true;
    CursorShape m_cursorShape = CursorShape::Block;
    int m_mouseMode = 0;
    bool m_outputHeld = false;
    bool m_bellPending = false;
    QByteArray m_output;
    QTimer m_outputHoldLimit;
    std::array<QRgb, 256> m_palette{};
    // Soft wrap detection: the absolute line whose last column was just written, or whose text
    // stopped one column short of the end (then only a wide character can go on at the next line).
    long long m_wrapCandidateLine = -1;
    int m_wrapCandidateColumn = -1;
    bool m_wrapNeedsWideCharacter = false;
    // Text written straight into cells moved the cursor without libvterm knowing yet; a line end
    // handled here moved it to another row as well.
    bool m_vtermCursorBehind = false;
    bool m_vtermRowBehind = false;
    // The last character written, for REP (repeat).
    char32_t m_lastCharacter = 0;
    int m_lastCharacterWidth = 0;
    CharacterWidths m_widths;
    // A run of text beyond ASCII split into what each cell shows: one character, or an emoji
    // sequence of several code points.
    struct RunGlyph {
        size_t first;   // in m_runCodePoints
        int count;
        int width;
        size_t bytes;
    };
    std::vector<char32_t> m_runCodePoints;
    std::vector<size_t> m_runLengths;
    std::vector<RunGlyph> m_unicodeRun;
    // Emoji sequences handed to libvterm as a stand-in character, in the order it meets them, and
    // the last one it drew (for a repeat, or a mark joining it).
    std::deque<std::u32string> m_emojiInFlight;
    std::u32string m_lastEmoji;
    std::string m_standInText;
};

}  // namespace tavix::terminal
