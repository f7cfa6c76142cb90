#pragma once

#include "terminal/TerminalWrapper.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <memory>

class AppState;
class ClaudeCodeHelpPanel;
class ClipBox;
class PlainButton;
class QPropertyAnimation;
class QVBoxLayout;
class TerminalState;
class WorkspaceAlert;

// The terminal pane of one project: a header with the setup-help and clear buttons, the setup
// help while it is shown, the project's terminal and the message composer. It owns the clear
// action, which restarts the terminal and marks the project's shared pages as context lost.
// Focusing the pane focuses its terminal.
class TerminalView final : public QWidget {
    Q_OBJECT
public:
    using ShellStart = TerminalWrapper::ShellStart;

    TerminalView(AppState& appState, std::shared_ptr<TerminalState> terminalState, QUuid projectID,
                 QWidget* parent = nullptr, ShellStart shellStart = ShellStart::now);
    ~TerminalView() override;

    // Starts the terminal's shell when the pane was made to wait for it; otherwise nothing.
    void startShell();

    const std::shared_ptr<TerminalState>& terminalState() const { return m_terminalState; }
    QUuid projectID() const { return m_projectID; }
    bool showingClearConfirmation() const { return m_showingClearConfirmation; }
    QUuid terminalKey() const { return m_terminalKey; }
    bool showSetupHelp() const { return m_showSetupHelp; }

    // Shows or hides the setup help with the default animation (instantly before the pane is shown).
    void setShowSetupHelp(bool show);
    // Asks "Clear Terminal?"; the answer arrives later (the alert is not modal to the program).
    void requestClear();
    // Marks the shared pages as context lost, then starts a new terminal with a new shell.
    void clearTerminal();

    TerminalWrapper* terminalWrapper() const { return m_terminalWrapper; }
    ClaudeCodeHelpPanel* setupHelp() const { return m_setupHelp; }
    // What the setup help is shown in: its height is the help's share of the pane.
    ClipBox* setupHelpBox() const { return m_setupHelpBox; }
    // Made when the help is first hidden: while the help shows, the button does not.
    PlainButton* showSetupHelpButton();
    PlainButton* clearButton() const { return m_clearButton; }
    QWidget* headerBar() const { return m_headerBar; }
    QWidget* composer() const { return m_composer; }
    // The open clear alert, or null.
    WorkspaceAlert* clearConfirmation() const;

private:
    QWidget* makeHeaderBar();
    QWidget* makeComposer();
    void makeTerminal(ShellStart shellStart);
    // Slides the help open or shut; the terminal below takes or gives the height as it goes.
    void animateSetupHelp(bool show);

    AppState& m_appState;
    std::shared_ptr<TerminalState> m_terminalState;
    QUuid m_projectID;
    bool m_showingClearConfirmation = false;
    QUuid m_terminalKey;
    bool m_showSetupHelp = true;

    QVBoxLayout* m_layout = nullptr;
    QWidget* m_headerBar = nullptr;
    PlainButton* m_showSetupHelpButton = nullptr;
    PlainButton* m_clearButton = nullptr;
    ClaudeCodeHelpPanel* m_setupHelp = nullptr;
    ClipBox* m_setupHelpBox = nullptr;
    QPropertyAnimation* m_setupHelpAnimation = nullptr;
    TerminalWrapper* m_terminalWrapper = nullptr;
    QWidget* m_composer = nullptr;
    QPointer<WorkspaceAlert> m_clearConfirmation;
};
