#pragma once

#include <QWidget>

#include <functional>
#include <memory>

class AppState;
class Dictation;
class DictationController;
class MessageInputField;
class MicrophoneButton;
class SendButton;
class TerminalState;

// The strip under a project's terminal: a growing plain-text field, a microphone button and a send
// button. A message is typed into the project's shell and submitted with a carriage return.
class TerminalMessageEditor final : public QWidget {
    Q_OBJECT
public:
    // `onClear` runs when the message "/clear" is sent. `dictation` null: the application's engine.
    TerminalMessageEditor(AppState& appState, std::shared_ptr<TerminalState> terminalState,
                          std::function<void()> onClear, QWidget* parent = nullptr,
                          Dictation* dictation = nullptr);
    ~TerminalMessageEditor() override;

    // The message being written, as it stands in the field.
    QString messageText() const;
    int textFieldHeight() const { return m_textFieldHeight; }
    bool isDictating() const { return m_isDictating; }

    void sendMessage();
    void toggleDictation();

    MessageInputField* inputField() const { return m_inputField; }
    MicrophoneButton* microphoneButton() const { return m_microphoneButton; }
    SendButton* sendButton() const { return m_sendButton; }
    DictationController* dictationController() const { return m_dictationController; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void setTextFieldHeight(int height);
    void setDictating(bool dictating);
    void refreshSendButton();

    AppState& m_appState;
    std::shared_ptr<TerminalState> m_terminalState;
    std::function<void()> m_onClear;
    int m_textFieldHeight = 22;
    bool m_isDictating = false;
    DictationController* m_dictationController = nullptr;

    MessageInputField* m_inputField = nullptr;
    QWidget* m_fieldBackground = nullptr;
    MicrophoneButton* m_microphoneButton = nullptr;
    SendButton* m_sendButton = nullptr;
};
