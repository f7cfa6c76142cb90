#pragma once

#include <QFont>

// The interface typeface at a size in logical pixels (one point is one logical pixel). Falls back
// to the system font when "Atkinson Hyperlegible" is not registered.
inline QFont interfaceFont(qreal pixelSize, QFont::Weight weight = QFont::Normal)
{
    QFont font(QStringLiteral("Atkinson Hyperlegible"));
    font.setPixelSize(qRound(pixelSize));
    font.setWeight(weight);
    return font;
}
