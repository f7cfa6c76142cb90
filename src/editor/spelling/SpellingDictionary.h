#pragma once

#include <QLocale>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <memory>

class Hunspell;

// One Hunspell dictionary. Safe to use from several threads: the checking thread asks about words
// while the window asks for suggestions.
class SpellingDictionary {
public:
    ~SpellingDictionary();

    // Where Debian installs Hunspell dictionaries.
    static QStringList standardDirectories();
    // The dictionary named after `locale` ("de_DE") when one is installed in `directories`, else "en_US".
    static QString languageFor(const QLocale& locale, const QStringList& directories);
    // The dictionary `language` from the first of `directories` that holds both its files; none when
    // it is missing or written in an encoding this program cannot convert.
    static std::unique_ptr<SpellingDictionary> open(const QString& language, const QStringList& directories);

    QString language() const { return m_language; }
    bool isCorrect(const QString& word) const;
    QStringList suggestions(const QString& word) const;
    // Accepts `word` from now on (for this run; the personal word list keeps it for the next).
    void addWord(const QString& word);

private:
    SpellingDictionary(QString language, std::unique_ptr<Hunspell> hunspell, bool latin1);
    std::string encode(const QString& word) const;
    QString decode(const std::string& word) const;

    QString m_language;
    std::unique_ptr<Hunspell> m_hunspell;
    bool m_latin1 = false;
    mutable QMutex m_mutex;
};
