#pragma once

#include <QString>

// Extended grapheme clusters in `text`: the characters a user counts.
qsizetype graphemeCount(const QString& text);
