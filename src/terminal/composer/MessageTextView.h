#pragma once

#include "platform/dictation/DictationTextView.h"

#include <QTextEdit>

#include <functional>

// The composer's text view: plain text only; Return sends instead of breaking the line.
//
// The message is the text exactly as written: a no-break space, a line or paragraph separator or
// a carriage return stays what it is. The document keeps every line break as a block boundary, so
// each block remembers which break ends it; text that comes in from outside (a paste, a drop,
// setMessageText) is inserted through insertMessageText(), which records them, and which cuts a
// very long line into blocks that end without a break.
class MessageTextView final : public QTextEdit, public DictationTextView {
    Q_OBJECT
public:
    MessageTextView(Dictation& dictation, QWidget* parent = nullptr);

    std::function<void()> onSend;

    // The message as it stands.
    QString messageText() const;
    // The part of the message between two positions of the document.
    QString messageText(int from, int to) const;
    // Replaces the whole message.
    void setMessageText(const QString& text);
    // Inserts at `cursor`, keeping each line break as it is in `text`.
    static void insertMessageText(QTextCursor cursor, const QString& text);
    // True when the message holds nothing but white space and line breaks. Stops at the first
    // character that is neither, so it costs next to nothing while typing a long message.
    bool isBlank() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    QMimeData* createMimeDataFromSelection() const override;

private:
    bool crossesPieceBoundary(QKeyEvent* event);
};
