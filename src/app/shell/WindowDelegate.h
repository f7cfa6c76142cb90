#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class AppState;
class Preferences;
class QWidget;
class WorkspaceAlert;

// Asks before the window closes. "Close" turns every shared page into context lost (the terminal
// sessions that held them end with the program), makes the preferences durable and ends the
// application; "Cancel" changes nothing. The application state is held weakly.
// On the roads out where the user can answer, unsaved edits are saved first; when that fails the
// application does not end without asking again ("Quit Anyway" or "Cancel").
class WindowDelegate final : public QObject {
    Q_OBJECT
public:
    WindowDelegate(Preferences& preferences, std::function<void()> terminate, QObject* parent = nullptr);

    void setAppState(AppState* appState);
    AppState* appState() const;

    // Opens the confirmation for `window` and returns at once; the answer arrives later. While a
    // confirmation is open, asking again only brings it forward.
    void windowShouldClose(QWidget* window);
    WorkspaceAlert* openConfirmation() const;

    // Saves unsaved edits, then runs `leave`. When the save fails, asks over `window` first and
    // runs `leave` only on "Quit Anyway"; "Cancel" keeps the application running, the edits
    // still unsaved.
    void leaveWhenSaved(QWidget* window, std::function<void()> leave);
    WorkspaceAlert* openSaveFailedAlert() const;

signals:
    // "Close" was chosen: the window may close now.
    void closeApproved();

private:
    void closeConfirmed();
    QString confirmationText() const;

    Preferences& m_preferences;
    std::function<void()> m_terminate;
    QPointer<AppState> m_appState;
    QPointer<WorkspaceAlert> m_confirmation;
    QPointer<WorkspaceAlert> m_saveFailedAlert;
};
