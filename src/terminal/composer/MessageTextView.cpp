#include "terminal/composer/MessageTextView.h"

#include <QKeyEvent>

MessageTextView::MessageTextView(Dictation& dictation, QWidget* parent)
    : QTextEdit(parent)
    , DictationTextView(this, dictation)
{
}

void MessageTextView::keyPressEvent(QKeyEvent* event)
{
    // Only the main Return key sends, whatever else is held except Shift; the keypad's Enter is an
    // ordinary key and breaks the line.
    if (event->key() == Qt::Key_Return) {
        if (!(event->modifiers() & Qt::ShiftModifier)) {
            if (onSend)
                onSend();
            event->accept();
            return;
        }
        // Shift-Return: a plain line break (the base class would insert a line separator).
        textCursor().insertText(QStringLiteral("\n"));
        ensureCursorVisible();
        event->accept();
        return;
    }
    QTextEdit::keyPressEvent(event);
}
