#pragma once

#include "editor/spelling/SpellingService.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTextBlock>
#include <QTimer>

class QMenu;
class QPainter;
class RichNSTextView;

// Continuous spelling and grammar checking of one text view. The paragraphs on screen whose text
// changed since they were last checked go to the SpellingService when typing and scrolling pause;
// its findings are kept beside each paragraph (never in the text, so they are never stored with the
// page) and drawn as wavy lines over the text. The context menu of a misspelt word offers the
// dictionary's suggestions, "Ignore Spelling" and "Learn Spelling".
class SpellCheckingController : public QObject {
    Q_OBJECT
public:
    SpellCheckingController(RichNSTextView* view, SpellingService* service);
    ~SpellCheckingController() override;

    void setSpellingEnabled(bool enabled);
    void setGrammarEnabled(bool enabled);
    bool isSpellingEnabled() const { return m_spelling; }
    bool isGrammarEnabled() const { return m_grammar; }

    // Draws the underlines of the paragraphs on screen; `painter` paints the viewport.
    void paintUnderlines(QPainter& painter) const;
    // Puts the spelling entries at the top of `menu` when `textPoint` (in the coordinates of the whole
    // text) is on a misspelt word.
    void addContextMenuActions(QMenu* menu, QPointF textPoint);

    // What is marked now, in text positions (for the page as a whole).
    QList<Misspelling> misspellings() const;
    QList<TextRange> ungrammaticalSentences() const;
    // The misspelt word at `position`, in text positions.
    std::optional<Misspelling> misspellingAt(qsizetype position) const;
    // Ignores `word` in this text for as long as it is open.
    void ignoreWord(const QString& word);

private:
    void documentChanged(int position, int charsRemoved, int charsAdded);
    void schedulePass(int delay);
    void checkVisibleParagraphs();
    void resultArrived(const SpellCheckResult& result);
    void forgetWord(const QString& word);
    void clearFindings();
    template <typename Visit>
    void forEachVisibleBlock(Visit visit) const;

    RichNSTextView* m_view;
    QPointer<SpellingService> m_service;
    quint64 m_clientId = 0;
    quint64 m_lastBlockKey = 0;
    bool m_spelling = false;
    bool m_grammar = false;
    QSet<QString> m_ignoredWords;
    // Checks sent and not answered yet, so a paragraph is not sent twice while it waits.
    struct PendingCheck {
        quint64 key = 0;
        CheckKind kind = CheckKind::spelling;
        QString text;
        bool operator==(const PendingCheck&) const = default;
        friend size_t qHash(const PendingCheck& check, size_t seed = 0) { return qHashMulti(seed, check.key, int(check.kind), check.text); }
    };
    QSet<PendingCheck> m_inFlight;
    QTimer m_passTimer;
    // Where the caret stood after the last typed text: the word it ends is still being typed and
    // is not marked yet.
    qsizetype m_typingCaret = -1;
};
