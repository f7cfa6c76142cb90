#pragma once

#include <QColor>
#include <QStringView>

namespace Color {

// A colour from 3 (RGB, each digit doubled), 6 (RRGGBB) or 8 (AARRGGBB) hexadecimal digits, after
// trimming everything that is not a letter, mark or digit from both ends ("#0459FE", " fff ").
// Any other length gives opaque black. Never fails.
QColor fromHex(QStringView text);

} // namespace Color

// The four shared colours of the interface.
namespace Palette {
const QColor& appBackground(); // "121418" window and panel backgrounds
const QColor& appBorder();     // "242529" borders and dividers
const QColor& appText();       // "EBECF0" primary text
const QColor& appAccent();     // "0459FE" buttons and highlights
} // namespace Palette
