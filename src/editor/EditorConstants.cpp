/*
 * Builds the editor's shared text values. These are the body colour and font, a line height
 * measured once from the system font, body and list paragraph styles where the list style is built
 * on the body style, and the attribute sets for typing and for markers. Outside the namespace, two
 * functions read the list marker a paragraph starts with and write the marker for a kind.
 */
#include "editor/EditorConstants.h"

#include "app/Color.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QRegularExpression>

#include <cmath>

namespace EditorConstants {

QColor bodyColor() { return QColor(235, 236, 240); }

TextFont bodyFont()
{
    TextFont font;
    font.pointSize = bodyFontSize;
    return font;
}

QFont bodySystemQFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(int(bodyFontSize));
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    return font;
}

double bodyLineHeight()
{
    // Measured on first use and kept. For example, leading 0, ascent 15.2 and descent 3.9 give
    // ceil(19.1) + 8 = 28.
    static const double height = [] {
        const QFontMetricsF metrics(bodySystemQFont());
        return std::ceil(metrics.leading() + metrics.ascent() + metrics.descent()) + lineSpacing;
    }();
    return height;
}

ParagraphStyle bodyParagraphStyle()
{
    ParagraphStyle style;
    style.lineSpacing = lineSpacing;
    style.minimumLineHeight = bodyLineHeight();
    style.maximumLineHeight = bodyLineHeight();
    return style;
}

ParagraphStyle listParagraphStyle()
{
    // Inherits the body line spacing and the fixed line height, and adds the indent and tab.
    ParagraphStyle style = bodyParagraphStyle();
    style.headIndent = listIndent;
    style.firstLineHeadIndent = 0;
    style.tabStops = QList<TextTab> { TextTab { 0, listIndent } };
    style.defaultTabInterval = listIndent;
    return style;
}

TextAttributes markerAttributes()
{
    TextAttributes attributes;
    attributes.font = bodyFont();
    attributes.foregroundColor = bodyColor();
    return attributes;
}

TextAttributes bodyTypingAttributes()
{
    // The marker attributes plus the body paragraph style.
    TextAttributes attributes = markerAttributes();
    attributes.paragraphStyle = bodyParagraphStyle();
    return attributes;
}

void dropLink(TextAttributes& attributes)
{
    attributes.link.reset();
    attributes.foregroundColor = bodyColor();
    attributes.underlineStyle.reset();
}

QColor editorBackground() { return Color::fromHex(u"121418"); }
QColor moreIconGlyphColor() { return Color::fromHex(u"B4B7BE"); }
QColor moreIconHoverColor() { return Color::fromHex(u"2D3036"); }

} // namespace EditorConstants

ListMarkerInfo listMarkerInfo(QStringView start)
{
    if (start.startsWith(u"•\t"))
        return { ListKind::bullet, 2 };
    if (start.startsWith(u"☐\t") || start.startsWith(u"☑\t"))
        return { ListKind::checkbox, 2 };
    // A numbered marker needs at least one digit followed by ".\t": "12.\tX" gives length 4, while
    // "12." without a tab gives no marker.
    qsizetype digits = 0;
    while (digits < start.size() && start[digits].isDigit())
        ++digits;
    if (digits > 0 && digits + 1 < start.size() && start[digits] == u'.' && start[digits + 1] == u'\t')
        return { ListKind::numbered, int(digits + 2) };
    return {};
}

QString listMarkerText(ListKind kind, qint64 number)
{
    switch (kind) {
    case ListKind::bullet:
        return QStringLiteral("•\t");
    case ListKind::numbered:
        return QString::number(number) + QStringLiteral(".\t");
    case ListKind::checkbox:
        return QStringLiteral("☐\t");
    // No kind gives an empty string.
    case ListKind::none:
        break;
    }
    return {};
}
