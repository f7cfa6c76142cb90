#pragma once

#include <QColor>
#include <QFont>

namespace ComposerStyle {

QColor stripBackground(); // "1C1E22"
QColor fieldBackground(); // "2A2D33"
// "Atkinson Hyperlegible" at `pixelSize`, or the system font when it is not installed.
QFont textFont(int pixelSize);

} // namespace ComposerStyle
