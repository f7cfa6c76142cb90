/*
 * Wraps a Hunspell instance as a SpellingDictionary. Words are converted to and from the
 * dictionary's own encoding, UTF-8 or Latin-1, on the way in and out. Each call on the wrapped
 * instance is serialised behind one mutex, so the const lookups can be called from several
 * threads. tavixSpellingOpenDictionary builds the wrapper from the first listed directory that
 * holds the language's .aff and .dic pair.
 */
#include "editor/spelling/SpellingEngineExports.h"

#include <QFile>
#include <QMutex>

#include <algorithm>

#include <hunspell.hxx>

namespace {

class HunspellDictionary final : public SpellingDictionary {
public:
    HunspellDictionary(QString language, std::unique_ptr<Hunspell> hunspell, bool latin1)
        : m_language(std::move(language))
        , m_hunspell(std::move(hunspell))
        , m_latin1(latin1)
    {
    }

    QString language() const override { return m_language; }
    bool isCorrect(const QString& word) const override;
    QStringList suggestions(const QString& word) const override;
    void addWord(const QString& word) override;

private:
    std::string encode(const QString& word) const;
    QString decode(const std::string& word) const;

    QString m_language;
    std::unique_ptr<Hunspell> m_hunspell;
    bool m_latin1 = false;
    // Mutable so the const isCorrect and suggestions can take the lock.
    mutable QMutex m_mutex;
};

std::string HunspellDictionary::encode(const QString& word) const
{
    // Dictionaries spell the apostrophe plainly.
    QString plain = word;
    plain.replace(u'\u2019', u'\'');
    return m_latin1 ? plain.toLatin1().toStdString() : plain.toUtf8().toStdString();
}

QString HunspellDictionary::decode(const std::string& word) const
{
    return m_latin1 ? QString::fromLatin1(word.data(), qsizetype(word.size())) : QString::fromStdString(word);
}

// The curly apostrophe is let through the Latin-1 screen because encode turns it into a plain one
// that Latin-1 holds, so "don’t" still goes to the dictionary.
bool HunspellDictionary::isCorrect(const QString& word) const
{
    // A word the dictionary's encoding cannot hold is none of its words, but it is no slip either.
    if (m_latin1 && std::any_of(word.begin(), word.end(), [](QChar c) { return c.unicode() > 0xFF && c != u'\u2019'; }))
        return true;
    const std::string encoded = encode(word);
    QMutexLocker lock(&m_mutex);
    return m_hunspell->spell(encoded);
}

QStringList HunspellDictionary::suggestions(const QString& word) const
{
    const std::string encoded = encode(word);
    std::vector<std::string> found;
    {
        QMutexLocker lock(&m_mutex);
        // Only the library call is locked; the results are decoded after the lock is released.
        found = m_hunspell->suggest(encoded);
    }
    QStringList result;
    for (const std::string& suggestion : found)
        result.append(decode(suggestion));
    return result;
}

void HunspellDictionary::addWord(const QString& word)
{
    const std::string encoded = encode(word);
    QMutexLocker lock(&m_mutex);
    m_hunspell->add(encoded);
}

} // namespace

SpellingDictionary* tavixSpellingOpenDictionary(const QString& language, const QStringList& directories)
{
    // The name is vetted by isPlainName before it is joined to any directory to build a file path.
    if (!SpellingDictionary::isPlainName(language))
        return nullptr;
    for (const QString& directory : directories) {
        if (!SpellingDictionary::hasDictionary(directory, language))
            continue;
        auto hunspell = std::make_unique<Hunspell>(
            QFile::encodeName(SpellingDictionary::dictionaryFile(directory, language, ".aff")).constData(),
            QFile::encodeName(SpellingDictionary::dictionaryFile(directory, language, ".dic")).constData());
        // Upper-cased so that a lower-case spelling of the encoding name also matches.
        const QString encoding = QString::fromStdString(hunspell->get_dict_encoding()).toUpper();
        if (encoding == u"UTF-8")
            return new HunspellDictionary(language, std::move(hunspell), false);
        if (encoding == u"ISO8859-1" || encoding == u"ISO-8859-1")
            return new HunspellDictionary(language, std::move(hunspell), true);
        // An encoding that is neither UTF-8 nor Latin-1 ends the search at once with no
        // dictionary, and later directories are not tried.
        return nullptr;
    }
    return nullptr;
}
