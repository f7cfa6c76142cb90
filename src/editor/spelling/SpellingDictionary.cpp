/*
 * Opens a Hunspell dictionary by language name from a list of directories and answers spelling
 * questions through it, converting words between QString and the dictionary's byte encoding. open
 * picks the first directory holding both the .aff and the .dic file, reads the encoding the
 * dictionary declares and keeps only UTF-8 or ISO 8859-1 ones, recording which in m_latin1. Every
 * later call goes through encode or decode with that flag, and each Hunspell call is made while
 * m_mutex is held, so checks and suggestions from different threads take turns.
 */
#include "editor/spelling/SpellingDictionary.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <hunspell.hxx>

namespace {

QString dictionaryFile(const QString& directory, const QString& language, const char* suffix)
{
    // For example directory "/usr/share/hunspell", language "en_US" and suffix ".aff" give
    // "/usr/share/hunspell/en_US.aff"; nothing is put between the language and the suffix.
    return directory + u'/' + language + QLatin1String(suffix);
}

bool hasDictionary(const QString& directory, const QString& language)
{
    return QFileInfo(dictionaryFile(directory, language, ".aff")).isFile()
        && QFileInfo(dictionaryFile(directory, language, ".dic")).isFile();
}

// Only plain names ("en_US", "pt_BR", "de_DE_frami"): the name becomes part of a path.
bool isPlainName(const QString& language)
{
    return !language.isEmpty() && std::all_of(language.begin(), language.end(), [](QChar c) {
        // Non-ASCII letters and digits are refused as well as '/', '.' and spaces, so names such
        // as "../x" or "en US" fail.
        return (c.isLetterOrNumber() && c.unicode() < 128) || c == u'_' || c == u'-';
    });
}

} // namespace

SpellingDictionary::SpellingDictionary(QString language, std::unique_ptr<Hunspell> hunspell, bool latin1)
    : m_language(std::move(language))
    , m_hunspell(std::move(hunspell))
    , m_latin1(latin1)
{
}

SpellingDictionary::~SpellingDictionary() = default;

QStringList SpellingDictionary::standardDirectories()
{
    return { QStringLiteral("/usr/share/hunspell"), QStringLiteral("/usr/share/myspell"),
        QStringLiteral("/usr/share/myspell/dicts") };
}

QString SpellingDictionary::languageFor(const QLocale& locale, const QStringList& directories)
{
    const QString name = locale.name();
    // A locale name that is not plain, or that has no dictionary in any directory, falls back to
    // "en_US" without checking that en_US is installed; open then returns none for it.
    if (isPlainName(name)) {
        for (const QString& directory : directories) {
            if (hasDictionary(directory, name))
                return name;
        }
    }
    return QStringLiteral("en_US");
}

std::unique_ptr<SpellingDictionary> SpellingDictionary::open(const QString& language, const QStringList& directories)
{
    if (!isPlainName(language))
        return nullptr;
    for (const QString& directory : directories) {
        if (!hasDictionary(directory, language))
            continue;
        auto hunspell = std::make_unique<Hunspell>(QFile::encodeName(dictionaryFile(directory, language, ".aff")).constData(),
            QFile::encodeName(dictionaryFile(directory, language, ".dic")).constData());
        // Upper-casing makes the comparison case-insensitive; both spellings of ISO 8859-1 are
        // accepted below.
        const QString encoding = QString::fromStdString(hunspell->get_dict_encoding()).toUpper();
        if (encoding == u"UTF-8")
            return std::unique_ptr<SpellingDictionary>(new SpellingDictionary(language, std::move(hunspell), false));
        if (encoding == u"ISO8859-1" || encoding == u"ISO-8859-1")
            return std::unique_ptr<SpellingDictionary>(new SpellingDictionary(language, std::move(hunspell), true));
        // Any other encoding ends the search here with none, without looking at later directories.
        return nullptr;
    }
    return nullptr;
}

std::string SpellingDictionary::encode(const QString& word) const
{
    // Dictionaries spell the apostrophe plainly.
    QString plain = word;
    plain.replace(u'\u2019', u'\'');
    return m_latin1 ? plain.toLatin1().toStdString() : plain.toUtf8().toStdString();
}

QString SpellingDictionary::decode(const std::string& word) const
{
    return m_latin1 ? QString::fromLatin1(word.data(), qsizetype(word.size())) : QString::fromStdString(word);
}

bool SpellingDictionary::isCorrect(const QString& word) const
{
    // A word the dictionary's encoding cannot hold is none of its words, but it is no slip either.
    if (m_latin1 && std::any_of(word.begin(), word.end(), [](QChar c) { return c.unicode() > 0xFF && c != u'\u2019'; }))
        return true;
    const std::string encoded = encode(word);
    QMutexLocker lock(&m_mutex);
    return m_hunspell->spell(encoded);
}

QStringList SpellingDictionary::suggestions(const QString& word) const
{
    const std::string encoded = encode(word);
    std::vector<std::string> found;
    {
        QMutexLocker lock(&m_mutex);
        found = m_hunspell->suggest(encoded);
    }
    QStringList result;
    for (const std::string& suggestion : found)
        result.append(decode(suggestion));
    return result;
}

void SpellingDictionary::addWord(const QString& word)
{
    const std::string encoded = encode(word);
    QMutexLocker lock(&m_mutex);
    m_hunspell->add(encoded);
}
