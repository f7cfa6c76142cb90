#pragma once

#include "platform/AttributedText.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

// Which parts of a paragraph the spelling and grammar checkers look at. Developer notes are full of
// file names, identifiers, addresses and acronyms that no dictionary knows, so those are left alone.
namespace TextChecking {

// The words of `paragraph`, from `from` on, that go to the spelling dictionary: runs of letters
// (apostrophes inside included), without digits, not written in capitals only, without a capital
// after the first letter, and not part of an address, path or identifier.
QList<TextRange> wordsToCheck(QStringView paragraph, qsizetype from = 0);

// The sentences of `paragraph`, from `from` on, that go to the grammar checker: written as prose (a
// capital first, a full stop, question or exclamation mark last) with 3 to 40 words and nothing
// that looks like code. Each range starts at the sentence's first letter and ends after its mark.
QList<TextRange> sentencesToCheck(QStringView paragraph, qsizetype from = 0);

// The dictionary's suggestions for `word` with the ones that undo a swap of two neighbouring letters
// first (the commonest slip when typing fast), at most `limit` of them (a menu of a handful).
QStringList rankSuggestions(const QString& word, const QStringList& suggestions, qsizetype limit = 6);

} // namespace TextChecking
