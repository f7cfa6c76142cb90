#pragma once

#include <QScrollBar>
#include <QString>

// Header only: the library that holds the scroll bar style does not link Qt Widgets; its callers do.
namespace ScrollBarStyle {

// Gives an as-needed scroll bar its style sheet the first time it has something to scroll, before
// it is shown: a style sheet is costly to set up, and a bar that never shows needs none. The
// scroll area shows or hides its bar on a later turn of the event loop after the range changes,
// so the sheet set here is in place before the bar is laid out and drawn.
inline void applyWhenNeeded(QScrollBar* bar, const QString& styleSheet)
{
    auto apply = [bar, styleSheet](int minimum, int maximum) {
        if (maximum > minimum && bar->styleSheet().isEmpty())
            bar->setStyleSheet(styleSheet);
    };
    apply(bar->minimum(), bar->maximum());
    QObject::connect(bar, &QScrollBar::rangeChanged, bar, apply);
}

}  // namespace ScrollBarStyle
