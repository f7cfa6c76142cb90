#include "terminal/composer/MessageInputField.h"

#include "app/Color.h"
#include "app/SlimScrollBar.h"
#include "platform/dictation/DictationController.h"
#include "terminal/composer/ComposerStyle.h"
#include "terminal/composer/MessageTextView.h"

#include <QAbstractTextDocumentLayout>
#include <QResizeEvent>
#include <QTextFrame>

#include <algorithm>
#include <cmath>

MessageInputField::MessageInputField(Dictation& dictation, DictationController* dictationController, QWidget* parent)
    : QWidget(parent)
{
    // The text view always fills the field (see resizeEvent).
    m_textView = new MessageTextView(dictation, this);

    // The view scrolls vertically only, with its scroller shown only when needed, and draws no
    // frame or background of its own.
    m_textView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_textView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_textView->setFrameShape(QFrame::NoFrame);
    // A slim scroller in the style of an overlay one, rather than the platform's arrows and trough.
    SlimScrollBar::install(m_textView, SlimScrollBar::fieldLook());
    m_textView->viewport()->setAutoFillBackground(false);
    m_textView->setLineWrapMode(QTextEdit::WidgetWidth);

    // Plain text in one font and colour; styled text pasted in arrives as plain text.
    m_textView->setAcceptRichText(false);
    m_textView->setUndoRedoEnabled(true);
    const QColor textColor(235, 236, 240);
    QPalette palette = m_textView->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, textColor);
    m_textView->setPalette(palette);
    const QFont font = ComposerStyle::textFont(14);
    m_textView->setFont(font);
    m_textView->document()->setDefaultFont(font);
    QTextCharFormat typing;
    typing.setFont(font);
    typing.setForeground(textColor);
    m_textView->setCurrentCharFormat(typing);
    applyInsets();

    m_textView->onSend = [this] {
        if (onSend)
            onSend();
    };
    m_textView->onDictationStateChanged = [this](bool dictating) {
        if (onDictationStateChanged)
            onDictationStateChanged(dictating);
    };
    connect(m_textView, &QTextEdit::textChanged, this, &MessageInputField::textDidChange);

    if (dictationController)
        dictationController->setTextView(m_textView);
}

void MessageInputField::applyInsets()
{
    // No inset at the sides, 4 above and below the text, scrolling with it.
    QTextDocument* document = m_textView->document();
    document->setDocumentMargin(0);
    QTextFrameFormat frame = document->rootFrame()->frameFormat();
    frame.setLeftMargin(0);
    frame.setRightMargin(0);
    frame.setTopMargin(kVerticalInset);
    frame.setBottomMargin(kVerticalInset);
    document->rootFrame()->setFrameFormat(frame);
}

void MessageInputField::setText(const QString& text)
{
    if (m_isUpdating)
        return;
    // Emptying an empty field changes nothing (sending does it); otherwise compare in full.
    if (text.isEmpty() ? m_textView->document()->isEmpty() : m_textView->messageText() == text)
        return;
    m_textView->setMessageText(text);
    applyInsets(); // replacing the text may reset the document's root frame
    // A new text is laid out whole once; typing lays out only what changed.
    m_textView->document()->setTextWidth(m_textView->viewport()->width());
    updateHeight();
}

QString MessageInputField::text() const
{
    return m_textView->messageText();
}

bool MessageInputField::isBlank() const
{
    return m_textView->isBlank();
}

void MessageInputField::textDidChange()
{
    m_isUpdating = true;
    if (onTextChanged)
        onTextChanged();
    m_isUpdating = false;
    updateHeight();
}

void MessageInputField::updateHeight()
{
    QTextDocument* document = m_textView->document();
    // Lay the text out at the width it is shown in; the root frame's margins hold the insets.
    // Only a new width needs it: setting the width lays out the whole text again.
    const int width = m_textView->viewport()->width();
    if (document->textWidth() != width)
        document->setTextWidth(width);
    const qreal used = document->documentLayout()->documentSize().height();
    const int height = std::clamp(static_cast<int>(std::ceil(used)), kMinimumHeight, kMaximumHeight);
    if (onHeightChange)
        onHeightChange(height);
}

void MessageInputField::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_textView->setGeometry(rect());
    // A new width rewraps the text. Measured on the next turn: changing our own height from inside
    // a resize can be lost while the window is being shown.
    if (event->oldSize().width() != width())
        QMetaObject::invokeMethod(this, &MessageInputField::updateHeight, Qt::QueuedConnection);
}
