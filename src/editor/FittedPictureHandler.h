#pragma once

#include <QObject>
#include <QTextObjectInterface>

// Lays out and draws the page's pictures. A picture keeps the size the page stores for it, but
// one wider than the paragraph's text column is shown scaled down to the column, aspect kept, so
// the text never has to scroll sideways to show it.
class FittedPictureHandler : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    using QObject::QObject;

    // Takes over the pictures of `document`'s layout.
    static void install(QTextDocument* document);

    QSizeF intrinsicSize(QTextDocument* document, int positionInDocument, const QTextFormat& format) override;
    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* document, int positionInDocument,
                    const QTextFormat& format) override;
};
