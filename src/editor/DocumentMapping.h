#pragma once

#include "platform/AttributedText.h"

#include <QHash>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextDocument>

#include <memory>

class QMimeData;
class QTextCursor;

// The page's QTextDocument. Pictures live in it as image resources under internal names only, with
// their encoded bytes kept beside them so a page is written back as it came; nothing is ever loaded
// from a file or a URL.
class PageDocument : public QTextDocument {
    Q_OBJECT
public:
    explicit PageDocument(QObject* parent = nullptr);
    ~PageDocument() override;

    // Registers a picture and returns its internal resource name. The picture is decoded here, with
    // size limits; bytes that do not decode give a name without an image.
    QString addAttachment(const TextAttachment& attachment);
    const TextAttachment* attachment(const QString& name) const;

    // The whole text, as DocumentMapping::text() reads it. A copy is kept and brought up to date at
    // each change by reading again only the paragraphs the change touched, so that a long page is
    // not read whole at every keystroke. Inside an unfinished edit block it is the text before the
    // block.
    AttributedText text() const;

    // Also forgets the pictures: clearing drops the document's resources.
    void clear() override;

protected:
    QVariant loadResource(int type, const QUrl& name) override;

private:
    struct Copy;
    void contentsChanged(int position, int removed, int added);

    QHash<QString, TextAttachment> m_attachments;
    int m_nextAttachment = 1;
    mutable std::unique_ptr<Copy> m_copy;
};

// The page model (AttributedText) in a QTextDocument and back. Text positions are the same numbers
// in both: every "\n" (or other paragraph break) is one block boundary, and the attributes of that
// break are the character format of the boundary. Each model attribute is kept exactly in the
// formats (custom properties beside what Qt draws), so a page read and written back is unchanged,
// apart from a paragraph style that varied inside one paragraph: a block has one, that of its first
// character.
namespace DocumentMapping {

QTextCharFormat charFormat(const TextAttributes& attributes, PageDocument* document);
// The paragraph style is not in a character format; see paragraphStyle().
TextAttributes attributes(const QTextCharFormat& format, const PageDocument* document);

QTextBlockFormat blockFormat(const std::optional<ParagraphStyle>& style);
std::optional<ParagraphStyle> paragraphStyle(const QTextBlockFormat& format);

// Replaces the whole content. Not undoable: the undo history is cleared.
void setText(PageDocument* document, const AttributedText& text);
AttributedText text(const PageDocument* document);
// The text inside `range` (clamped), read from the paragraphs it touches only.
AttributedText text(const PageDocument* document, TextRange range);
// The part of `text` inside `range` (clamped).
AttributedText slice(const AttributedText& text, TextRange range);

// Inserts `text` at the cursor (replacing its selection) with its attributes and paragraph styles.
void insert(QTextCursor& cursor, const AttributedText& text);
// Gives the characters from `location` on the attributes of `text` (whose characters are already
// there): character formats of each run, paragraph breaks included. Paragraph styles are left alone.
void applyCharacterAttributes(QTextCursor& cursor, qsizetype location, const AttributedText& text);
// Sets the paragraph style of every paragraph that `range` touches.
void setParagraphStyle(QTextCursor& cursor, TextRange range, const std::optional<ParagraphStyle>& style);
// Deletes a range so that the paragraph left behind keeps the style of its (new) first character.
void remove(QTextCursor& cursor, TextRange range);

// `format` without a picture: what text typed next to a picture gets.
QTextCharFormat typingFormat(QTextCharFormat format);

// Length of the text in model characters (the document's closing paragraph mark is not text).
qsizetype length(const QTextDocument* document);
// The paragraph around `index` in model characters, its break included.
TextRange paragraphRange(const QTextDocument* document, qsizetype index);
// The paragraphs that `range` touches (for an empty range, the one holding it), whole.
TextRange paragraphsRange(const QTextDocument* document, TextRange range);

// The selection as other programs get it on the clipboard: plain text and HTML without the page's
// pictures and link cards, which live in the page alone under addresses nothing else can open.
QMimeData* mimeDataForOtherPrograms(const QTextCursor& selection);

} // namespace DocumentMapping
