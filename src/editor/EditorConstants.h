#pragma once

#include "platform/AttributedText.h"

#include <QColor>
#include <QFont>
#include <QStringView>

// The shared text constants of the page editor: the view, the bridge and the commands use the same
// values so stored pages look alike however their text was made.
namespace EditorConstants {

// The strip left of the text that holds the hover "more" icon.
constexpr int editorGutterWidth = 32;
constexpr double bodyFontSize = 16;
constexpr double lineSpacing = 8;
constexpr double listIndent = 20;

QColor bodyColor(); // "EBECF0"
TextFont bodyFont(); // the system font at 16 points, regular
// The 16-point system font as Qt draws it.
QFont bodySystemQFont();

// The height of one body line: ceil(leading + ascent + descent) of the body font, plus 8.
double bodyLineHeight();

// Line spacing 8, minimum and maximum line height both bodyLineHeight().
ParagraphStyle bodyParagraphStyle();
// The body style plus head indent 20, first-line indent 0, one left tab at 20, tab interval 20.
ParagraphStyle listParagraphStyle();

// What the editor types with when nothing else is known, and what inserted pictures, links, cards
// and pasted text carry: body font and colour, body paragraph style. A reopened page gives every
// paragraph that is not a list item this style, so inserted text looks the same after reopening.
TextAttributes bodyTypingAttributes();
// Takes a link and its look off a set of attributes: no link, the body colour, no underline.
void dropLink(TextAttributes& attributes);
// The body font and colour, no paragraph style: the list markers' own attributes are these plus a
// list paragraph style.
TextAttributes markerAttributes();

// Background of the text and the icon colours.
QColor editorBackground(); // "121418"
QColor moreIconGlyphColor(); // "B4B7BE"
QColor moreIconHoverColor(); // "2D3036"

} // namespace EditorConstants

// The list item a paragraph starts with: "•\t", digits and ".\t", "☐\t" or "☑\t".
enum class ListKind { none = -1, bullet = 0, numbered = 1, checkbox = 2 };

struct ListMarkerInfo {
    ListKind kind = ListKind::none;
    int length = 0; // characters of the marker, its tab included; 0 without a marker

    bool isList() const { return kind != ListKind::none; }
};

// Looks only at the start of `paragraphStart`.
ListMarkerInfo listMarkerInfo(QStringView paragraphStart);

// The marker the list command and Return write for an item of `kind`; `number` for numbered items.
QString listMarkerText(ListKind kind, qint64 number = 1);
