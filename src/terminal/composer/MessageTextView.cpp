#include "terminal/composer/MessageTextView.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>

#include <array>

namespace {

// How the line break that ends a block was written, kept as the block's user state (when two
// blocks are joined the document keeps the second one's state, which is then the right one). A
// block the document made itself has state -1, and its break counts as a line feed.
constexpr std::array<QStringView, 4> kLineBreaks = {u"\n", u"\r\n", u"\r", u"\u2029"};

QStringView lineBreakOf(const QTextBlock& block)
{
    const int state = block.userState();
    return state >= 0 && state < int(kLineBreaks.size()) ? kLineBreaks[state] : kLineBreaks[0];
}

// The length of the line break at `at` in `text` (a CR LF pair is one), 0 when there is none; its
// kind goes to `kind`.
qsizetype lineBreakAt(const QString& text, qsizetype at, int& kind)
{
    for (int i = 1; i < int(kLineBreaks.size()); ++i) { // CR LF before CR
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

} // namespace

MessageTextView::MessageTextView(Dictation& dictation, QWidget* parent)
    : QTextEdit(parent)
    , DictationTextView(this, dictation)
{
}

QString MessageTextView::messageText() const
{
    const QTextDocument* doc = document();
    QString text;
    text.reserve(doc->characterCount());
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        text += block.text();
        if (block.next().isValid())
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
        cursor.insertText(text.mid(start, at - start));
        // The part before the break now ends with it; the part after keeps the block's old end.
        const int end = cursor.block().userState();
        cursor.insertBlock();
        cursor.block().previous().setUserState(kind);
        cursor.block().setUserState(end);
        at += breakLength;
        start = at;
    }
    cursor.insertText(text.mid(start));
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
    QTextEdit::keyPressEvent(event);
}

void MessageTextView::insertFromMimeData(const QMimeData* source)
{
    // Styled text arrives as its plain text, in the field's own font and colour.
    if (!source || !source->hasText() || isReadOnly())
        return;
    insertMessageText(textCursor(), source->text());
    ensureCursorVisible();
}
