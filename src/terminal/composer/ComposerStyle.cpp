#include "terminal/composer/ComposerStyle.h"

#include "app/Color.h"

#include <QFontDatabase>

namespace ComposerStyle {

QColor stripBackground()
{
    return Color::fromHex(u"1C1E22");
}

QColor fieldBackground()
{
    return Color::fromHex(u"2A2D33");
}

QFont textFont(int pixelSize)
{
    static const QString family = QStringLiteral("Atkinson Hyperlegible");
    QFont font = QFontDatabase::hasFamily(family) ? QFont(family) : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(pixelSize);
    return font;
}

} // namespace ComposerStyle
