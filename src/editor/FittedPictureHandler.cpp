/*
 * Takes over the document layout's image objects. A picture's size comes from the image format's
 * width and height, or from the image resource itself when either is missing or empty. The size is
 * then scaled down to the paragraph's column width when the picture is wider. Drawing stretches
 * the resource image into the rectangle the layout assigns, so the scaled size is what appears.
 */
#include "editor/FittedPictureHandler.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>

namespace {

QImage pictureOf(QTextDocument* document, const QTextImageFormat& format)
{
    return document->resource(QTextDocument::ImageResource, QUrl(format.name())).value<QImage>();
}

// The width the text of the paragraph at `position` may use.
qreal columnWidth(QTextDocument* document, int position)
{
    // Subtracts the root frame's margins, its padding on both sides, the document margin on both
    // sides and the block's own margins.
    const QTextFrameFormat frame = document->rootFrame()->frameFormat();
    const QTextBlockFormat block = document->findBlock(position).blockFormat();
    return document->textWidth() - frame.leftMargin() - frame.rightMargin() - 2 * frame.padding()
        - 2 * document->documentMargin() - block.leftMargin() - block.rightMargin();
}

} // namespace

void FittedPictureHandler::install(QTextDocument* document)
{
    document->documentLayout()->registerHandler(QTextFormat::ImageObject, new FittedPictureHandler(document));
}

QSizeF FittedPictureHandler::intrinsicSize(QTextDocument* document, int positionInDocument, const QTextFormat& format)
{
    const QTextImageFormat image = format.toImageFormat();
    QSizeF size(image.width(), image.height());
    if (!image.hasProperty(QTextFormat::ImageWidth) || !image.hasProperty(QTextFormat::ImageHeight)
        || size.isEmpty()) {
        const QImage picture = pictureOf(document, image);
        // The pixel size is divided by the device pixel ratio, taken as at least 1, so a 400-pixel
        // image at ratio 2 lays out 200 wide.
        size = QSizeF(picture.size()) / std::max<qreal>(1, picture.devicePixelRatio());
    }
    if (size.isEmpty())
        return QSizeF(0, 0);
    const qreal available = columnWidth(document, positionInDocument);
    // A 600 × 300 picture in a 400-wide column becomes 400 × 200. Nothing is scaled while the
    // document has no text width.
    if (document->textWidth() > 0 && available >= 1 && size.width() > available)
        size = QSizeF(available, size.height() * available / size.width());
    return size;
}

void FittedPictureHandler::drawObject(QPainter* painter, const QRectF& rect, QTextDocument* document, int,
                                      const QTextFormat& format)
{
    const QImage picture = pictureOf(document, format.toImageFormat());
    // A picture with no loaded resource draws nothing.
    if (picture.isNull())
        return;
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(rect, picture);
    painter->restore();
}
