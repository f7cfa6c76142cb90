/*
 * Gives the composer's strip, field and buttons their shared colours and text font from one place;
 * textFont forwards to interfaceFont.
 */
#include "terminal/composer/ComposerStyle.h"

#include "app/Color.h"
#include "platform/InterfaceFont.h"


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
    return interfaceFont(pixelSize);
}

} // namespace ComposerStyle
