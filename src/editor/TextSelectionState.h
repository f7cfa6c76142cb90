#pragma once

#include <QColor>
#include <QString>
#include <optional>

// The formatting at the caret or selection of the page editor: computed by the editor bridge at
// every selection change, shown by the formatting toolbar. A plain value, compared field by field.
struct TextSelectionState {
    // The body text colour, "EBECF0".
    static QColor defaultTextColor() { return QColor(235, 236, 240); }
    static constexpr double defaultFontSize = 16.0;

    bool isBold = false;
    bool isItalic = false;
    bool isUnderline = false;
    bool isStrikethrough = false;
    double fontSize = defaultFontSize;
    QColor textColor = defaultTextColor();
    bool hasBulletList = false;
    bool hasNumberedList = false;
    bool hasCheckbox = false;
    std::optional<QString> linkURL;

    // fontSize by exact floating-point equality, so a NaN size never equals anything.
    friend bool operator==(const TextSelectionState& a, const TextSelectionState& b)
    {
        return a.isBold == b.isBold && a.isItalic == b.isItalic && a.isUnderline == b.isUnderline
            && a.isStrikethrough == b.isStrikethrough && a.fontSize == b.fontSize
            && a.textColor == b.textColor && a.hasBulletList == b.hasBulletList
            && a.hasNumberedList == b.hasNumberedList && a.hasCheckbox == b.hasCheckbox
            && a.linkURL == b.linkURL;
    }
    friend bool operator!=(const TextSelectionState& a, const TextSelectionState& b) { return !(a == b); }
};
