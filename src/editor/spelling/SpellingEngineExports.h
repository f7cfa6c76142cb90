#pragma once

#include "editor/spelling/GrammarChecker.h"
#include "editor/spelling/SpellingDictionary.h"

#include <QtGlobal>

// What the spelling engine library (Hunspell and link-grammar) offers, looked up by name when it is
// loaded. The caller owns what is made.
extern "C" {
Q_DECL_EXPORT SpellingDictionary* tavixSpellingOpenDictionary(const QString& language, const QStringList& directories);
Q_DECL_EXPORT GrammarChecker* tavixSpellingOpenGrammar(const QString& language);
}
