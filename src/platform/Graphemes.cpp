/*
 * Unicode text helpers: counting user-perceived characters with Qt's grapheme boundary finder,
 * classifying code points by general category, and replacing unpaired surrogates while keeping the
 * text's UTF-16 length.
 */
#include "platform/Graphemes.h"

#include <QTextBoundaryFinder>

qsizetype graphemeCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

bool isLetterMarkOrDigit(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

QString withoutLoneSurrogates(const QString& text)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    // Judged on the original text, so a replacement made below never changes whether a neighbour
    // counts as paired. Example: D800 DC00 is kept, D800 'A' becomes FFFD 'A'.
    const auto isLone = [&](qsizetype at) {
        const QChar c = text.at(at);
        if (c.isHighSurrogate())
            return at + 1 >= n || !text.at(at + 1).isLowSurrogate();
        return c.isLowSurrogate() && (at == 0 || !text.at(at - 1).isHighSurrogate());
    };
    while (i < n && !isLone(i))
        ++i;
    // Without a lone surrogate the input is returned as is.
    if (i == n)
        return text; // shared, not copied
    QString result = text;
    for (; i < n; ++i) {
        if (isLone(i))
            result[i] = QChar::ReplacementCharacter;
    }
    return result;
}
