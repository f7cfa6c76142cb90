/*
 * Builds the strip under a terminal: a one-pixel divider over a row that holds the rounded text
 * field and the microphone and send buttons. The constructor wires the input field's callbacks so
 * that text changes refresh the send button, height changes resize the field, and dictation state
 * reaches the microphone button. Sending trims the text, keeps it when the shell has ended, runs
 * the clear callback for "/clear", then hands the message to the terminal state and empties the
 * field.
 */
#include "terminal/composer/TerminalMessageEditor.h"

#include "app/AppState.h"
#include "app/Color.h"
#include "platform/dictation/Dictation.h"
#include "platform/dictation/DictationController.h"
#include "terminal/TerminalState.h"
#include "terminal/composer/ComposerButtons.h"
#include "terminal/composer/ComposerStyle.h"
#include "terminal/composer/MessageInputField.h"
#include "terminal/composer/MessageTextView.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// The rounded field behind the text view.
class FieldBackground final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // Rounds every corner of the whole widget with an 8-pixel radius; antialiasing keeps the
        // curves smooth.
        path.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(path, ComposerStyle::fieldBackground());
    }
};

} // namespace

TerminalMessageEditor::TerminalMessageEditor(AppState& appState, std::shared_ptr<TerminalState> terminalState,
                                             std::function<void()> onClear, QWidget* parent, Dictation* dictation)
    : QWidget(parent)
    , m_appState(appState)
    , m_terminalState(std::move(terminalState))
    , m_onClear(std::move(onClear))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed); // as high as the field needs, no more
    // The same engine goes to both the controller and the input field, so they act on one
    // dictation source.
    Dictation& engine = dictation ? *dictation : Dictation::applicationDictation();
    m_dictationController = new DictationController(engine, this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* divider = new QWidget(this);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette dividerPalette = divider->palette();
    dividerPalette.setColor(QPalette::Window, Palette::appBorder());
    divider->setPalette(dividerPalette);
    column->addWidget(divider);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(12);
    column->addLayout(row);

    m_fieldBackground = new FieldBackground(this);
    auto* fieldPadding = new QVBoxLayout(m_fieldBackground);
    fieldPadding->setContentsMargins(12, 8, 12, 8);
    m_inputField = new MessageInputField(engine, m_dictationController, m_fieldBackground);
    // Starts from the stored height (22) until the field first reports a height of its own through
    // onHeightChange.
    m_inputField->setFixedHeight(m_textFieldHeight);
    fieldPadding->addWidget(m_inputField);
    // Stretch 1 gives the field all the spare width, and bottom alignment keeps the field and
    // buttons on the same baseline as the field grows upward.
    row->addWidget(m_fieldBackground, 1, Qt::AlignBottom);

    auto* buttons = new QWidget(this);
    auto* buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setSpacing(8);
    m_microphoneButton = new MicrophoneButton(buttons);
    m_sendButton = new SendButton(buttons);
    buttonRow->addWidget(m_microphoneButton, 0, Qt::AlignVCenter);
    buttonRow->addWidget(m_sendButton, 0, Qt::AlignVCenter);
    row->addWidget(buttons, 0, Qt::AlignBottom);

    m_inputField->onTextChanged = [this] { refreshSendButton(); };
    m_inputField->onSend = [this] { sendMessage(); };
    m_inputField->onHeightChange = [this](int height) { setTextFieldHeight(height); };
    m_inputField->onDictationStateChanged = [this](bool dictating) { setDictating(dictating); };
    connect(m_microphoneButton, &QAbstractButton::clicked, this, &TerminalMessageEditor::toggleDictation);
    connect(m_sendButton, &QAbstractButton::clicked, this, &TerminalMessageEditor::sendMessage);

    // Sets the button's enabled state from the field's contents before any text change arrives.
    refreshSendButton();
}

TerminalMessageEditor::~TerminalMessageEditor() = default;

QString TerminalMessageEditor::messageText() const
{
    return m_inputField->text();
}

void TerminalMessageEditor::sendMessage()
{
    // Trimming means a message of only white space is never sent.
    const QString message = messageText().trimmed();
    if (message.isEmpty())
        return;
    // Returns before the field is cleared, so the text stays for a later send.
    if (m_terminalState->hasShellEnded()) {
        m_appState.tellUser(m_terminalState->shellEndedTitle(),
            QStringLiteral("Your message was kept. ") + m_terminalState->shellEndedAdvice());
        return;
    }
    // "/clear" runs the callback and is still sent to the shell like any other message; nothing
    // extra runs when onClear is empty.
    if (message == QLatin1String("/clear") && m_onClear)
        m_onClear();
    m_appState.trackUsage();
    m_terminalState->sendWithDelayedReturn(message);
    // After the field is emptied, the send button is refreshed to match the blank field.
    m_inputField->setText(QString());
    refreshSendButton();
}

void TerminalMessageEditor::toggleDictation()
{
    DictationTextView* view = m_dictationController->textView();
    // With no text view attached, the microphone button does nothing.
    if (!view)
        return;
    if (view->isDictating())
        m_dictationController->stopDictation();
    else
        m_dictationController->startDictation();
}

void TerminalMessageEditor::setTextFieldHeight(int height)
{
    // Stored so that textFieldHeight() reports the height the field last asked for.
    m_textFieldHeight = height;
    m_inputField->setFixedHeight(height);
}

void TerminalMessageEditor::setDictating(bool dictating)
{
    m_isDictating = dictating;
    m_microphoneButton->setDictating(dictating);
}

void TerminalMessageEditor::refreshSendButton()
{
    m_sendButton->setEnabled(!m_inputField->isBlank());
    // Repaints the button straight away, since its look follows its enabled state.
    m_sendButton->update();
}

void TerminalMessageEditor::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), ComposerStyle::stripBackground());
}
