#include "terminal/composer/MessageTextView.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>

#include <algorithm>
#include <array>

namespace {

// How the line break that ends a block was written, kept as the block's user state (when two
// blocks are joined the document keeps the second one's state, which is then the right one). A
// block the document made itself has state -1, and its break counts as a line feed. The last kind
// is no break at all: a long line is held in pieces (see insertMessageText).
constexpr std::array<QStringView, 5> kLineBreaks = {u"\n", u"\r\n", u"\r", u"\u2029", u""};
constexpr int kLineGoesOn = int(kLineBreaks.size()) - 1;

// Qt lays a block out whole on every change and on every repaint of it, the caret's blink
// included, so a line of a megabyte in one block costs a second a keystroke. Longer lines are held
// in pieces of about this many characters.
constexpr qsizetype kPieceLength = 500;

QStringView lineBreakOf(const QTextBlock& block)
{
    const int state = block.userState();
    return state >= 0 && state < int(kLineBreaks.size()) ? kLineBreaks[state] : kLineBreaks[0];
}

bool lineGoesOn(const QTextBlock& block) { return block.isValid() && block.userState() == kLineGoesOn; }

// The length of the line break at `at` in `text` (a CR LF pair is one), 0 when there is none; its
// kind goes to `kind`.
qsizetype lineBreakAt(const QString& text, qsizetype at, int& kind)
{
    for (int i = 1; i < kLineGoesOn; ++i) { // CR LF before CR
        if (QStringView(text).mid(at).startsWith(kLineBreaks[i])) {
            kind = i;
            return kLineBreaks[i].size();
        }
    }
    if (text.at(at) == QLatin1Char('\n')) {
        kind = 0;
        return 1;
    }
    return 0;
}

// Where a piece of `line` starting at `from` ends: after the last space of the piece, as a wrap
// would end it, else at its full length but never inside a surrogate pair.
qsizetype pieceEnd(QStringView line, qsizetype from)
{
    const qsizetype limit = from + kPieceLength;
    if (limit >= line.size())
        return line.size();
    const qsizetype space = line.lastIndexOf(u' ', limit - 1);
    if (space >= from + kPieceLength / 2)
        return space + 1;
    return line[limit].isLowSurrogate() ? limit - 1 : limit;
}

// Inserts a line without breaks at `cursor`, in pieces.
void insertLine(QTextCursor& cursor, QStringView line)
{
    for (qsizetype from = 0;;) {
        const qsizetype end = pieceEnd(line, from);
        cursor.insertText(line.mid(from, end - from).toString());
        if (end == line.size())
            return;
        const int state = cursor.block().userState();
        cursor.insertBlock();
        cursor.block().previous().setUserState(kLineGoesOn);
        cursor.block().setUserState(state);
        from = end;
    }
}

} // namespace

MessageTextView::MessageTextView(Dictation& dictation, QWidget* parent)
    : QTextEdit(parent)
    , DictationTextView(this, dictation)
{
}

QString MessageTextView::messageText() const { return messageText(0, document()->characterCount() - 1); }

QString MessageTextView::messageText(int from, int to) const
{
    QString text;
    text.reserve(to - from);
    for (QTextBlock block = document()->findBlock(from); block.isValid() && block.position() <= to;
         block = block.next()) {
        const int start = std::max(from, block.position());
        const int end = std::min(to, block.position() + block.length() - 1);
        text += QStringView(block.text()).mid(start - block.position(), end - start);
        if (end < to)
            text += lineBreakOf(block);
    }
    return text;
}

void MessageTextView::setMessageText(const QString& text)
{
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.removeSelectedText();
    document()->firstBlock().setUserState(-1);
    insertMessageText(cursor, text);
    cursor.endEditBlock();
}

void MessageTextView::insertMessageText(QTextCursor cursor, const QString& text)
{
    cursor.beginEditBlock();
    qsizetype start = 0;
    for (qsizetype at = 0; at < text.size();) {
        int kind = 0;
        const qsizetype breakLength = lineBreakAt(text, at, kind);
        if (!breakLength) {
            ++at;
            continue;
        }
        insertLine(cursor, QStringView(text).mid(start, at - start));
        // The part before the break now ends with it; the part after keeps the block's old end.
        const int end = cursor.block().userState();
        cursor.insertBlock();
        cursor.block().previous().setUserState(kind);
        cursor.block().setUserState(end);
        at += breakLength;
        start = at;
    }
    insertLine(cursor, QStringView(text).mid(start));
    cursor.endEditBlock();
}

bool MessageTextView::isBlank() const
{
    const QTextDocument* doc = document();
    const int end = doc->characterCount() - 1; // the document's own closing separator
    for (int i = 0; i < end; ++i) {
        if (!doc->characterAt(i).isSpace())
            return false;
    }
    return true;
}

void MessageTextView::keyPressEvent(QKeyEvent* event)
{
    // Only the main Return key sends, whatever else is held except Shift; the keypad's Enter is an
    // ordinary key and breaks the line.
    const bool returnKey = event->key() == Qt::Key_Return;
    if (returnKey && !(event->modifiers() & Qt::ShiftModifier)) {
        if (onSend)
            onSend();
        event->accept();
        return;
    }
    if (returnKey || event->key() == Qt::Key_Enter) {
        // A plain line break (the base class would insert a line separator for Shift-Return).
        insertMessageText(textCursor(), QStringLiteral("\n"));
        ensureCursorVisible();
        event->accept();
        return;
    }
    if (crossesPieceBoundary(event))
        return;
    QTextEdit::keyPressEvent(event);
}

bool MessageTextView::crossesPieceBoundary(QKeyEvent* event)
{
    // Where a long line is cut into pieces, the end of one piece and the start of the next are the
    // same place in the message: Backspace and Delete there remove the character beyond the cut,
    // and the arrows step over the cut as over no character.
    if (event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier))
        return false;
    QTextCursor cursor = textCursor();
    const bool backward = event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Left;
    const bool forward = event->key() == Qt::Key_Delete || event->key() == Qt::Key_Right;
    const bool atCut = (backward && cursor.atBlockStart() && lineGoesOn(cursor.block().previous()))
        || (forward && cursor.atBlockEnd() && lineGoesOn(cursor.block()));
    if (!atCut)
        return false;
    const bool deleting = event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete;
    if (deleting && cursor.hasSelection())
        return false;
    const auto mode = deleting || (event->modifiers() & Qt::ShiftModifier) ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor;
    const auto step = backward ? QTextCursor::PreviousCharacter : QTextCursor::NextCharacter;
    cursor.movePosition(step, mode, 2);
    if (deleting)
        cursor.removeSelectedText();
    setTextCursor(cursor);
    ensureCursorVisible();
    event->accept();
    return true;
}

QMimeData* MessageTextView::createMimeDataFromSelection() const
{
    const QTextCursor cursor = textCursor();
    auto* data = new QMimeData;
    data->setText(messageText(cursor.selectionStart(), cursor.selectionEnd()));
    return data;
}

void MessageTextView::insertFromMimeData(const QMimeData* source)
{
    // Styled text arrives as its plain text, in the field's own font and colour.
    if (!source || !source->hasText() || isReadOnly())
        return;
    insertMessageText(textCursor(), source->text());
    ensureCursorVisible();
}
