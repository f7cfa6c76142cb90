#include "app/shell/WindowDelegate.h"

#include "app/AppState.h"
#include "platform/Preferences.h"

#include <QMessageBox>
#include <QPushButton>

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

QMessageBox* WindowDelegate::openConfirmation() const
{
    return m_confirmation;
}

void WindowDelegate::windowShouldClose(QWidget* window)
{
    if (m_confirmation) {
        m_confirmation->raise();
        m_confirmation->activateWindow();
        return;
    }
    auto box = new QMessageBox(window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(QStringLiteral("Tavix"));
    box->setText(QStringLiteral("Close Tavix?"));
    box->setInformativeText(
        QStringLiteral("Your pages and projects are saved. Terminal session data will be lost when you close the app."));
    box->setTextFormat(Qt::PlainText);
    QPushButton* close = box->addButton(QStringLiteral("Close"), QMessageBox::AcceptRole);
    QPushButton* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box->setDefaultButton(close);
    box->setEscapeButton(cancel);
    connect(box, &QMessageBox::finished, this, [this, box, close] {
        if (box->clickedButton() == close)
            closeConfirmed();
    });
    m_confirmation = box;
    box->open();
}

void WindowDelegate::closeConfirmed()
{
    if (m_appState) {
        // A copy: each call replaces the list.
        const QList<Project> projects = m_appState->projects();
        for (const Project& project : projects)
            m_appState->markSharedPagesContextLost(project.id);
    }
    m_preferences.sync();
    emit closeApproved();
    if (m_terminate)
        m_terminate();
}
