#include "app/shell/PaintThreads.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>

namespace PaintThreads {

void start()
{
    // Tall enough to be shared out, narrow enough to cost next to nothing itself.
    QImage image(16, 1024, QImage::Format_ARGB32_Premultiplied);
    QLinearGradient gradient(0, 0, image.width(), 0);
    gradient.setColorAt(0, Qt::white);
    gradient.setColorAt(1, Qt::gray);
    QPainter painter(&image);
    painter.fillRect(image.rect(), gradient);
}

} // namespace PaintThreads
