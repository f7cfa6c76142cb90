/*
 * Draws a wavy line as a chain of quadratic curves, each 2.5 units wide, whose control points
 * alternate above and below a baseline 2.5 below y. The painter's state is saved and restored, and
 * spans shorter than one unit draw nothing.
 */
#include "editor/spelling/WavyUnderline.h"

#include <QPainterPath>

void drawWavyUnderline(QPainter& painter, double x1, double x2, double y, const QColor& colour)
{
    constexpr double halfWave = 2.5;
    constexpr double height = 2.5;
    if (x2 - x1 < 1)
        return;
    QPainterPath path(QPointF(x1, y + height));
    bool up = true;
    for (double x = x1; x < x2; x += halfWave) {
        // The last curve is cut short at x2, so the wave never runs past the range.
        const double next = std::min(x + halfWave, x2);
        path.quadTo(QPointF((x + next) / 2, up ? y - height / 2 : y + height * 1.5), QPointF(next, y + height));
        up = !up;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(colour, 1.3));
    painter.drawPath(path);
    painter.restore();
}
