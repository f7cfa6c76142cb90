#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

class QPainter;
class QRectF;

// The images Tavix draws: system symbols looked up by their symbol names ("trash", "info.circle",
// "mic.fill", ...) and tinted at draw time, and our own images by name ("TavixLogo",
// "PageStatusShared", ...). An unknown name gives a null icon or pixmap (and one warning on stderr).
namespace Icons {

bool hasSymbol(const QString& symbolName);
QIcon symbol(const QString& symbolName, const QColor& tint);
QPixmap symbolPixmap(const QString& symbolName, const QColor& tint, int pixelSize, qreal devicePixelRatio = 1.0);

bool hasImage(const QString& imageName);
QIcon image(const QString& imageName);
// The size the image is drawn at by default (its own width and height); empty for an unknown name.
QSize imageSize(const QString& imageName);
// Drawn to fit `size`, aspect ratio kept, centred.
QPixmap imagePixmap(const QString& imageName, const QSize& size, qreal devicePixelRatio = 1.0);
// Draws the image straight onto `painter`, filling `target` (no picture in between): for large
// images drawn once, such as a background.
void drawImage(QPainter& painter, const QString& imageName, const QRectF& target);

} // namespace Icons
