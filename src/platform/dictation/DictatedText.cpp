/*
 * Commits dictated text through an input-method event, after asking the widget whether it accepts
 * input-method text and is writable. The surrounding text and caret position from that query
 * decide whether a leading space is added.
 */
#include "platform/dictation/DictatedText.h"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>
#include <QWidget>

bool typeDictatedText(QWidget* view, const QString& text)
{
    if (!view || text.isEmpty() || !view->isEnabled() || !view->testAttribute(Qt::WA_InputMethodEnabled))
        return false;

    QInputMethodQueryEvent query(Qt::ImEnabled | Qt::ImSurroundingText | Qt::ImCursorPosition | Qt::ImReadOnly);
    QCoreApplication::sendEvent(view, &query);
    if (!query.value(Qt::ImEnabled).toBool())
        return false;
    const QVariant readOnly = query.value(Qt::ImReadOnly);
    // A widget that does not answer ImReadOnly returns an invalid value and is treated as
    // writable.
    if (readOnly.isValid() && readOnly.toBool())
        return false;

    const QString surrounding = query.value(Qt::ImSurroundingText).toString();
    const int caret = query.value(Qt::ImCursorPosition).toInt();
    QString typed = text;
    // With surrounding "hello" and caret 5, the character before the caret is 'o', so "world" is
    // committed as " world". Caret 0 adds no space.
    if (caret > 0 && caret <= surrounding.size() && !surrounding.at(caret - 1).isSpace())
        typed.prepend(QLatin1Char(' '));

    QInputMethodEvent commit;
    commit.setCommitString(typed);
    QCoreApplication::sendEvent(view, &commit);
    return true;
}
