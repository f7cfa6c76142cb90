#pragma once

#include <QColor>
#include <QPainter>

// The wavy line drawn under a misspelt word or a sentence in question, from x1 to x2 with its
// top at y (viewport coordinates).
void drawWavyUnderline(QPainter& painter, double x1, double x2, double y, const QColor& colour);
