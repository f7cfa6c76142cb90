/*
 * Binds a RichNSTextView to a page's content bytes through the get and set callbacks of
 * ContentBinding. The constructor sets up the view, forwards its callbacks and signals, then loads
 * the bytes. After every change, the whole text is encoded as a keyed archive and written back.
 * update() reloads only when the stored bytes differ from both m_knownContent and the view's own
 * encoding. Selection changes rebuild a TextSelectionState from the attributes in use and from the
 * paragraph's first characters. A typed "- " or "12. " at a paragraph start becomes a list item in
 * one undo step.
 */
#include "editor/EditorBridge.h"

#include "app/PageContent.h"
#include "platform/KeyedArchive.h"

#include <QRegularExpression>

using namespace EditorConstants;

EditorBridge::EditorBridge(ContentBinding content, QWidget* parent)
    : m_content(std::move(content))
    , m_textView(new RichNSTextView(parent))
{
    // The bridge is made a child of the view it created, so deleting the view deletes the bridge;
    // `parent` goes to the view instead.
    setParent(m_textView);
    m_textView->setTypingAttributes(bodyTypingAttributes());
    // Misspelt words and doubtful sentences are underlined; nothing is corrected or replaced as
    // the user types (no spelling correction, no smart quotes or dashes).
    m_textView->setContinuousSpellCheckingEnabled(true);
    m_textView->setGrammarCheckingEnabled(true);
    // Each view callback is forwarded to the bridge's member of the same name, which is checked
    // only when it fires, so the owner may assign it after construction.
    m_textView->onSelectionChanged = [this](bool hasSelection, std::optional<QRect> rect) {
        if (onSelectionChanged)
            onSelectionChanged(hasSelection, rect);
    };
    m_textView->onMoreIconClicked = [this](QRect rect) {
        if (onMoreIconClicked)
            onMoreIconClicked(rect);
    };
    m_textView->onEscapePressed = [this] {
        if (onEscapePressed)
            onEscapePressed();
    };
    connect(m_textView, &RichNSTextView::textDidChange, this, &EditorBridge::textDidChange);
    connect(m_textView, &RichNSTextView::selectionDidChange, this, &EditorBridge::textViewDidChangeSelection);
    // Every typed character gives the list shortcut a chance to turn the paragraph's prefix into a
    // marker.
    connect(m_textView, &RichNSTextView::textTyped, this, &EditorBridge::applyListShortcut);
    loadContent();
}

void EditorBridge::loadContent()
{
    // A binding without a getter loads as an empty page.
    const QByteArray bytes = m_content.get ? m_content.get() : QByteArray();
    // Recorded before parsing, even for bytes that turn out unreadable, so update() does not try
    // the same bytes again on every refresh.
    m_knownContent = bytes;
    if (bytes.isEmpty()) {
        m_textView->loadText({});
        return;
    }
    // The same reading as the page's context text, so the two never disagree about a page.
    PageContent::Reading reading = PageContent::read(bytes);
    switch (reading.form) {
    case PageContent::Form::unreadable:
        return; // the view stays as it was and the bytes are left alone
    case PageContent::Form::plainText:
        // Plain text carries the body font and colour throughout, with no paragraph style and no
        // list restyling.
        m_textView->loadText(AttributedText(reading.text.text(), markerAttributes()));
        return;
    // Any other form brings its own attributes, which are restyled before they are shown.
    default:
        applyListParagraphStyles(reading.text);
        m_textView->loadText(reading.text);
        return;
    }
}

void EditorBridge::applyListParagraphStyles(AttributedText& text)
{
    // Empty text is left as it is.
    if (text.isEmpty())
        return;
    static const QRegularExpression numbered(QStringLiteral("^\\d+\\.\\t"));
    const QString& characters = text.text();
    const QList<AttributeRun>& runs = text.runs();
    // One walk over paragraphs and runs together: pages have thousands of both. Pieces made from
    // the same set in the same way share their new set.
    enum Piece { styled = 1, list = 2, heading = 4, marker = 8 };
    // Keyed by the run's attribute identity and the piece kind, so runs that shared one attribute
    // set still share one new set.
    QHash<std::pair<const void*, int>, SharedAttributes> sets;
    ParagraphStyle listHeadingStyle = listParagraphStyle();
    ParagraphStyle bodyHeadingStyle = bodyParagraphStyle();
    // A maximum line height of body size would clip a heading's lines.
    listHeadingStyle.maximumLineHeight.reset();
    bodyHeadingStyle.maximumLineHeight.reset();
    // Ordered so that the list and heading bits shifted right by one pick the style: 0 body, 1
    // list, 2 body heading, 3 list heading.
    const ParagraphStyle styles[] = { bodyParagraphStyle(), listParagraphStyle(), bodyHeadingStyle, listHeadingStyle };
    AttributedText result;
    // run and runStart only move forward and carry over from paragraph to paragraph, so the walk
    // stays linear over the whole text.
    qsizetype run = 0;
    qsizetype runStart = 0;
    for (const TextRange& paragraph : text.paragraphRanges()) {
        qsizetype length = paragraph.length;
        // Trailing line and paragraph separators are trimmed so the marker and heading tests see
        // only the line itself; "•\tA\n" goes from length 4 to 3.
        while (length > 0) {
            const QChar last = characters[paragraph.location + length - 1];
            if (last != u'\n' && last != u'\r' && last != QChar::LineSeparator && last != QChar::ParagraphSeparator)
                break;
            --length;
        }
        const QStringView line = QStringView(characters).mid(paragraph.location, length);
        const bool box = line.startsWith(u"☐\t") || line.startsWith(u"☑\t");
        const bool bullet = line.startsWith(u"•\t");
        const bool number = numbered.match(line).hasMatch();
        const bool isList = box || bullet || number;
        qsizetype markerEnd = paragraph.location;
        // A box or bullet marker is two characters. A numbered marker runs through the first tab,
        // capped at the trimmed length: "12.\tX" has its tab at 3, so the marker length is 4.
        if (isList && length >= 2) {
            qsizetype markerLength = 2;
            if (number) {
                const qsizetype tab = line.indexOf(u'\t');
                markerLength = tab < 0 ? 2 : std::min(tab + 1, length);
            }
            markerEnd = paragraph.location + markerLength;
        }

        // Runs may reach back before this paragraph; skip to the first that overlaps it.
        while (run < runs.size() && runStart + runs[run].length <= paragraph.location) {
            runStart += runs[run].length;
            ++run;
        }
        bool isHeading = false;
        // Any run overlapping the trimmed line with a font more than half a point over body size
        // makes it a heading: 17 points counts, 16.4 does not.
        for (qsizetype r = run, at = runStart; r < runs.size() && at < paragraph.location + length; at += runs[r].length, ++r) {
            const auto& font = runs[r].attributes->font;
            if (font && font->pointSize > bodyFontSize + 0.5)
                isHeading = true;
        }
        const int paragraphKind = (isList ? list : 0) | (isHeading ? heading : 0);

        // Characters from styledEnd to the paragraph's end are the trimmed separators; they keep
        // their run's attributes unchanged as kind 0.
        const qsizetype styledEnd = paragraph.location + length;
        qsizetype at = paragraph.location;
        qsizetype r = run;
        qsizetype rStart = runStart;
        // Uses its own run cursor so the outer one stays at the paragraph's first run for the next
        // paragraph.
        while (at < paragraph.end() && r < runs.size()) {
            const qsizetype rEnd = rStart + runs[r].length;
            if (rEnd <= at) {
                rStart = rEnd;
                ++r;
                continue;
            }
            // Pieces end where the run, the marker or the styled part ends.
            qsizetype pieceEnd = std::min(rEnd, paragraph.end());
            if (at < markerEnd)
                pieceEnd = std::min(pieceEnd, markerEnd);
            if (at < styledEnd)
                pieceEnd = std::min(pieceEnd, styledEnd);
            // For "•\tText\n" with one run, the pieces are [0,2) as styled, list and marker, then
            // [2,6) as styled and list, then the newline as 0.
            const int kind = at < styledEnd ? paragraphKind | styled | (at < markerEnd ? marker : 0) : 0;
            auto set = sets.constFind({ runs[r].attributes.identity(), kind });
            if (set == sets.cend()) {
                TextAttributes attributes = runs[r].attributes;
                if (kind & styled)
                    attributes.paragraphStyle = styles[paragraphKind >> 1];
                // Markers take the body font whatever their run had, so the number of a
                // heading-sized item stays body-sized.
                if (kind & marker)
                    attributes.font = bodyFont();
                set = sets.insert({ runs[r].attributes.identity(), kind }, SharedAttributes(std::move(attributes)));
            }
            result.append(characters.mid(at, pieceEnd - at), *set);
            at = pieceEnd;
        }
    }
    // The rebuilt text replaces the input only after the whole walk.
    text = result;
}

void EditorBridge::textDidChange()
{
    if (!m_textView || m_textView->hasMarkedText())
        return; // written when the composition ends
    // Held for the length of the write, so an update() reached while the setter runs returns at
    // once.
    m_isUpdating = true;
    const QByteArray bytes = KeyedArchive::encode(m_textView->attributedText());
    // An empty encoding is neither written nor recorded.
    if (!bytes.isEmpty()) {
        m_knownContent = bytes;
        if (m_content.set)
            m_content.set(bytes);
    }
    m_isUpdating = false;
}

void EditorBridge::update()
{
    // Never reloads while writing, while text is being composed, or while something is selected,
    // so a reload cannot replace text under the user's selection or composition.
    if (!m_textView || m_isUpdating || m_textView->hasMarkedText() || m_textView->selectedRange().length > 0)
        return;
    const QByteArray bytes = m_content.get ? m_content.get() : QByteArray();
    // Bytes this bridge already loaded or wrote need no reload.
    if (bytes == m_knownContent)
        return;
    // Changed elsewhere, unless it is exactly what the view holds.
    if (bytes == KeyedArchive::encode(m_textView->attributedText())) {
        // The view already shows these bytes, so only the record is updated and no reload happens.
        m_knownContent = bytes;
        return;
    }
    loadContent();
}

void EditorBridge::textViewDidChangeSelection()
{
    if (!m_textView)
        return;
    updateSelectionState();
    // The state is rebuilt first. The rectangle is only asked for when something is selected, and
    // the report goes through the view's callback, which the constructor forwards to the bridge's
    // onSelectionChanged.
    const bool hasSelection = m_textView->selectedRange().length > 0;
    const std::optional<QRect> rect = hasSelection ? m_textView->selectionRectInWindow() : std::nullopt;
    if (m_textView->onSelectionChanged)
        m_textView->onSelectionChanged(hasSelection, rect);
}

void EditorBridge::updateSelectionState()
{
    const RichNSTextView::Selection selection = m_textView->selectedRange();
    const qsizetype total = m_textView->textLength();
    TextSelectionState state;
    // With a selection, formatting comes from the attributes at its first character; with only a
    // caret, it comes from the typing attributes.
    if (selection.length > 0) {
        // A selection starting at or past the end of the text reports a default state with no list
        // flags.
        if (selection.location >= total) {
            m_selectionState = TextSelectionState();
            emit selectionStateChanged(m_selectionState);
            return;
        }
        state = makeSelectionState(m_textView->attributesAt(selection.location));
    } else {
        state = makeSelectionState(m_textView->typingAttributes());
    }
    // The list flags are taken from the paragraph holding the selection start.
    if (total > 0) {
        const TextRange paragraph = DocumentMapping::paragraphRange(m_textView->pageDocument(), selection.location);
        if (paragraph.length > 0) {
            // Only the first four characters are looked at, as the toolbar always has.
            const QString start = m_textView->attributedText({ paragraph.location, std::min<qsizetype>(4, paragraph.length) }).text();
            // With four characters, "12.\t" is seen, but "100.\t" shows only "100." and is not
            // flagged as numbered.
            static const QRegularExpression numbered(QStringLiteral("^\\d+\\.\\t"));
            state.hasBulletList = start.startsWith(u"•\t");
            state.hasNumberedList = numbered.match(start).hasMatch();
            state.hasCheckbox = start.startsWith(u"☐\t") || start.startsWith(u"☑\t");
        }
    }
    m_selectionState = state;
    emit selectionStateChanged(m_selectionState);
}

TextSelectionState EditorBridge::makeSelectionState(const TextAttributes& attributes)
{
    // Anything the attributes leave unset keeps the state's default; any non-zero underline or
    // strikethrough style counts as on.
    TextSelectionState state;
    if (attributes.font) {
        state.fontSize = attributes.font->pointSize;
        state.isBold = attributes.font->bold;
        state.isItalic = attributes.font->italic;
    }
    if (attributes.underlineStyle)
        state.isUnderline = *attributes.underlineStyle != 0;
    if (attributes.strikethroughStyle)
        state.isStrikethrough = *attributes.strikethroughStyle != 0;
    if (attributes.foregroundColor)
        state.textColor = *attributes.foregroundColor;
    if (attributes.link)
        state.linkURL = attributes.link->address;
    return state;
}

bool EditorBridge::applyListShortcut()
{
    if (!m_textView)
        return false;
    const RichNSTextView::Selection selection = m_textView->selectedRange();
    const qsizetype caret = selection.location;
    // Needs a bare caret, at least two characters into the text.
    if (caret < 2 || selection.length > 0)
        return false;
    const TextRange paragraph = DocumentMapping::paragraphRange(m_textView->pageDocument(), caret);
    const qsizetype typed = caret - paragraph.location;
    // The text between the paragraph start and the caret must be 2 to 6 characters long: "- " is
    // 2, "1. " is 3, and "1234. " is 6.
    if (typed < 2 || typed > 6)
        return false;
    const QString prefix = m_textView->attributedText({ paragraph.location, typed }).text();
    static const QRegularExpression oneDigit(QStringLiteral("^\\d\\. $"));
    static const QRegularExpression digits(QStringLiteral("^\\d+\\. $"));
    ListKind kind = ListKind::none;
    // A bullet needs exactly "- ". A numbered item needs one digit in three characters, or digits
    // filling four to six characters, each followed by ". ".
    if (typed == 2 && prefix == u"- ")
        kind = ListKind::bullet;
    else if ((typed == 3 && oneDigit.match(prefix).hasMatch()) || (typed >= 4 && digits.match(prefix).hasMatch()))
        kind = ListKind::numbered;
    if (kind == ListKind::none)
        return false;
    // The typed prefix goes and the marker comes in one undo step, after the typing's own step:
    // undoing it leaves the prefix as typed.
    QTextCursor cursor = m_textView->beginUndoStep();
    DocumentMapping::remove(cursor, { paragraph.location, typed });
    // The caret goes to where the prefix began, still inside the paragraph, before the list is
    // toggled there.
    m_textView->setSelectedRange(paragraph.location);
    m_textView->toggleList(kind);
    // Ending the edit block closes the single undo step opened above.
    cursor.endEditBlock();
    return true;
}
