/*
 * Keeps track of two questions, the close confirmation and the save-failed alert, through
 * QPointers that read null once an alert object is destroyed. While either question is open, a new
 * request only raises it, and the save-failed alert is checked first. The confirmation's "Close"
 * runs leaveWhenSaved with closeConfirmed as its leave step, so a failed save asks again before
 * anything ends. closeConfirmed marks every project's shared pages, syncs the preferences, emits
 * closeApproved and then terminates.
 */
#include "app/shell/WindowDelegate.h"

#include "app/AppState.h"
#include "platform/Preferences.h"
#include "workspace/WorkspaceAlert.h"

#include <QPushButton>

namespace {

// While a question is open, asking again only brings it forward.
bool bringForward(QWidget* dialog)
{
    // Returning false lets the caller go on and open its own question.
    if (!dialog)
        return false;
    dialog->raise();
    dialog->activateWindow();
    return true;
}

} // namespace

WindowDelegate::WindowDelegate(Preferences& preferences, std::function<void()> terminate, QObject* parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_terminate(std::move(terminate))
{
}

void WindowDelegate::setAppState(AppState* appState)
{
    m_appState = appState;
}

AppState* WindowDelegate::appState() const
{
    return m_appState;
}

WorkspaceAlert* WindowDelegate::openConfirmation() const
{
    return m_confirmation;
}

WorkspaceAlert* WindowDelegate::openSaveFailedAlert() const
{
    return m_saveFailedAlert;
}

QString WindowDelegate::confirmationText() const
{
    const QString sessions = QStringLiteral("Terminal session data will be lost when you close the app.");
    // For example, a failure of "Disk full." gives "Your latest changes could not be saved: Disk
    // full. Terminal session data will be lost when you close the app."
    if (m_appState && !m_appState->saveFailure().isEmpty())
        return QStringLiteral("Your latest changes could not be saved: %1 %2").arg(m_appState->saveFailure(), sessions);
    return QStringLiteral("Your pages and projects are saved. ") + sessions;
}

void WindowDelegate::leaveWhenSaved(QWidget* window, std::function<void()> leave)
{
    if (bringForward(m_saveFailedAlert))
        return;
    // With no state there is nothing to save, so leave runs at once; otherwise leave runs only
    // when the save reports success.
    if (!m_appState || m_appState->saveUnsavedEdits()) {
        leave();
        return;
    }
    auto* alert = new WorkspaceAlert(QStringLiteral("Your changes could not be saved"),
        m_appState->saveFailure()
            + QStringLiteral(" If you quit now, the changes made since the last successful save are lost."),
        window);
    // leave moves into "Quit Anyway"; "Cancel" has no action, so choosing it runs nothing.
    alert->addButton(QStringLiteral("Quit Anyway"), WorkspaceAlert::Role::destructive, std::move(leave));
    alert->setDefaultButton(alert->addButton(QStringLiteral("Cancel"), WorkspaceAlert::Role::cancel));
    m_saveFailedAlert = alert;
    alert->open();
}

void WindowDelegate::windowShouldClose(QWidget* window)
{
    if (bringForward(m_saveFailedAlert) || bringForward(m_confirmation))
        return;
    auto* alert = new WorkspaceAlert(QStringLiteral("Close Tavix?"), confirmationText(), window);
    alert->setObjectName(QStringLiteral("closeConfirmation"));
    // The window is held as a QPointer, so a window destroyed while the confirmation is open
    // reaches leaveWhenSaved as a null parent.
    QPushButton* close = alert->addButton(QStringLiteral("Close"), WorkspaceAlert::Role::normal,
                                          [this, window = QPointer<QWidget>(window)] {
                                              leaveWhenSaved(window, [this] { closeConfirmed(); });
                                          });
    alert->addButton(QStringLiteral("Cancel"), WorkspaceAlert::Role::cancel);
    alert->setDefaultButton(close);
    m_confirmation = alert;
    alert->open();
}

void WindowDelegate::closeConfirmed()
{
    if (m_appState) {
        // A copy: each call replaces the list.
        const QList<Project> projects = m_appState->projects();
        for (const Project& project : projects)
            m_appState->markSharedPagesContextLost(project.id);
    }
    // Syncing comes before the signal and terminate, so the preferences are written before the
    // application can end; an empty terminate leaves only the signal.
    m_preferences.sync();
    emit closeApproved();
    if (m_terminate)
        m_terminate();
}
