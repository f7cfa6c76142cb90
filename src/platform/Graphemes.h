#pragma once

#include <QString>

// Letters, marks and digits of any script (what "alphanumeric" means in text handling).
bool isLetterMarkOrDigit(char32_t c);

// Extended grapheme clusters in `text`: the characters a user counts.
qsizetype graphemeCount(const QString& text);
