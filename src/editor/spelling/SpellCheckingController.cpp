/*
 * Drives the spelling and grammar underlines in the editor. A single-shot timer, restarted by
 * edits and scrolling, gathers the visible paragraphs that are not yet checked and sends them to
 * the SpellingService. Results arrive through the service's checked signal and are stored as
 * CheckedParagraph user data on each block. Each paragraph carries a key from a per-controller
 * counter, so a result can still find it after blocks above it move. On an edit, findings the edit
 * did not touch are shifted, and the paragraph is marked for a recheck. Painting, the context menu
 * and the lookups use the stored ranges against the block's current text.
 */
#include "editor/spelling/SpellCheckingController.h"

#include "editor/RichNSTextView.h"
#include "editor/spelling/WavyUnderline.h"

#include <QAbstractTextDocumentLayout>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>

namespace {

// Checking waits for typing to pause, and briefly for scrolling to stop.
constexpr int afterEditDelay = 300;
constexpr int afterScrollDelay = 100;

QColor spellingColour() { return QColor(255, 69, 58); }
QColor grammarColour() { return QColor(48, 209, 88); }

// What was found in one paragraph, kept beside it in the document (never in its text). The ranges
// refer to `text`, which follows the paragraph through every edit.
struct CheckedParagraph : QTextBlockUserData {
    // Taken from ++m_lastBlockKey, so it is unique within this controller; results carry it back
    // so the paragraph can be matched even when its block number has changed.
    quint64 key = 0;
    // The text the ranges are offsets into. Painting and misspellingAt use the findings only while
    // this equals the block's current text.
    QString text;
    // Set when a result for the current text arrives and cleared by every edit; while it is false,
    // the next pass sends the paragraph again.
    bool spellingDone = false;
    bool grammarDone = false;
    QList<Misspelling> misspellings;
    QList<TextRange> sentences;
};

CheckedParagraph* checkedParagraph(const QTextBlock& block)
{
    return block.isValid() ? dynamic_cast<CheckedParagraph*>(block.userData()) : nullptr;
}

// Keeps what an edit of the paragraph did not touch: the findings before and after the changed
// part (shifted), not those in it or next to it.
void followEdit(CheckedParagraph& paragraph, const QString& now)
{
    const QString& before = paragraph.text;
    // The common prefix and suffix bound the edit; the suffix is capped at shortest - prefix so
    // the two never overlap. Example: "the cat" to "the cart" gives prefix 6 ("the ca"), suffix 1
    // ("t"), changedEnd 6 and shift 1.
    const qsizetype shortest = std::min(before.size(), now.size());
    qsizetype prefix = 0;
    while (prefix < shortest && before[prefix] == now[prefix])
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < shortest - prefix && before[before.size() - 1 - suffix] == now[now.size() - 1 - suffix])
        ++suffix;
    const qsizetype changedEnd = before.size() - suffix;
    const qsizetype shift = now.size() - before.size();
    // In that example, a finding at 0 with length 3 ("the") ends at 3, before 6, and stays. One at
    // 4 with length 3 ("cat") neither ends before 6 nor starts after 6, so it is dropped.
    const auto follow = [&](TextRange range) -> std::optional<TextRange> {
        if (range.end() < prefix)
            return range;
        if (range.location > changedEnd)
            return TextRange { range.location + shift, range.length };
        return std::nullopt;
    };
    QList<Misspelling> misspellings;
    for (const Misspelling& misspelling : std::as_const(paragraph.misspellings)) {
        if (const std::optional<TextRange> range = follow(misspelling.range))
            misspellings.append({ *range, misspelling.word });
    }
    QList<TextRange> sentences;
    for (const TextRange& sentence : std::as_const(paragraph.sentences)) {
        if (const std::optional<TextRange> range = follow(sentence))
            sentences.append(*range);
    }
    paragraph.misspellings = misspellings;
    paragraph.sentences = sentences;
    paragraph.text = now;
    // Both flags are cleared even though some findings were kept, so the next pass rechecks the
    // whole paragraph and its results replace them.
    paragraph.spellingDone = false;
    paragraph.grammarDone = false;
}

bool hasLetter(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetter(); });
}

} // namespace

SpellCheckingController::SpellCheckingController(RichNSTextView* view, SpellingService* service)
    : QObject(view)
    , m_view(view)
    , m_service(service)
{
    // The id lets this controller pick out its own results from the checked signal, which other
    // clients of the same service also use.
    m_clientId = service->newClientId();
    m_passTimer.setSingleShot(true);
    connect(&m_passTimer, &QTimer::timeout, this, &SpellCheckingController::checkVisibleParagraphs);
    connect(service, &SpellingService::checked, this, &SpellCheckingController::resultArrived);
    connect(service, &SpellingService::wordLearned, this, &SpellCheckingController::forgetWord);
    connect(view->document(), &QTextDocument::contentsChange, this, &SpellCheckingController::documentChanged);
    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { schedulePass(afterScrollDelay); });
    connect(view->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { schedulePass(afterScrollDelay); });
    // m_typingCaret holds the caret position after typing, so the word just typed is not
    // underlined while the caret is still at its end. Moving the caret elsewhere resets it to -1
    // and repaints, so the underline then appears.
    connect(view, &RichNSTextView::textTyped, this, [this] { m_typingCaret = m_view->textCursor().position(); });
    connect(view, &QTextEdit::cursorPositionChanged, this, [this] {
        if (m_typingCaret >= 0 && m_view->textCursor().position() != m_typingCaret) {
            m_typingCaret = -1;
            m_view->viewport()->update();
        }
    });
}

SpellCheckingController::~SpellCheckingController() = default;

void SpellCheckingController::setSpellingEnabled(bool enabled)
{
    if (m_spelling == enabled)
        return;
    m_spelling = enabled;
    // Toggling either check drops every finding of both kinds and schedules an immediate pass.
    clearFindings();
}

void SpellCheckingController::setGrammarEnabled(bool enabled)
{
    if (m_grammar == enabled)
        return;
    m_grammar = enabled;
    clearFindings();
}

void SpellCheckingController::clearFindings()
{
    for (QTextBlock block = m_view->document()->begin(); block.isValid(); block = block.next()) {
        if (checkedParagraph(block))
            block.setUserData(nullptr);
    }
    // Forgotten so the next pass can send those requests again. Their late results meet either no
    // user data or a paragraph with a new key, and are discarded.
    m_inFlight.clear();
    m_view->viewport()->update();
    schedulePass(0);
}

void SpellCheckingController::schedulePass(int delay)
{
    if (m_spelling || m_grammar)
        m_passTimer.start(delay);
}

void SpellCheckingController::documentChanged(int position, int, int charsAdded)
{
    QTextDocument* document = m_view->document();
    // The edit reaches from the block at position to the block holding its last inserted
    // character. Each block in that span that carries findings follows the edit; the loop stops
    // after handling that last block.
    const QTextBlock last = document->findBlock(position + charsAdded);
    for (QTextBlock block = document->findBlock(position); block.isValid(); block = block.next()) {
        if (CheckedParagraph* paragraph = checkedParagraph(block)) {
            const QString text = block.text();
            if (text != paragraph->text)
                followEdit(*paragraph, text);
        }
        if (block == last)
            break;
    }
    schedulePass(afterEditDelay);
}

template <typename Visit>
void SpellCheckingController::forEachVisibleBlock(Visit visit) const
{
    QTextDocument* document = m_view->document();
    QAbstractTextDocumentLayout* layout = document->documentLayout();
    const QRectF visible(m_view->viewportToText(QPointF(0, 0)), QSizeF(m_view->viewport()->size()));
    // The hit-test point is moved past the gutter so it lands on text. A miss gives -1, which max
    // turns into the first block.
    const int first = layout->hitTest(QPointF(visible.left() + EditorConstants::editorGutterWidth, visible.top()), Qt::FuzzyHit);
    for (QTextBlock block = document->findBlock(std::max(0, first)); block.isValid(); block = block.next()) {
        const QRectF rect = layout->blockBoundingRect(block);
        // Blocks come in layout order, so the first block below the viewport ends the walk.
        if (rect.top() > visible.bottom())
            break;
        if (rect.bottom() >= visible.top())
            visit(block, rect);
    }
}

void SpellCheckingController::checkVisibleParagraphs()
{
    if (!m_service || (!m_spelling && !m_grammar))
        return;
    QList<SpellCheckRequest> spelling;
    QList<SpellCheckRequest> grammar;
    forEachVisibleBlock([&](QTextBlock block, const QRectF&) {
        const QString text = block.text();
        CheckedParagraph* paragraph = checkedParagraph(block);
        if (!paragraph) {
            // A paragraph with no letter gets no user data and is never sent.
            if (!hasLetter(text))
                return;
            paragraph = new CheckedParagraph;
            paragraph->key = ++m_lastBlockKey;
            paragraph->text = text;
            block.setUserData(paragraph);
        }
        SpellCheckRequest request { m_clientId, block.blockNumber(), paragraph->key, text,
            listMarkerInfo(text).length, CheckKind::spelling };
        const auto wanted = [&](bool enabled, bool done, CheckKind kind) {
            // m_inFlight is keyed on key, kind and text. A request already sent for the same text
            // is not sent twice, while an edited paragraph is sent again with its new text.
            return enabled && !done && !m_inFlight.contains({ paragraph->key, kind, text });
        };
        if (wanted(m_spelling, paragraph->spellingDone, CheckKind::spelling))
            spelling.append(request);
        if (wanted(m_grammar, paragraph->grammarDone, CheckKind::grammar)) {
            // The spelling copy was already appended, so the same request is reused with only its
            // kind changed.
            request.kind = CheckKind::grammar;
            grammar.append(request);
        }
    });
    // Spelling first: it is quick, and its dictionary loads much faster than the grammar's.
    for (const SpellCheckRequest& request : spelling + grammar) {
        m_inFlight.insert({ request.blockKey, request.kind, request.text });
        m_service->check(request);
    }
}

void SpellCheckingController::resultArrived(const SpellCheckResult& result)
{
    if (result.client != m_clientId)
        return;
    // Removed before anything else, so that even a result discarded below lets a later pass send
    // the paragraph again.
    m_inFlight.remove({ result.blockKey, result.kind, result.text });
    QTextBlock block = m_view->document()->findBlockByNumber(result.blockNumber);
    CheckedParagraph* paragraph = checkedParagraph(block);
    // The block number is the quick case, and the key check catches a different paragraph now
    // standing at that number. The fallback searches only visible blocks, so a paragraph that has
    // scrolled away is not found and its result is dropped.
    if (!paragraph || paragraph->key != result.blockKey) {
        // Paragraphs were added or removed above it meanwhile.
        paragraph = nullptr;
        forEachVisibleBlock([&](QTextBlock candidate, const QRectF&) {
            CheckedParagraph* data = checkedParagraph(candidate);
            if (data && data->key == result.blockKey) {
                block = candidate;
                paragraph = data;
            }
        });
    }
    // Both the block and the stored text must still equal the text that was checked, because the
    // result's ranges are offsets into that text. Otherwise the result is dropped and a new pass
    // is scheduled.
    if (!paragraph || block.text() != result.text || paragraph->text != result.text) {
        schedulePass(afterEditDelay);
        return;
    }
    if (result.kind == CheckKind::spelling) {
        paragraph->misspellings = result.misspellings;
        // m_ignoredWords exists only in this controller, so every new result is filtered against
        // it.
        paragraph->misspellings.removeIf([&](const Misspelling& m) { return m_ignoredWords.contains(m.word); });
        paragraph->spellingDone = true;
    } else {
        paragraph->sentences = result.ungrammaticalSentences;
        paragraph->grammarDone = true;
    }
    m_view->viewport()->update();
}

void SpellCheckingController::paintUnderlines(QPainter& painter) const
{
    if (!m_spelling && !m_grammar)
        return;
    // offset maps text coordinates to the viewport, and visible is the viewport expressed in text
    // coordinates.
    const QPointF offset = m_view->textToViewport(QPointF(0, 0));
    const QRectF visible(-offset, QSizeF(m_view->viewport()->size()));
    forEachVisibleBlock([&](const QTextBlock& block, const QRectF& rect) {
        const CheckedParagraph* paragraph = checkedParagraph(block);
        const QTextLayout* layout = block.layout();
        // The ranges are offsets into paragraph->text, so they are drawn only when it matches the
        // block's text exactly.
        if (!paragraph || !layout || paragraph->text != block.text())
            return;
        // One walk over the lines on screen and the ranges (both in text order), so a long
        // paragraph full of findings stays cheap to draw.
        const auto underline = [&](const QList<TextRange>& ranges, const QColor& colour) {
            qsizetype next = 0;
            for (int i = 0; i < layout->lineCount() && next < ranges.size(); ++i) {
                const QTextLine line = layout->lineAt(i);
                const double top = rect.top() + line.y();
                if (top > visible.bottom())
                    break;
                const qsizetype lineStart = line.textStart();
                const qsizetype lineEnd = lineStart + line.textLength();
                // Ranges that end before this line are skipped even for lines above the viewport,
                // so next is already correct when the first visible line is reached.
                while (next < ranges.size() && ranges[next].end() <= lineStart)
                    ++next;
                if (top + line.height() < visible.top())
                    continue;
                const double baseline = top + line.ascent();
                for (qsizetype r = next; r < ranges.size() && ranges[r].location < lineEnd; ++r) {
                    const double x1 = line.cursorToX(int(std::max(ranges[r].location, lineStart)));
                    const double x2 = line.cursorToX(int(std::min(ranges[r].end(), lineEnd)));
                    // Taking the min and max of the two x values keeps each segment ordered even
                    // where cursorToX decreases, as in right-to-left text.
                    drawWavyUnderline(painter, offset.x() + rect.left() + std::min(x1, x2),
                        offset.x() + rect.left() + std::max(x1, x2), offset.y() + baseline + 2, colour);
                }
            }
        };
        if (m_grammar)
            underline(paragraph->sentences, grammarColour());
        if (m_spelling) {
            QList<TextRange> words;
            words.reserve(paragraph->misspellings.size());
            for (const Misspelling& misspelling : paragraph->misspellings) {
                // block.position() turns the paragraph offset into a document position, so it can
                // be compared with the typing caret.
                if (block.position() + misspelling.range.end() != m_typingCaret)
                    words.append(misspelling.range);
            }
            underline(words, spellingColour());
        }
    });
}

std::optional<Misspelling> SpellCheckingController::misspellingAt(qsizetype position) const
{
    const QTextBlock block = m_view->document()->findBlock(int(position));
    const CheckedParagraph* paragraph = checkedParagraph(block);
    if (!m_spelling || !paragraph || paragraph->text != block.text())
        return std::nullopt;
    const qsizetype offset = position - block.position();
    for (const Misspelling& misspelling : paragraph->misspellings) {
        // <= end counts a point just after the last letter as on the word: a word at 4 with length
        // 3 matches offsets 4 to 7. The range returned is in document positions, which the menu
        // actions use.
        if (offset >= misspelling.range.location && offset <= misspelling.range.end())
            return Misspelling { { block.position() + misspelling.range.location, misspelling.range.length }, misspelling.word };
    }
    return std::nullopt;
}

void SpellCheckingController::addContextMenuActions(QMenu* menu, QPointF textPoint)
{
    const int position = m_view->document()->documentLayout()->hitTest(textPoint, Qt::FuzzyHit);
    // hitTest gives -1 when the point is on no text.
    const std::optional<Misspelling> found = position < 0 ? std::nullopt : misspellingAt(position);
    if (!found || !m_service)
        return;
    const Misspelling misspelling = *found;
    QList<QAction*> actions;
    const QStringList suggestions = m_service->suggestions(misspelling.word);
    for (const QString& suggestion : suggestions) {
        // A single & would be read as a mnemonic marker and vanish from the label, so it is
        // doubled.
        QAction* action = new QAction(QString(suggestion).replace(u'&', QStringLiteral("&&")), menu);
        // The check re-reads the current findings in document positions. If an edit removed or
        // moved the word after the menu opened, the result differs and nothing is replaced.
        connect(action, &QAction::triggered, this, [this, misspelling, suggestion] {
            // Only while the word is still there as it was found.
            if (misspellingAt(misspelling.range.location) != misspelling)
                return;
            m_view->replaceCharactersWithUndo(misspelling.range,
                AttributedText(suggestion, m_view->attributesAt(misspelling.range.location)));
            // The caret is placed after the inserted suggestion, whose length may differ from the
            // replaced word's.
            m_view->setSelectedRange(misspelling.range.location + suggestion.size());
        });
        actions.append(action);
    }
    if (suggestions.isEmpty()) {
        QAction* none = new QAction(tr("No Guesses Found"), menu);
        none->setEnabled(false);
        actions.append(none);
    }
    QAction* ignore = new QAction(tr("Ignore Spelling"), menu);
    // Ignore lasts only for this controller. Learn goes to the service, whose wordLearned signal
    // reaches forgetWord in every controller connected to it.
    connect(ignore, &QAction::triggered, this, [this, word = misspelling.word] { ignoreWord(word); });
    QAction* learn = new QAction(tr("Learn Spelling"), menu);
    connect(learn, &QAction::triggered, this, [this, word = misspelling.word] {
        if (m_service)
            m_service->learnWord(word);
    });
    QAction* firstSeparator = new QAction(menu);
    firstSeparator->setSeparator(true);
    QAction* lastSeparator = new QAction(menu);
    lastSeparator->setSeparator(true);
    actions << firstSeparator << ignore << learn << lastSeparator;
    const QList<QAction*> standard = menu->actions();
    // The spelling actions go above the menu's own actions; passing nullptr for an empty menu
    // appends them.
    menu->insertActions(standard.isEmpty() ? nullptr : standard.first(), actions);
}

void SpellCheckingController::ignoreWord(const QString& word)
{
    m_ignoredWords.insert(word);
    // Findings of the word already shown are removed at once, and resultArrived filters it out of
    // later results.
    forgetWord(word);
}

void SpellCheckingController::forgetWord(const QString& word)
{
    // Only findings whose stored word matches exactly are removed; the same word in another case
    // stays.
    for (QTextBlock block = m_view->document()->begin(); block.isValid(); block = block.next()) {
        if (CheckedParagraph* paragraph = checkedParagraph(block))
            paragraph->misspellings.removeIf([&](const Misspelling& m) { return m.word == word; });
    }
    m_view->viewport()->update();
}

QList<Misspelling> SpellCheckingController::misspellings() const
{
    QList<Misspelling> all;
    for (QTextBlock block = m_view->document()->begin(); block.isValid(); block = block.next()) {
        if (const CheckedParagraph* paragraph = checkedParagraph(block)) {
            // Each block's start position turns the paragraph offsets into document positions.
            for (const Misspelling& m : paragraph->misspellings)
                all.append({ { block.position() + m.range.location, m.range.length }, m.word });
        }
    }
    return all;
}

QList<TextRange> SpellCheckingController::ungrammaticalSentences() const
{
    QList<TextRange> all;
    for (QTextBlock block = m_view->document()->begin(); block.isValid(); block = block.next()) {
        if (const CheckedParagraph* paragraph = checkedParagraph(block)) {
            // Shifted by the block's start, as in misspellings(), so the ranges are in document
            // positions.
            for (const TextRange& range : paragraph->sentences)
                all.append({ block.position() + range.location, range.length });
        }
    }
    return all;
}
