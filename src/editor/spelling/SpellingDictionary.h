#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

#include <memory>

// One spelling dictionary. Safe to use from several threads: the checking thread asks about words
// while the window asks for suggestions.
class SpellingDictionary {
public:
    virtual ~SpellingDictionary() = default;

    // Where Debian installs Hunspell dictionaries.
    static QStringList standardDirectories();
    // The dictionary named after `locale` ("de_DE") when one is installed in `directories`, else "en_US".
    static QString languageFor(const QLocale& locale, const QStringList& directories);
    // The dictionary `language` from the first of `directories` that holds both its files; none when
    // it is missing, written in an encoding this program cannot convert, or the spelling engine
    // cannot be loaded.
    static std::unique_ptr<SpellingDictionary> open(const QString& language, const QStringList& directories);

    // Only plain names ("en_US", "pt_BR", "de_DE_frami"): the name becomes part of a path.
    static bool isPlainName(const QString& language);
    // The dictionary's file with `suffix` (".aff", ".dic") in `directory`.
    static QString dictionaryFile(const QString& directory, const QString& language, const char* suffix);
    static bool hasDictionary(const QString& directory, const QString& language);

    virtual QString language() const = 0;
    virtual bool isCorrect(const QString& word) const = 0;
    virtual QStringList suggestions(const QString& word) const = 0;
    // Accepts `word` from now on (for this run; the personal word list keeps it for the next).
    virtual void addWord(const QString& word) = 0;
};
