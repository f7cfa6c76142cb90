/*
 * Implements the static side of SpellingDictionary and GrammarChecker in the application. The name
 * and path helpers are done here directly, while open for each class forwards to a factory
 * function looked up by name in the spelling engine library. That library object is made on the
 * first call to engineLibrary, so nothing is loaded until a dictionary or grammar checker is first
 * opened.
 */
#include "editor/spelling/SpellingEngineExports.h"
#include "platform/LazyLibrary.h"

#include <QFileInfo>

#include <algorithm>

// Hunspell and link-grammar, with the database library link-grammar brings, live in the spelling
// engine library, loaded when the first page is checked rather than with the application.
namespace {

LazyLibrary& engineLibrary()
{
    // A function-local static, built once on the first call and shared by both open functions.
    static LazyLibrary library(QStringLiteral(TAVIX_SPELLING_ENGINE_FILE), QStringLiteral(TAVIX_SPELLING_ENGINE_PATH),
        QStringLiteral("spelling and grammar are not checked"));
    return library;
}

} // namespace

QStringList SpellingDictionary::standardDirectories()
{
    return { QStringLiteral("/usr/share/hunspell"), QStringLiteral("/usr/share/myspell"),
        QStringLiteral("/usr/share/myspell/dicts") };
}

bool SpellingDictionary::isPlainName(const QString& language)
{
    return !language.isEmpty() && std::all_of(language.begin(), language.end(), [](QChar c) {
        return (c.isLetterOrNumber() && c.unicode() < 128) || c == u'_' || c == u'-';
    });
}

QString SpellingDictionary::dictionaryFile(const QString& directory, const QString& language, const char* suffix)
{
    return directory + u'/' + language + QLatin1String(suffix);
}

bool SpellingDictionary::hasDictionary(const QString& directory, const QString& language)
{
    return QFileInfo(dictionaryFile(directory, language, ".aff")).isFile()
        && QFileInfo(dictionaryFile(directory, language, ".dic")).isFile();
}

QString SpellingDictionary::languageFor(const QLocale& locale, const QStringList& directories)
{
    const QString name = locale.name();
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
    auto* open = engineLibrary().resolve<decltype(tavixSpellingOpenDictionary)>("tavixSpellingOpenDictionary");
    // When the library or the symbol cannot be found the resolved pointer is null and the result
    // is empty; otherwise the raw pointer the library made is adopted here, since the caller owns
    // it.
    return std::unique_ptr<SpellingDictionary>(open ? open(language, directories) : nullptr);
}

std::unique_ptr<GrammarChecker> GrammarChecker::open(const QString& language)
{
    auto* open = engineLibrary().resolve<decltype(tavixSpellingOpenGrammar)>("tavixSpellingOpenGrammar");
    return std::unique_ptr<GrammarChecker>(open ? open(language) : nullptr);
}
