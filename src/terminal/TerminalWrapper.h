#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <memory>

class DraggableTerminalView;
class TerminalState;

// One terminal in a project's pane: it styles an emulator view, starts the user's login shell in
// it and types into that shell every text set on the project's terminal channel. A wrapper is one
// identity: a new shell means a new wrapper, and discarding a wrapper hangs up its shell.
class TerminalWrapper final : public QWidget {
    Q_OBJECT
public:
    // Made before the view: it subscribes to the channel at once, so a text already waiting in
    // the channel is emptied, not typed into a shell that was not there when it was sent.
    class Coordinator final : public QObject {
    public:
        explicit Coordinator(std::shared_ptr<TerminalState> terminalState, QObject* parent = nullptr);

        const std::shared_ptr<TerminalState>& terminalState() const { return m_terminalState; }
        DraggableTerminalView* terminalView() const;

        // Starts the login shell in `view`, which then receives the channel's texts.
        void startShell(DraggableTerminalView* view);
        // The channel's handler: a non-empty value is typed when there is a view, and the channel
        // is emptied one turn of the event loop later in any case.
        void typeIntoTerminal(const QString& value);

    private:
        std::shared_ptr<TerminalState> m_terminalState;
        QPointer<DraggableTerminalView> m_terminalView;
        QMetaObject::Connection m_subscription; // ends with the coordinator
    };

    // When the shell starts: at once, or when startShell() is called (a window that is still
    // opening puts its first frame on screen before forking a shell).
    enum class ShellStart { now, onRequest };

    TerminalWrapper(std::shared_ptr<TerminalState> terminalState, QUuid identity, ShellStart shellStart = ShellStart::now,
                    QWidget* parent = nullptr);
    ~TerminalWrapper() override;

    // Starts the login shell unless it has started already.
    void startShell();
    bool shellStarted() const;
    // Whether the shell runs and nothing runs in front of it (no agent, no other program): a text
    // typed now is read by the shell, each line as a command.
    bool isShellInForeground() const;

    QUuid identity() const { return m_identity; }
    Coordinator* coordinator() const { return m_coordinator.get(); }
    DraggableTerminalView* terminalView() const { return m_terminalView; }

private:
    DraggableTerminalView* makeView();

    QUuid m_identity;
    std::unique_ptr<Coordinator> m_coordinator;
    DraggableTerminalView* m_terminalView = nullptr;
};
