/*
 * Builds a Cocoa-style RTF document from plain text: a fixed header and font table, a colour table
 * whose third entry is the given colour, its expanded form with optional alpha, then the escaped
 * text as one run.
 */
#include "platform/PlainRtfWriter.h"

namespace {

// Cocoa writes colour components in the expanded table as percentages with three decimals.
QByteArray percent(int component)
{
    // Example: component 128 gives qRound(12800000 / 255) = 50196, read as 50.196 percent.
    return QByteArray::number(qRound(component * 100000.0 / 255.0));
}

void appendEscaped(QByteArray& rtf, const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        switch (c) {
        case u'\\':
            rtf += "\\\\";
            break;
        case u'{':
            rtf += "\\{";
            break;
        case u'}':
            rtf += "\\}";
            break;
        case u'\t':
            rtf += "\\tab ";
            break;
        case u'\n':
            // A backslash before a line break is RTF's control symbol for a paragraph end.
            rtf += "\\\n";
            break;
        case u'\r':
            rtf += "\\\n";
            // A CRLF pair yields one break, not two.
            if (i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            break;
        default:
            if (c >= 0x20 && c < 0x7F) {
                rtf += char(c);
            } else {
                // Every other code unit (surrogates one by one) as a Unicode escape with no fallback.
                rtf += "\\uc0\\u";
                rtf += QByteArray::number(int(c));
                rtf += ' ';
            }
        }
    }
}

} // namespace

QByteArray plainTextToRtf(const QString& text, double fontPointSize, const QColor& color)
{
    const QColor rgb = color.toRgb();
    QByteArray rtf;
    rtf.reserve(text.size() + 400);
    rtf += "{\\rtf1\\ansi\\ansicpg1252\\cocoartf2822\n"
           "\\cocoatextscaling0\\cocoaplatform0{\\fonttbl\\f0\\fnil\\fcharset0 .AppleSystemUIFont;}\n";
    // Entry 0 is the empty default and entry 1 white, so the given colour is entry 2, which \cf2
    // selects.
    rtf += "{\\colortbl;\\red255\\green255\\blue255;\\red" + QByteArray::number(rgb.red()) + "\\green"
        + QByteArray::number(rgb.green()) + "\\blue" + QByteArray::number(rgb.blue()) + ";}\n";
    rtf += "{\\*\\expandedcolortbl;;\\csgenericrgb\\c" + percent(rgb.red()) + "\\c" + percent(rgb.green()) + "\\c"
        + percent(rgb.blue());
    // Alpha is written only for a translucent colour.
    if (rgb.alpha() != 255)
        rtf += "\\a" + percent(rgb.alpha());
    rtf += ";}\n";
    rtf += "\\pard\\pardirnatural\\partightenfactor0\n\n";
    // \fs counts half points: 12.5 points gives 25.
    rtf += "\\f0\\fs" + QByteArray::number(qRound(fontPointSize * 2)) + " \\cf2 ";
    appendEscaped(rtf, text);
    rtf += "}";
    return rtf;
}
