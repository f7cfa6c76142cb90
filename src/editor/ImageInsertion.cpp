/*
 * Inserts pictures into the rich text view from pasted or dropped data and routes pastes by
 * content. `pasteContent` ranks what the data offers: a decoded picture, then a picture file it
 * names, then plain text. `paste` acts on that choice, sending addresses to LinkEditing.
 * `PasteAndDropHandler` filters the view and its viewport so the paste keys, the context menu's
 * Paste, middle-button release and drops all reach these functions instead of the view's own
 * handling. Pictures go in through `insertImage` as a PNG attachment character followed by a line
 * break.
 */
#include "editor/ImageInsertion.h"

#include "editor/EditorConstants.h"
#include "editor/LinkEditing.h"
#include "editor/RichNSTextView.h"
#include "platform/ImageProbe.h"

#include <QBuffer>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>

namespace ImageInsertion {

const QStringList& acceptedExtensions()
{
    // Built on first use and kept for the life of the program; the entries are lower case because
    // callers lower-case the extension before looking it up.
    static const QStringList extensions {QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                         QStringLiteral("gif"), QStringLiteral("tiff"), QStringLiteral("bmp"),
                                         QStringLiteral("webp")};
    return extensions;
}

bool hasAcceptedImageExtension(const QUrl& url)
{
    // Only the URL path is looked at, so a query or fragment never supplies the extension.
    const QString path = url.path();
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // A dot before the last slash belongs to a folder, not the file: for "/pics.v2/readme" the
    // last dot comes before the last slash, so the file has no extension.
    if (dot < 0 || dot < path.lastIndexOf(QLatin1Char('/')))
        return false;
    // "photo.PNG" gives "png" and is accepted; "file." gives an empty extension, which is not in
    // the list.
    return acceptedExtensions().contains(path.mid(dot + 1).toLower());
}

QImage scaledImage(const QImage& image, int maxWidth)
{
    // A null image, a non-positive limit, or an image already within the limit comes back
    // unchanged.
    if (image.isNull() || maxWidth <= 0 || image.width() <= maxWidth)
        return image;
    // Height keeps the aspect ratio and is at least one pixel: 1000x600 at maxWidth 500 gives
    // 500x300, and 5000x1 gives 500x1 rather than 500x0.
    const int height = std::max(1, qRound(double(image.height()) * maxWidth / image.width()));
    return image.scaled(maxWidth, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

std::optional<QImage> loadImageFile(const QString& path)
{
    // Only regular files: a named pipe or a device would block or never end.
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable())
        return std::nullopt;
    // Read with the same limits as the page's own pictures.
    return ImageProbe::decodeFile(path);
}

std::optional<QImage> imageIn(const QMimeData& data)
{
    // An image the data holds as an object is tried first; a null one falls through to the raw
    // image formats.
    if (data.hasImage()) {
        const QImage image = qvariant_cast<QImage>(data.imageData());
        if (!image.isNull())
            return image;
    }
    // Formats are tried in the order the data lists them, and the first that decodes wins; one
    // that fails to decode is passed over.
    for (const QString& format : data.formats()) {
        if (!format.startsWith(QLatin1String("image/")))
            continue;
        if (std::optional<QImage> image = ImageProbe::decode(data.data(format)))
            return image;
    }
    return std::nullopt;
}

std::optional<QImage> firstImageFileIn(const QMimeData& data)
{
    if (!data.hasUrls())
        return std::nullopt;
    for (const QUrl& url : data.urls()) {
        // Remote URLs and names without an accepted extension are skipped before anything is
        // opened.
        if (!url.isLocalFile() || !hasAcceptedImageExtension(url))
            continue;
        if (std::optional<QImage> image = loadImageFile(url.toLocalFile()))
            return image;
    }
    return std::nullopt;
}

bool offersImage(const QMimeData& data)
{
    // Decides on formats and extensions alone and decodes nothing, so it can be true for data from
    // which no picture loads; drag feedback relies on it being cheap.
    if (data.hasImage())
        return true;
    for (const QString& format : data.formats()) {
        if (format.startsWith(QLatin1String("image/")))
            return true;
    }
    if (data.hasUrls()) {
        for (const QUrl& url : data.urls()) {
            if (url.isLocalFile() && hasAcceptedImageExtension(url))
                return true;
        }
    }
    return false;
}

PasteContent pasteContent(const QMimeData& data)
{
    // Held pictures come before named files, so data that carries both inserts the held one.
    if (std::optional<QImage> image = imageIn(data))
        return *image;
    if (std::optional<QImage> image = firstImageFileIn(data))
        return *image;
    // A picture that does not load (too large, damaged) is refused; its file name is not the text
    // the user meant to paste.
    if (offersImage(data))
        return std::monostate{};
    // text() is the plain-text flavour only; HTML and other rich flavours are never read.
    if (data.hasText()) {
        const QString text = data.text();
        if (!text.isEmpty())
            return text;
    }
    return std::monostate{};
}

void insertImage(RichNSTextView& view, const QImage& image, int maxWidth)
{
    const QImage scaled = scaledImage(image, maxWidth);
    // A picture the page could not draw again is not put into it.
    if (scaled.isNull() || scaled.height() > ImageProbe::maxSide)
        return;
    // The picture is kept as PNG bytes in memory; when encoding fails nothing is inserted.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!scaled.save(&buffer, "PNG"))
        return;

    TextAttributes attributes = EditorConstants::bodyTypingAttributes();
    TextAttachment attachment;
    attachment.imageData = png;
    attachment.pixelSize = scaled.size();
    // The display size is the pixel size divided by the device pixel ratio, so a 1000x600 image at
    // ratio 2 shows at 500x300 points.
    attachment.displaySize = QSizeF(scaled.size()) / scaled.devicePixelRatio();
    attributes.attachment = attachment;
    // U+FFFC is the object replacement character that carries the attachment; the break after it
    // has plain body attributes so it does not repeat the picture.
    AttributedText picture(QString(QChar(0xFFFC)), attributes);
    picture.append(QStringLiteral("\n"), EditorConstants::bodyTypingAttributes());

    const RichNSTextView::Selection selection = view.selectedRange();
    view.replaceCharactersWithUndo({selection.location, selection.length}, picture);
    // The picture text is two characters long, so a selection starting at 10 leaves the caret at
    // 12, right after the line break.
    view.setSelectedRange(selection.location + 2);
    // Typing attributes are reset so the next typed character does not pick up the attachment.
    view.setTypingAttributes(EditorConstants::bodyTypingAttributes());
}

void paste(RichNSTextView& view, const QMimeData& data)
{
    // An empty variant (nothing usable) ends the paste without touching the text.
    const PasteContent content = pasteContent(data);
    if (const QImage* image = std::get_if<QImage>(&content)) {
        insertImage(view, *image, maxInsertedWidth);
        return;
    }
    const QString* text = std::get_if<QString>(&content);
    if (!text)
        return;
    const RichNSTextView::Selection selection = view.selectedRange();
    // The test sees the trimmed text; the link functions trim for themselves. With a selection the
    // selected words become the link, otherwise the address is inserted as link text.
    if (LinkEditing::looksLikeAddress(text->trimmed())) {
        if (selection.length > 0)
            LinkEditing::applyLink(view, *text);
        else
            LinkEditing::insertLink(view, *text);
        return;
    }
    // Text that is not only an address goes in through the view's plain-paste path.
    view.insertPastedText(*text);
}

} // namespace ImageInsertion

PasteAndDropHandler::PasteAndDropHandler(RichNSTextView* view)
    : QObject(view)
    , m_view(view)
{
    // The view gets the key events and its viewport the mouse, context menu and drag events, so
    // both need the filter.
    view->installEventFilter(this);
    view->viewport()->installEventFilter(this);
}

void PasteAndDropHandler::pasteFrom(QClipboard::Mode mode)
{
    if (const QMimeData* data = QGuiApplication::clipboard()->mimeData(mode))
        ImageInsertion::paste(*m_view, *data);
    // Runs even when the clipboard has no data, so the caret is scrolled into view in every case.
    m_view->ensureCursorVisible();
}

void PasteAndDropHandler::showContextMenu(QContextMenuEvent* event)
{
    // The view's own menu, with its Paste going through the page's rules (and offered for pictures).
    QMenu* menu = m_view->createContextMenu(event->pos());
    if (!menu)
        return;
    // The menu is a popup that nobody else deletes; it deletes itself when closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Only the entry whose object name is "edit-paste" is changed; a menu without it still pops up
    // unchanged.
    if (QAction* paste = menu->findChild<QAction*>(QStringLiteral("edit-paste"))) {
        // Dropping the entry's existing connections keeps the view's own paste from running as
        // well as this one.
        paste->disconnect();
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        // Enabled only for an editable view and a clipboard with plain text or something that
        // looks like a picture.
        paste->setEnabled(!m_view->isReadOnly() && data
                          && (data->hasText() || ImageInsertion::offersImage(*data)));
        connect(paste, &QAction::triggered, this, [this] { pasteFrom(QClipboard::Clipboard); });
    }
    menu->popup(event->globalPos());
}

bool PasteAndDropHandler::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Other keys, and Paste in a read-only view, go on to the view.
        if (!key->matches(QKeySequence::Paste) || m_view->isReadOnly())
            return false;
        pasteFrom(QClipboard::Clipboard);
        // Returning true keeps the view from pasting a second time.
        return true;
    }
    // Everything past this point is about events sent to the viewport.
    if (watched != m_view->viewport())
        return false;
    switch (event->type()) {
    case QEvent::ContextMenu:
        showContextMenu(static_cast<QContextMenuEvent*>(event));
        return true;
    case QEvent::MouseButtonRelease: {
        // The X11 selection, pasted by the middle button where it is released.
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Where the platform has no selection clipboard, or the view is read-only, the release
        // goes on to the view.
        if (mouse->button() != Qt::MiddleButton || m_view->isReadOnly()
            || !QGuiApplication::clipboard()->supportsSelection())
            return false;
        // The caret moves to the release point first, so the selection is pasted there rather than
        // at the old caret.
        m_view->setTextCursor(m_view->cursorForPosition(mouse->position().toPoint()));
        pasteFrom(QClipboard::Selection);
        return true;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        // Drags that offer no picture are left to the view, which handles text drops itself.
        if (!drag->mimeData() || !ImageInsertion::offersImage(*drag->mimeData()))
            return false;
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (!drop->mimeData())
            return false;
        // Same order as a paste: a held picture before a named file.
        std::optional<QImage> image = ImageInsertion::imageIn(*drop->mimeData());
        if (!image)
            image = ImageInsertion::firstImageFileIn(*drop->mimeData());
        // When no picture loads the drop is not accepted here and goes on to the view.
        if (!image)
            return false;
        // The picture goes where the caret is, not where it was dropped.
        ImageInsertion::insertImage(*m_view, *image, ImageInsertion::maxInsertedWidth);
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        return true;
    }
    default:
        return false;
    }
}
