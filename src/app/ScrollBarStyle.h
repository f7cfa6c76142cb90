#pragma once

#include <QColor>
#include <QString>

namespace ScrollBarStyle {

// Style sheet for a vertical scroll bar: a slim rounded handle on `trough`, without the
// platform's light trough and arrow buttons. The same bar for the editor and every list.
QString slim(const QColor& trough = Qt::transparent);

}  // namespace ScrollBarStyle
