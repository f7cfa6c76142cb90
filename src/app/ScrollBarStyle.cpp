/*
 * Builds the slim vertical scroll bar's style sheet, filling in the trough colour.
 */
#include "app/ScrollBarStyle.h"

namespace ScrollBarStyle {

QString slim(const QColor& trough)
{
    // The trough's four channels fill %1 to %4 as integers from 0 to 255; zero-height add-line and
    // sub-line hide the arrow buttons.
    return QStringLiteral("QScrollBar:vertical { width: 8px; background: rgba(%1, %2, %3, %4); margin: 0; }"
                          "QScrollBar::handle:vertical { background: rgba(255, 255, 255, 51); border-radius: 4px;"
                          " min-height: 24px; }"
                          "QScrollBar::handle:vertical:hover { background: rgba(255, 255, 255, 89); }"
                          "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                          "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
        .arg(trough.red())
        .arg(trough.green())
        .arg(trough.blue())
        .arg(trough.alpha());
}

}  // namespace ScrollBarStyle
