#pragma once

#include "platform/dictation/DictationTextView.h"

#include <QTextEdit>

#include <functional>

// The composer's text view: plain text only; Return sends instead of breaking the line.
class MessageTextView final : public QTextEdit, public DictationTextView {
    Q_OBJECT
public:
    MessageTextView(Dictation& dictation, QWidget* parent = nullptr);

    std::function<void()> onSend;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
