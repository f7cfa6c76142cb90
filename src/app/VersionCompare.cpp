/*
 * Compares version texts by walking both with two cursors. Where both cursors sit on a digit,
 * whole digit runs are compared as numbers without converting them, so their length is unlimited;
 * otherwise single characters compare by code unit.
 */
#include "app/VersionCompare.h"

namespace {

bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

qsizetype digitRunEnd(QStringView text, qsizetype from)
{
    while (from < text.size() && isDigit(text[from]))
        ++from;
    return from;
}

// Two runs of ASCII digits by value: leading zeros dropped, then the longer is larger, then
// digit by digit.
int compareDigitRuns(QStringView left, QStringView right)
{
    auto stripZeros = [](QStringView run) {
        qsizetype i = 0;
        while (i < run.size() && run[i] == QLatin1Char('0'))
            ++i;
        return run.mid(i);
    };
    left = stripZeros(left);
    right = stripZeros(right);
    if (left.size() != right.size())
        return left.size() < right.size() ? -1 : 1;
    for (qsizetype i = 0; i < left.size(); ++i) {
        if (left[i] != right[i])
            return left[i] < right[i] ? -1 : 1;
    }
    return 0;
}

} // namespace

int compareVersions(QStringView left, QStringView right)
{
    qsizetype l = 0;
    qsizetype r = 0;
    while (l < left.size() && r < right.size()) {
        if (isDigit(left[l]) && isDigit(right[r])) {
            const qsizetype lEnd = digitRunEnd(left, l);
            const qsizetype rEnd = digitRunEnd(right, r);
            // For "1.10" against "1.9" the first runs "1" and "1" tie and the dots match, then
            // "10" is longer than "9", so the result is positive; "01" and "1" tie once their
            // zeros are stripped.
            if (const int order = compareDigitRuns(left.mid(l, lEnd - l), right.mid(r, rEnd - r)))
                return order;
            l = lEnd;
            r = rEnd;
            continue;
        }
        if (left[l] != right[r])
            return left[l] < right[r] ? -1 : 1;
        ++l;
        ++r;
    }
    // The walked part was equal, so whichever text has characters left orders later; with none
    // left on either side the texts are equal.
    if (l < left.size())
        return 1;
    if (r < right.size())
        return -1;
    return 0;
}
