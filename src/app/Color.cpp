#include "app/Color.h"

#include "platform/Graphemes.h"
#include "platform/HexDigit.h"

#include <QString>

#include <cstdint>
#include <limits>

namespace {

// Trims whole code points (a surrogate pair is one character) that are not letters, marks or digits.
QString trimmedToAlphanumerics(QStringView text)
{
    const QList<uint> codePoints = text.toUcs4();
    qsizetype first = 0;
    qsizetype last = codePoints.size();
    while (first < last && !isLetterMarkOrDigit(codePoints[first]))
        ++first;
    while (last > first && !isLetterMarkOrDigit(codePoints[last - 1]))
        --last;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(codePoints.constData()) + first, last - first);
}

// Reads a hexadecimal number from the start: an optional "0x"/"0X", then digits up to the first other
// character. No digit gives 0; a number past 64 bits gives the largest 64-bit value.
std::uint64_t scanHex(const QString& text)
{
    qsizetype i = 0;
    if (text.size() >= 3 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X') && hexDigitValue(text[2].unicode()) >= 0)
        i = 2;
    std::uint64_t value = 0;
    for (; i < text.size(); ++i) {
        const int digit = hexDigitValue(text[i].unicode());
        if (digit < 0)
            break;
        if (value > (std::numeric_limits<std::uint64_t>::max() >> 4))
            return std::numeric_limits<std::uint64_t>::max();
        value = (value << 4) | std::uint64_t(digit);
    }
    return value;
}

} // namespace

namespace Color {

QColor fromHex(QStringView text)
{
    const QString trimmed = trimmedToAlphanumerics(text);
    const std::uint64_t v = scanHex(trimmed);
    int r = 0, g = 0, b = 0, a = 255;
    switch (graphemeCount(trimmed)) {
    case 3:
        r = int(v >> 8) * 17;
        g = int((v >> 4) & 15) * 17;
        b = int(v & 15) * 17;
        break;
    case 6:
        r = int(v >> 16);
        g = int((v >> 8) & 255);
        b = int(v & 255);
        break;
    case 8:
        r = int((v >> 16) & 255);
        g = int((v >> 8) & 255);
        b = int(v & 255);
        a = int(v >> 24);
        break;
    default:
        break;
    }
    // The trimmed length bounds the number, so every component already lies in 0...255.
    return QColor(r, g, b, a);
}

} // namespace Color

namespace Palette {

const QColor& appBackground()
{
    static const QColor color = Color::fromHex(u"121418");
    return color;
}

const QColor& appBorder()
{
    static const QColor color = Color::fromHex(u"242529");
    return color;
}

const QColor& appText()
{
    static const QColor color = Color::fromHex(u"EBECF0");
    return color;
}

const QColor& appAccent()
{
    static const QColor color = Color::fromHex(u"0459FE");
    return color;
}

} // namespace Palette
