#pragma once

#include <QStringView>

// Orders version texts the way people read them: runs of digits compare by their numeric value
// ("1.10" after "1.9", any length, no overflow), every other character literally and case-sensitively,
// and a text that is a prefix of the other orders first ("1.2" before "1.2.0").
// Returns a negative number, zero or a positive number.
int compareVersions(QStringView left, QStringView right);

inline bool isNewerVersion(QStringView candidate, QStringView current)
{
    return compareVersions(candidate, current) > 0;
}
