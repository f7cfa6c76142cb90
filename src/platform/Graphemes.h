#pragma once

#include <QString>

// Letters, marks and digits of any script (what "alphanumeric" means in text handling).
bool isLetterMarkOrDigit(char32_t c);

// Extended grapheme clusters in `text`: the characters a user counts.
qsizetype graphemeCount(const QString& text);

// `text` with every surrogate that has no partner replaced by U+FFFD, which keeps every length and
// position in UTF-16 units. A lone surrogate is no character: no UTF-8 or UTF-16 writer can keep
// it, so readers replace it at once and what is read is what a save writes back.
QString withoutLoneSurrogates(const QString& text);
