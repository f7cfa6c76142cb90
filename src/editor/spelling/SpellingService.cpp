/*
 * Runs spelling and grammar checks of single paragraphs on a low-priority thread and hands the
 * results back through the checked signal. check queues a request to SpellCheckWorker on that
 * thread; the worker loads the dictionary or grammar checker the first time a request of that kind
 * arrives, checks the words or sentences from request.from on, and queues the checked emission
 * back onto the service's own thread. The dictionary reaches other threads through
 * publishDictionary and dictionary, both under m_dictionaryMutex.
 */
#include "editor/spelling/SpellingService.h"

#include "editor/spelling/GrammarChecker.h"
#include "editor/spelling/GrammarRules.h"
#include "editor/spelling/SpellingDictionary.h"
#include "editor/spelling/TextChecking.h"

#include <QCoreApplication>
#include <QPointer>

// Lives on the service's thread; everything it loads is used there only (the dictionary is
// shared with the window for suggestions and learned words).
class SpellCheckWorker : public QObject {
public:
    explicit SpellCheckWorker(SpellingService* service)
        : m_service(service)
    {
    }

    void process(const SpellCheckRequest& request)
    {
        if (m_service->m_stopping)
            return;
        load(request);
        SpellCheckResult result;
        // The request's client, block number, key, text and kind are echoed so the receiver can
        // match the result to the request it sent.
        result.client = request.client;
        result.blockNumber = request.blockNumber;
        result.blockKey = request.blockKey;
        result.text = request.text;
        result.kind = request.kind;
        if (request.kind == CheckKind::spelling && m_dictionary) {
            for (const TextRange& range : TextChecking::wordsToCheck(request.text, request.from)) {
                const QString word = request.text.mid(range.location, range.length);
                if (!m_dictionary->isCorrect(word))
                    result.misspellings.append({ range, word });
            }
        }
        if (request.kind == CheckKind::grammar && m_grammar) {
            for (const TextRange& range : TextChecking::sentencesToCheck(request.text, request.from)) {
                if (m_service->m_stopping)
                    return;
                const QString sentence = request.text.mid(range.location, range.length);
                // Once stopping is set the parser is not called and nullopt is given instead.
                const auto parses = [this](const QString& text) {
                    return m_service->m_stopping ? std::nullopt : m_grammar->parses(text);
                };
                if (GrammarRules::showsError(sentence, parses))
                    result.ungrammaticalSentences.append(range);
            }
        }
        SpellingService* service = m_service;
        // The result is copied into the lambda and run through the service's event loop, so
        // checked is emitted on the service's thread rather than the worker's.
        QMetaObject::invokeMethod(service, [service, result] { emit service->checked(result); }, Qt::QueuedConnection);
    }

private:
    void load(const SpellCheckRequest& request)
    {
        const SpellingService::Configuration& configuration = m_service->m_configuration;
        // Each kind is tried once only: a failed load is not retried, and its warning is printed
        // just that once.
        if (request.kind == CheckKind::spelling && !m_triedSpelling) {
            m_triedSpelling = true;
            std::unique_ptr<SpellingDictionary> opened
                = SpellingDictionary::open(configuration.spellingLanguage, configuration.dictionaryDirectories);
            if (opened) {
                // Personal words are added before publishing, so the window never sees the
                // dictionary without them.
                for (const QString& word : m_service->m_personalWords.words())
                    opened->addWord(word);
                m_dictionary = std::move(opened);
                m_service->publishDictionary(m_dictionary);
            } else {
                qWarning("Tavix: no spelling dictionary \"%s\" in %s; spelling is not checked",
                    qPrintable(configuration.spellingLanguage), qPrintable(configuration.dictionaryDirectories.join(u':')));
            }
        }
        if (request.kind == CheckKind::grammar && !m_triedGrammar) {
            m_triedGrammar = true;
            if (!configuration.grammarLanguage.isEmpty())
                m_grammar = GrammarChecker::open(configuration.grammarLanguage);
            if (!m_grammar) {
                qWarning("Tavix: no grammar dictionary for \"%s\"; grammar is not checked",
                    qPrintable(configuration.grammarLanguage));
            }
        }
    }

    SpellingService* m_service;
    bool m_triedSpelling = false;
    bool m_triedGrammar = false;
    std::shared_ptr<SpellingDictionary> m_dictionary;
    std::unique_ptr<GrammarChecker> m_grammar;
};

SpellingService::Configuration SpellingService::defaultConfiguration()
{
    Configuration configuration;
    configuration.dictionaryDirectories = SpellingDictionary::standardDirectories();
    configuration.spellingLanguage = SpellingDictionary::languageFor(QLocale::system(), configuration.dictionaryDirectories);
    // The part before the first underscore: "en_US" gives "en", "de_DE_frami" gives "de".
    configuration.grammarLanguage = configuration.spellingLanguage.section(u'_', 0, 0);
    configuration.personalWordListPath = PersonalWordList::defaultFilePath();
    return configuration;
}

SpellingService::SpellingService(Configuration configuration, QObject* parent)
    : QObject(parent)
    , m_configuration(std::move(configuration))
    , m_personalWords(m_configuration.personalWordListPath)
    , m_worker(new SpellCheckWorker(this))
{
    m_thread.setObjectName(QStringLiteral("Spelling"));
    // The worker has no parent, which moveToThread needs; from here on its queued calls run on
    // m_thread.
    m_worker->moveToThread(&m_thread);
    // Deleted on its own thread as that thread ends. (A deferred delete would never run when the
    // shared service goes with the application object, after the event loops are gone.)
    connect(&m_thread, &QThread::finished, m_worker, [worker = m_worker] { delete worker; }, Qt::DirectConnection);
    m_thread.start(QThread::LowPriority);
}

SpellingService::~SpellingService()
{
    // Requests still queued are dropped; one being worked on ends after its current sentence.
    m_stopping = true;
    m_thread.quit();
    // Waiting until the thread has finished means the worker, which reads this service's members,
    // is deleted before they are destroyed.
    m_thread.wait();
}

SpellingService* SpellingService::shared()
{
    static QPointer<SpellingService> instance;
    // The QPointer becomes null once the application object deletes the service, so a later call
    // makes a new one.
    if (!instance)
        instance = new SpellingService(defaultConfiguration(), QCoreApplication::instance());
    return instance;
}

void SpellingService::check(const SpellCheckRequest& request)
{
    SpellCheckWorker* worker = m_worker;
    QMetaObject::invokeMethod(worker, [worker, request] { worker->process(request); }, Qt::QueuedConnection);
}

std::shared_ptr<SpellingDictionary> SpellingService::dictionary() const
{
    QMutexLocker lock(&m_dictionaryMutex);
    return m_dictionary;
}

void SpellingService::publishDictionary(std::shared_ptr<SpellingDictionary> dictionary)
{
    // Holding the lock across draining and storing means a concurrent learnWord either lands in
    // m_learnedBeforeLoad before it is drained or sees the new dictionary, so no learned word is
    // missed.
    QMutexLocker lock(&m_dictionaryMutex);
    // Words learned while the dictionary was loading.
    for (const QString& word : std::as_const(m_learnedBeforeLoad))
        dictionary->addWord(word);
    m_learnedBeforeLoad.clear();
    m_dictionary = std::move(dictionary);
}

QStringList SpellingService::suggestions(const QString& word) const
{
    // The pointer is copied under the lock, so the dictionary stays alive for the call below
    // without m_dictionaryMutex being held during it.
    const std::shared_ptr<SpellingDictionary> loaded = dictionary();
    if (!loaded)
        return {};
    return TextChecking::rankSuggestions(word, loaded->suggestions(word));
}

void SpellingService::learnWord(const QString& word)
{
    // Blank or whitespace-only words are dropped; others are kept as given, untrimmed.
    if (word.trimmed().isEmpty())
        return;
    m_personalWords.add(word);
    {
        QMutexLocker lock(&m_dictionaryMutex);
        if (m_dictionary)
            m_dictionary->addWord(word);
        else
            m_learnedBeforeLoad.append(word);
    }
    // Emitted after the lock is released, so receivers may call back into the service.
    emit wordLearned(word);
}
