/*
 * Accepts drags of local files onto the terminal view, shows an accent-coloured border while one
 * is over it, and hands the dropped files to onFilesDropped. The DroppedFiles helpers turn those
 * files into shell words, each left bare or single-quoted, and join them with spaces. Drag enter
 * decides once whether the drag is acceptable by setting m_isDragOver. The move, leave and drop
 * handlers all read that flag or clear it. The border is a separate transparent child widget kept
 * over the whole view, so the emulator's own painting is untouched.
 */
#include "terminal/DraggableTerminalView.h"

#include "app/Color.h"
#include "terminal/emulator/PastedText.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>

#include <algorithm>

namespace DroppedFiles {

QList<QUrl> fileUrls(const QMimeData* mimeData)
{
    QList<QUrl> files;
    // No mime data or no URLs gives an empty list, which callers read as "not a file drag".
    if (!mimeData || !mimeData->hasUrls())
        return files;
    for (const QUrl& url : mimeData->urls()) {
        // Remote URLs are skipped silently, so a mixed drag keeps only its local files.
        if (url.isLocalFile())
            files.append(url);
    }
    return files;
}

bool hasControlCharacters(const QString& path)
{
    return std::any_of(path.begin(), path.end(), PastedText::isControlCharacter);
}

QString shellQuoted(const QString& path)
{
    const auto isPlain = [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9')
            || QStringView(u"_@%+=:,./-").contains(c);
    };
    // An empty path falls through to quoting and becomes '' so it still counts as one word. For
    // example, "notes.txt" stays bare.
    if (!path.isEmpty() && std::all_of(path.begin(), path.end(), isPlain))
        return path;
    QString quoted = path;
    // Each quote closes the quoted run, adds an escaped quote and reopens it. For example, it's
    // becomes 'it'\''s', and my file becomes 'my file'.
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString shellText(const QList<QUrl>& urls)
{
    QStringList words;
    for (const QUrl& url : urls)
        words.append(shellQuoted(url.toLocalFile()));
    return words.join(QLatin1Char(' '));
}

} // namespace DroppedFiles

namespace {

constexpr int kDragBorderWidth = 2;

// Drawn above the terminal's own painting, so the emulator needs to know nothing about it.
class DragBorder final : public QWidget {
public:
    explicit DragBorder(QWidget* parent)
        : QWidget(parent)
    {
        // The border must never take clicks or drag events meant for the terminal beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QRect r = rect();
        const QColor& color = Palette::appAccent();
        painter.fillRect(QRect(r.left(), r.top(), r.width(), kDragBorderWidth), color);
        // r.bottom() is height - 1, so a 100-pixel-high view gets rows 98 and 99. The right edge
        // works out the same way.
        painter.fillRect(QRect(r.left(), r.bottom() - kDragBorderWidth + 1, r.width(), kDragBorderWidth), color);
        painter.fillRect(QRect(r.left(), r.top(), kDragBorderWidth, r.height()), color);
        painter.fillRect(QRect(r.right() - kDragBorderWidth + 1, r.top(), kDragBorderWidth, r.height()), color);
    }
};

// The files of a drag the terminal takes: local files only, and none whose name holds a control
// character. Empty when the drag is not for the terminal.
QList<QUrl> acceptableFiles(const QMimeData* mimeData)
{
    const QList<QUrl> files = DroppedFiles::fileUrls(mimeData);
    for (const QUrl& url : files) {
        // A single unsafe name refuses the whole drop rather than typing only the other files.
        if (DroppedFiles::hasControlCharacters(url.toLocalFile()))
            return {};
    }
    return files;
}

} // namespace

DraggableTerminalView::DraggableTerminalView(QWidget* parent)
    : TerminalEmulatorView(parent)
    , m_dragBorder(new DragBorder(this))
{
    setAcceptDrops(true);
}

int DraggableTerminalView::dragBorderWidth() const
{
    // Zero while no acceptable drag is over the view, so callers can draw or test the border
    // without checking the flag themselves.
    return m_isDragOver ? kDragBorderWidth : 0;
}

QColor DraggableTerminalView::dragBorderColor() const
{
    return m_isDragOver ? Palette::appAccent() : QColor();
}

void DraggableTerminalView::updateDragBorder()
{
    // Geometry is refreshed here as well as on resize, because the view may have changed size
    // while the border was hidden.
    m_dragBorder->setGeometry(rect());
    m_dragBorder->setVisible(m_isDragOver);
    if (m_isDragOver)
        m_dragBorder->raise();
}

void DraggableTerminalView::dragEnterEvent(QDragEnterEvent* event)
{
    // Only here is the drag judged. A refused enter leaves m_isDragOver false, and the later move
    // events then ignore it too.
    if (acceptableFiles(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    m_isDragOver = true;
    updateDragBorder();
    // A copy action keeps the drag source from deleting or moving the dragged files.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void DraggableTerminalView::dragMoveEvent(QDragMoveEvent* event)
{
    if (!m_isDragOver) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void DraggableTerminalView::dragLeaveEvent(QDragLeaveEvent* event)
{
    m_isDragOver = false;
    updateDragBorder();
    event->accept();
}

void DraggableTerminalView::dropEvent(QDropEvent* event)
{
    // The border is cleared before the files are checked again, so it also disappears when the
    // drop is refused.
    m_isDragOver = false;
    updateDragBorder();

    const QList<QUrl> files = acceptableFiles(event->mimeData());
    if (files.isEmpty()) {
        event->ignore();
        return;
    }
    // With no handler set, the drop is still accepted, but nothing is typed.
    if (onFilesDropped)
        onFilesDropped(files);
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void DraggableTerminalView::resizeEvent(QResizeEvent* event)
{
    TerminalEmulatorView::resizeEvent(event);
    // The border follows the view's size even while hidden.
    m_dragBorder->setGeometry(rect());
}
