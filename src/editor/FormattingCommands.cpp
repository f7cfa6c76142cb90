// The formatting, heading, list and checkbox commands of the page's text view. Each is one undo
// step and ends by telling the selection's observers to look again.

#include "editor/RichNSTextView.h"

#include <QFontDatabase>
#include <QTextBlock>

using namespace EditorConstants;

namespace {

TextAttributes listMarkerAttributes()
{
    TextAttributes attributes = markerAttributes();
    attributes.paragraphStyle = listParagraphStyle();
    return attributes;
}

std::optional<int>& styleOf(TextAttributes& attributes, RichNSTextView::AttributeKey key)
{
    return key == RichNSTextView::AttributeKey::underline ? attributes.underlineStyle : attributes.strikethroughStyle;
}

// Larger text than the body: a paragraph that holds some gets no maximum line height.
bool isHeadingSize(double pointSize) { return pointSize > bodyFontSize + 0.5; }

} // namespace

// Returns a bold font at the given point size. The family is set only if the font database has the
// first family with a Bold style, or else has the second, separately named bold family; otherwise
// the family is left as TextFont holds it by default.
TextFont RichNSTextView::headingFont(double pointSize)
{
    TextFont font;
    font.pointSize = pointSize;
    font.bold = true;
    const QStringList families = QFontDatabase::families();
    if (families.contains(QStringLiteral("Lexend")) && QFontDatabase::styles(QStringLiteral("Lexend")).contains(QStringLiteral("Bold")))
        font.family = QStringLiteral("Lexend");
    else if (families.contains(QStringLiteral("Lexend Bold")))
        font.family = QStringLiteral("Lexend Bold");
    return font;
}

// Runs the transform on a copy of the range's attributed text and writes back only its attributes,
// as one undo step. If the transform changed the characters, nothing is applied, because only
// attributes are copied back. An empty or negative range does nothing. Character attributes are
// written first, then paragraph formats block by block.
void RichNSTextView::applyAttributeChange(TextRange range, const std::function<void(AttributedText&)>& transform)
{
    if (range.length <= 0)
        return;
    AttributedText copy = attributedText(range);
    const QString characters = copy.text();
    transform(copy);
    if (copy.text() != characters)
        return;
    ChangeScope scope(this);
    QTextCursor cursor = beginUndoStep();
    DocumentMapping::applyCharacterAttributes(cursor, range.location, copy);
    // A paragraph's style is that of its first character.
    for (QTextBlock block = m_document->findBlock(int(range.location)); block.isValid() && block.position() < range.end();
         block = block.next()) {
        // findBlock returns the block that holds the range's start. When the range begins
        // mid-paragraph, that block starts before the range and its first character is not in the
        // copy, so it is skipped. Example: a range from 10 inside a block at 5.
        if (block.position() < range.location)
            continue;
        // Converts a document position to an offset in the copy. Example: a block at 30 in a range
        // from 25 reads the copy's character 5.
        const auto style = copy.attributesAt(block.position() - range.location).paragraphStyle;
        // Only blocks whose format differs are rewritten, so paragraphs that keep their style add
        // nothing to the undo step.
        if (style != DocumentMapping::paragraphStyle(block.blockFormat())) {
            cursor.setPosition(block.position());
            cursor.setBlockFormat(DocumentMapping::blockFormat(style));
        }
    }
    // Closing the edit block here makes the character and block changes undo together.
    cursor.endEditBlock();
}

void RichNSTextView::setAttributeWithUndo(TextRange range, const std::function<void(TextAttributes&)>& set)
{
    // The setter is applied over the whole copy, so it reaches every run of the range.
    applyAttributeChange(range, [&set](AttributedText& text) { text.editAttributes({ 0, text.length() }, set); });
}

// Flips bold when the flag is true, otherwise italic. Runs without a font are left as they are.
// With only a caret, the typing attributes are flipped instead, so only text typed next gets the
// change. Nothing changes if the typing attributes have no font.
void RichNSTextView::toggleTrait(bool bold)
{
    auto flip = [bold](TextAttributes& attributes) {
        if (!attributes.font)
            return;
        if (bold)
            attributes.font->bold = !attributes.font->bold;
        else
            attributes.font->italic = !attributes.font->italic;
    };
    const Selection selection = selectedRange();
    if (selection.length > 0) {
        // Run by run, so in a partly bold selection the bold and the regular parts swap.
        setAttributeWithUndo({ selection.location, selection.length }, flip);
    } else {
        TextAttributes typing = typingAttributes();
        if (!typing.font)
            return;
        flip(typing);
        setTypingAttributes(typing);
    }
    // Observers are told even when only the typing attributes changed, so the controls show the
    // new trait at the caret.
    postSelectionChanged();
}

void RichNSTextView::toggleBold() { toggleTrait(true); }

void RichNSTextView::toggleItalic() { toggleTrait(false); }

// A style counts as on when it is set and non-zero, and then offValue is chosen; otherwise onValue
// is. Example: the first selected character has underline 1, so every selected character gets
// offValue, even if later runs had no underline. A key other than underline acts on strikethrough.
void RichNSTextView::toggleAttribute(AttributeKey key, int onValue, int offValue)
{
    const Selection selection = selectedRange();
    // Takes the attributes by value, because styleOf needs a non-const reference and may bind it
    // to this copy.
    auto choose = [&](TextAttributes attributes) {
        const std::optional<int>& current = styleOf(attributes, key);
        return current && *current != 0 ? offValue : onValue;
    };
    if (selection.length > 0) {
        // The first character decides for the whole selection.
        const int value = choose(attributesAt(selection.location));
        setAttributeWithUndo({ selection.location, selection.length },
            [key, value](TextAttributes& attributes) { styleOf(attributes, key) = value; });
    } else {
        // With only a caret, the toggle reads and writes the typing attributes, so no undo step is
        // made.
        TextAttributes typing = typingAttributes();
        styleOf(typing, key) = choose(typing);
        setTypingAttributes(typing);
    }
    postSelectionChanged();
}

void RichNSTextView::applyTextColor(const QColor& color)
{
    const Selection selection = selectedRange();
    if (selection.length > 0) {
        setAttributeWithUndo({ selection.location, selection.length },
            [&color](TextAttributes& attributes) { attributes.foregroundColor = color; });
    } else {
        TextAttributes typing = typingAttributes();
        typing.foregroundColor = color;
        setTypingAttributes(typing);
    }
    postSelectionChanged();
}

// Levels 1, 2 and 3 map to 28, 22 and 18 points, and any other level maps to the body size. The
// current font comes from the typing attributes, or else from the first character of the
// paragraphs. If that font is within 1 point of the target, the heading is switched off and the
// body font is used. Example: level 2 with a current size of 22.4 gives a difference of 0.4, so
// the text returns to the body font.
void RichNSTextView::toggleHeading(int level)
{
    const Selection selection = selectedRange();
    // The selection is widened to whole paragraphs, so a caret alone still turns its entire line
    // into a heading.
    const TextRange paragraphs = DocumentMapping::paragraphsRange(m_document, { selection.location, selection.length });
    const double target = level == 1 ? 28 : level == 2 ? 22 : level == 3 ? 18 : bodyFontSize;

    TextAttributes typing = typingAttributes();
    std::optional<TextFont> current = typing.font;
    if (!current && paragraphs.length > 0)
        current = attributesAt(paragraphs.location).font;
    const bool off = current && std::abs(current->pointSize - target) < 1;
    const TextFont font = off ? bodyFont() : headingFont(target);

    typing.font = font;
    // The typing attributes are set before the paragraphs are edited, so the caret takes the new
    // font even when there are no paragraphs to change.
    setTypingAttributes(typing);
    if (paragraphs.length > 0) {
        setAttributeWithUndo(paragraphs, [&font](TextAttributes& attributes) {
            attributes.font = font;
            // A maximum line height of body size would clip a heading's lines.
            if (!attributes.paragraphStyle)
                return;
            // Heading sizes are more than half a point above the body size, and they clear the
            // maximum line height. Returning to the body size restores the maximum from the
            // minimum, but only when no maximum is set.
            if (isHeadingSize(font.pointSize))
                attributes.paragraphStyle->maximumLineHeight.reset();
            else if (!attributes.paragraphStyle->maximumLineHeight && attributes.paragraphStyle->minimumLineHeight)
                attributes.paragraphStyle->maximumLineHeight = attributes.paragraphStyle->minimumLineHeight;
        });
    }
    postSelectionChanged();
}

// A kind of none is ignored. An empty line gets a marker, and the caret is placed after it.
// Otherwise each paragraph is toggled on its own. A paragraph that already has this kind loses its
// marker and returns to the body style. A paragraph with another list kind has its marker
// replaced. A paragraph with no marker gains one.
void RichNSTextView::toggleList(ListKind kind)
{
    if (kind == ListKind::none)
        return;
    const Selection selection = selectedRange();
    const TextRange paragraphs = DocumentMapping::paragraphsRange(m_document, { selection.location, selection.length });

    // A block length of 1 is only the block's terminator, which QTextBlock counts in its length,
    // so the line is empty.
    if (paragraphs.length == 0
        || (paragraphs.length == 1 && m_document->findBlock(int(paragraphs.location)).length() == 1)) {
        // An empty line: the marker goes in and the caret after it.
        const QString marker = listMarkerText(kind);
        {
            ChangeScope scope(this);
            QTextCursor cursor = beginUndoStep();
            cursor.setPosition(int(selection.location));
            DocumentMapping::insert(cursor, AttributedText(marker, listMarkerAttributes()));
            DocumentMapping::setParagraphStyle(cursor, { selection.location, marker.size() }, listParagraphStyle());
            cursor.endEditBlock();
        }
        // The caret moves only after the edit scope has closed, and it lands just past the
        // inserted marker.
        setSelectedRange(selection.location + marker.size());
        postSelectionChanged();
        return;
    }

    QList<TextRange> items;
    // A zero-length paragraph ends the loop, because otherwise `at` would never advance.
    for (qsizetype at = paragraphs.location; at < paragraphs.end();) {
        const TextRange paragraph = DocumentMapping::paragraphRange(m_document, at);
        if (paragraph.length == 0)
            break;
        items.append(paragraph);
        at = paragraph.end();
    }

    {
        ChangeScope scope(this);
        QTextCursor cursor = beginUndoStep();
        // When an item starts with the checked box and has text after the marker, strikethrough is
        // cleared from that text before the marker is removed. This keeps text that was struck for
        // a done item from staying struck once the item is no longer on a checklist.
        auto removeMarker = [&](TextRange item, ListMarkerInfo marker, const QString& text) {
            const qsizetype rest = item.length - marker.length;
            if (text.startsWith(u'☑') && rest > 0) {
                const qsizetype from = item.location + marker.length;
                AttributedText part = attributedText({ from, rest });
                part.editAttributes({ 0, part.length() }, [](TextAttributes& attributes) { attributes.strikethroughStyle.reset(); });
                DocumentMapping::applyCharacterAttributes(cursor, from, part);
            }
            DocumentMapping::remove(cursor, { item.location, marker.length });
        };
        // From the last paragraph to the first, so each edit leaves the earlier ranges as they were.
        for (qsizetype k = items.size(); k >= 1; --k) {
            const TextRange item = items[k - 1];
            const QString text = m_document->findBlock(int(item.location)).text();
            // At most the first six characters, and never more than the item's length, are given
            // to listMarkerInfo.
            const ListMarkerInfo marker = listMarkerInfo(QStringView(text).left(std::min<qsizetype>(item.length, 6)));
            if (marker.kind == kind) {
                removeMarker(item, marker, text);
                if (item.length - marker.length > 0)
                    DocumentMapping::setParagraphStyle(cursor, { item.location, item.length - marker.length }, bodyParagraphStyle());
                continue;
            }
            // Records how many characters were removed, so the new item length can be worked out.
            // Example: an item of length 10 with a marker of 2 and a new marker of 3 gives a
            // length of 11.
            qsizetype removed = 0;
            if (marker.isList()) {
                removeMarker(item, marker, text);
                removed = marker.length;
            }
            // k counts from 1 at the first selected paragraph, so numbered lists start at 1 from
            // the top of the selection, even though the loop runs backwards.
            const QString markerText = listMarkerText(kind, k);
            cursor.setPosition(int(item.location));
            DocumentMapping::insert(cursor, AttributedText(markerText, listMarkerAttributes()));
            const qsizetype itemLength = item.length - removed + markerText.size();
            if (itemLength >= 1)
                DocumentMapping::setParagraphStyle(cursor, { item.location, itemLength }, listParagraphStyle());
        }
        cursor.endEditBlock();
    }
    postSelectionChanged();
}

// Paragraphs shorter than 2 characters are ignored. An unchecked box becomes checked, and the text
// from the third character onward is struck through. A checked box becomes unchecked, and that
// strikethrough is cleared. A paragraph that starts with neither box still gets the list style and
// the body font on its first two characters.
void RichNSTextView::toggleCheckbox(qsizetype characterIndex)
{
    const TextRange paragraph = DocumentMapping::paragraphRange(m_document, characterIndex);
    if (paragraph.length < 2)
        return;
    const QTextBlock block = m_document->findBlock(int(paragraph.location));
    const QString text = block.text();
    // When a next block exists, the paragraph's range is taken to end with its line break.
    const bool hasBreak = block.next().isValid();
    {
        ChangeScope scope(this);
        QTextCursor cursor = beginUndoStep();
        auto setStrikethrough = [&](TextRange range, std::optional<int> value) {
            if (range.length <= 0)
                return;
            AttributedText part = attributedText(range);
            part.editAttributes({ 0, part.length() }, [value](TextAttributes& attributes) { attributes.strikethroughStyle = value; });
            DocumentMapping::applyCharacterAttributes(cursor, range.location, part);
        };
        auto replaceBox = [&](const QString& box) {
            cursor.setPosition(int(paragraph.location));
            // Selects the box character so that the insert replaces it.
            cursor.setPosition(int(paragraph.location + 1), QTextCursor::KeepAnchor);
            DocumentMapping::insert(cursor, AttributedText(box, listMarkerAttributes()));
        };
        if (text.startsWith(u'☐')) {
            replaceBox(QStringLiteral("☑"));
            if (paragraph.length > 2) {
                // The item's text is struck through, its line break is not.
                const qsizetype end = paragraph.end() - (hasBreak ? 1 : 0);
                // Example: a paragraph at 100 of length 8 followed by a break gives an end of 107,
                // so the text from 102 with length 5 is struck through.
                setStrikethrough({ paragraph.location + 2, end - paragraph.location - 2 }, 1);
            }
        } else if (text.startsWith(u'☑')) {
            replaceBox(QStringLiteral("☐"));
            // Unchecking clears strikethrough over the full remaining length, including the line
            // break.
            if (paragraph.length > 2)
                setStrikethrough({ paragraph.location + 2, paragraph.length - 2 }, std::nullopt);
        }
        DocumentMapping::setParagraphStyle(cursor, paragraph, listParagraphStyle());
        // The box and the character after it are set to the body font, so a heading size in the
        // item does not enlarge the marker.
        AttributedText box = attributedText({ paragraph.location, 2 });
        box.editAttributes({ 0, 2 }, [](TextAttributes& attributes) { attributes.font = bodyFont(); });
        DocumentMapping::applyCharacterAttributes(cursor, paragraph.location, box);
        cursor.endEditBlock();
    }
    postSelectionChanged();
}
