#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class AppState;
class Preferences;
class QMessageBox;
class QWidget;

// Asks before the window closes. "Close" turns every shared page into context lost (the terminal
// sessions that held them end with the program), makes the preferences durable and ends the
// application; "Cancel" changes nothing. The application state is held weakly.
class WindowDelegate final : public QObject {
    Q_OBJECT
public:
    WindowDelegate(Preferences& preferences, std::function<void()> terminate, QObject* parent = nullptr);

    void setAppState(AppState* appState);
    AppState* appState() const;

    // Opens the confirmation for `window` and returns at once; the answer arrives later. While a
    // confirmation is open, asking again only brings it forward.
    void windowShouldClose(QWidget* window);
    QMessageBox* openConfirmation() const;

signals:
    // "Close" was chosen: the window may close now.
    void closeApproved();

private:
    void closeConfirmed();

    Preferences& m_preferences;
    std::function<void()> m_terminate;
    QPointer<AppState> m_appState;
    QPointer<QMessageBox> m_confirmation;
};
