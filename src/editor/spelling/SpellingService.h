#pragma once

#include "editor/spelling/PersonalWordList.h"
#include "platform/AttributedText.h"

#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <memory>

class SpellCheckWorker;
class SpellingDictionary;

enum class CheckKind { spelling, grammar };

// One paragraph to check, and where its result goes back to.
struct SpellCheckRequest {
    quint64 client = 0;
    int blockNumber = -1;
    quint64 blockKey = 0;
    QString text;
    qsizetype from = 0; // characters before this (a list marker) are not checked
    CheckKind kind = CheckKind::spelling;
};

struct Misspelling {
    TextRange range;
    QString word;
    bool operator==(const Misspelling&) const = default;
};

struct SpellCheckResult {
    quint64 client = 0;
    int blockNumber = -1;
    quint64 blockKey = 0;
    QString text;
    CheckKind kind = CheckKind::spelling;
    QList<Misspelling> misspellings;
    QList<TextRange> ungrammaticalSentences;
};

Q_DECLARE_METATYPE(SpellCheckResult)

// Checks paragraphs on a thread of its own with Hunspell and link-grammar, loaded on the first
// request. A dictionary that is missing means nothing is found, told once on the console.
class SpellingService : public QObject {
    Q_OBJECT
public:
    struct Configuration {
        QString spellingLanguage;        // a Hunspell dictionary name, e.g. "en_US"
        QStringList dictionaryDirectories;
        QString grammarLanguage;         // a link-grammar language, e.g. "en"; empty for none
        QString personalWordListPath;
    };
    // The locale's dictionary (en_US when it has none), its language for grammar, the user's word list.
    static Configuration defaultConfiguration();

    explicit SpellingService(Configuration configuration, QObject* parent = nullptr);
    ~SpellingService() override;

    // The one every page uses, made on first use with the default configuration and kept until
    // the application object goes.
    static SpellingService* shared();

    quint64 newClientId() { return ++m_lastClientId; }
    void check(const SpellCheckRequest& request);
    // The dictionary's suggestions, best first; none before the dictionary is loaded.
    QStringList suggestions(const QString& word) const;
    // Accepts `word` everywhere from now on and keeps it in the personal word list.
    void learnWord(const QString& word);

signals:
    void checked(const SpellCheckResult& result);
    void wordLearned(const QString& word);

private:
    friend class SpellCheckWorker;
    std::shared_ptr<SpellingDictionary> dictionary() const;
    void publishDictionary(std::shared_ptr<SpellingDictionary> dictionary);

    Configuration m_configuration;
    PersonalWordList m_personalWords;
    quint64 m_lastClientId = 0;
    QThread m_thread;
    SpellCheckWorker* m_worker = nullptr;
    std::atomic<bool> m_stopping { false };

    mutable QMutex m_dictionaryMutex;
    std::shared_ptr<SpellingDictionary> m_dictionary;
    QStringList m_learnedBeforeLoad;
};
