#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Which sentences get a grammar underline. A parser finds no complete linkage for much sound
// English it does not know (terse notes, names, unusual idioms), so its failure alone is no error.
// A sentence is underlined when it shows one of the classic slips: "a" or "an" before the wrong
// sound, a word written twice, a verb that does not agree with its subject or has the wrong form,
// or a missing verb. The first two are read from the words; the others are taken as shown when
// the parser rejects the sentence and accepts it once one such slip is mended.
namespace GrammarRules {

// Whether the sentence parses completely; none when the parser could not tell (time, memory).
using Parser = std::function<std::optional<bool>(const QString& sentence)>;

// The sentence as the parser should see it: quotation marks around words dropped (they carry no
// grammar and the parser rejects them), the typographic apostrophe made plain.
QString parserText(const QString& sentence);

// The words of the sentence in order, letters and apostrophes only, as written.
QStringList words(const QString& sentence);

// Whether "a" or "an" stands before a word that takes the other one.
bool hasArticleMismatch(const QStringList& words);
// Whether a word is written twice in a row, leaving out words that are doubled on purpose ("had
// had", "that that").
bool hasDoubledWord(const QString& sentence);

// The sentences one mended slip away from `text` (as the parser sees it): a verb in its other
// number or form, or a missing "is" or "are" after the first words.
QStringList mendings(const QString& text);

// Whether the sentence shows a classic slip (see above).
bool showsError(const QString& sentence, const Parser& parses);

} // namespace GrammarRules
