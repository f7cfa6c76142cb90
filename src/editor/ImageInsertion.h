#pragma once

#include <QClipboard>
#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <variant>

class QContextMenuEvent;
class QMimeData;
class RichNSTextView;

// Pictures put into the page text from the file chooser, the clipboard or a drop, and the order in
// which pasted and dropped data is looked at. Pictures are read with size limits; nothing is
// fetched from the network and no HTML is ever read.
namespace ImageInsertion {

// Every caller limits inserted pictures to this many points of width.
constexpr int maxInsertedWidth = 500;

// "png", "jpg", "jpeg", "gif", "tiff", "bmp", "webp", compared with a file's extension in lower case.
const QStringList& acceptedExtensions();
bool hasAcceptedImageExtension(const QUrl& url);

// The image itself when it is at most `maxWidth` wide, else scaled to that width, aspect kept.
QImage scaledImage(const QImage& image, int maxWidth);

// A picture file, decoded with size limits; none when it is not a readable picture.
std::optional<QImage> loadImageFile(const QString& path);

// The first picture the data holds itself (not a file it names).
std::optional<QImage> imageIn(const QMimeData& data);
// The first local file the data names that has an accepted extension and loads; files that do
// not load are passed over.
std::optional<QImage> firstImageFileIn(const QMimeData& data);
// Whether a drag carries a picture or names a file with an accepted extension.
bool offersImage(const QMimeData& data);

// What a paste puts into the text, first source first: a picture, a picture file, plain text.
// Rich text is never used; empty or missing plain text gives nothing, and so does data that offers
// only pictures that do not load.
using PasteContent = std::variant<std::monostate, QImage, QString>;
PasteContent pasteContent(const QMimeData& data);

// Replaces the selection with the picture (scaled to `maxWidth`) and a line break, as one undo
// step; the caret goes after the break. A picture taller than pictures may be is refused.
void insertImage(RichNSTextView& view, const QImage& image, int maxWidth = maxInsertedWidth);

// Pastes by the rules above: a picture, or an address that links the selection or is inserted as a
// link, or plain text in the default style.
void paste(RichNSTextView& view, const QMimeData& data);

} // namespace ImageInsertion

// Takes over pasting and dropping in the page text view: the paste keys, the context menu's Paste
// and the middle button go through ImageInsertion::paste, and a drop that carries a picture puts the first one at the caret
// (not at the drop point). Other drops go on to the view.
class PasteAndDropHandler : public QObject {
    Q_OBJECT
public:
    // Parented to the view, so it goes with it.
    explicit PasteAndDropHandler(RichNSTextView* view);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void pasteFrom(QClipboard::Mode mode);
    void showContextMenu(QContextMenuEvent* event);

    RichNSTextView* m_view;
};
