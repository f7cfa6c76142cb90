/*
 * Lays out a column holding an optional update banner, an optional notice bar and a layers widget
 * whose stacked layout shows the workspace and the browser one over the other. AppState signals
 * drive the notices and the banner. Changes to the current project or the list flag drive
 * updateLayering, which shows or hides the browser, makes it from a stored factory the first time
 * it is needed, and returns focus to the workspace when the browser closes.
 */
#include "app/shell/RootView.h"

#include "app/AppState.h"
#include "app/ShowingProjectsList.h"
#include "workspace/NoticeBar.h"
#include "workspace/UpdateBanner.h"

#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

RootView::RootView(AppState& appState, ShowingProjectsList& showingProjectsList, QWidget* parent)
    : QWidget(parent)
    , m_appState(appState)
    , m_showingProjectsList(showingProjectsList)
{
    setObjectName(QStringLiteral("rootView"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);

    connect(&m_appState, &AppState::saveFailed, this,
        [this](const QString& detail) { showNotice(saveFailedTitle(), detail); });
    connect(&m_appState, &AppState::saveRecovered, this, [this] {
        // A recovery clears only the save-failure notice; any other notice on the bar stays.
        if (m_noticeBar && m_noticeBar->title() == saveFailedTitle())
            m_noticeBar->hide();
    });
    connect(&m_appState, &AppState::noticePosted, this, &RootView::showNotice);

    m_layers = new QWidget(this);
    m_layers->setObjectName(QStringLiteral("rootLayers"));
    m_stack = new QStackedLayout(m_layers);
    // StackAll keeps every layer visible at once, so the browser lies over the workspace instead
    // of replacing it.
    m_stack->setStackingMode(QStackedLayout::StackAll);
    m_column->addWidget(m_layers, 1);
    if (!m_appState.loadFailure().isEmpty())
        showNotice(QStringLiteral("Your projects could not be read"), m_appState.loadFailure());

    connect(&m_appState, &AppState::currentProjectChanged, this, &RootView::updateLayering);
    connect(&m_showingProjectsList, &ShowingProjectsList::changed, this, &RootView::updateLayering);
    connect(&m_appState, &AppState::updateAvailableChanged, this, &RootView::refreshBanner);
    connect(&m_appState, &AppState::latestVersionChanged, this, &RootView::refreshBanner);
    refreshBanner();
}

void RootView::setWorkspace(QWidget* workspace)
{
    placeView(m_workspace, workspace);
}

void RootView::setProjectBrowser(QWidget* projectBrowser)
{
    // Dropping the factory keeps a later layering pass from making a second browser to replace
    // this one.
    m_makeProjectBrowser = nullptr;
    placeView(m_projectBrowser, projectBrowser);
}

void RootView::setProjectBrowser(std::function<QWidget*()> makeProjectBrowser)
{
    placeView(m_projectBrowser, nullptr);
    m_makeProjectBrowser = std::move(makeProjectBrowser);
    updateLayering();
}

void RootView::showNotice(const QString& title, const QString& detail)
{
    if (!m_noticeBar) {
        m_noticeBar = new NoticeBar(this);
        // Above the layers, below the update banner when there is one.
        m_column->insertWidget(m_column->indexOf(m_layers), m_noticeBar);
    }
    m_noticeBar->showNotice(title, detail);
}

void RootView::placeView(QPointer<QWidget>& slot, QWidget* view)
{
    // Placing the view that is already there does nothing; otherwise the old view leaves the stack
    // and is deleted later.
    if (slot == view)
        return;
    if (slot) {
        m_stack->removeWidget(slot);
        slot->deleteLater();
    }
    slot = view;
    if (view)
        m_stack->addWidget(view);
    updateLayering();
}

QString RootView::saveFailedTitle()
{
    return QStringLiteral("Your changes could not be saved");
}

bool RootView::isProjectBrowserShown() const
{
    // False only when the list flag is off and a project is current.
    return m_showingProjectsList.value() || !m_appState.currentProject().has_value();
}

void RootView::updateLayering()
{
    if (m_workspace) {
        m_workspace->show();
        m_workspace->lower();
    }
    const bool shown = isProjectBrowserShown();
    if (shown && !m_projectBrowser && m_makeProjectBrowser) {
        // The factory is cleared before it runs, so it runs once; placeView then calls
        // updateLayering again, and that pass does the showing.
        placeView(m_projectBrowser, std::exchange(m_makeProjectBrowser, nullptr)());
        return; // placing it laid the views out
    }
    if (!m_projectBrowser)
        return;
    // True only on a change from shown to hidden, the one case that hands focus back.
    const bool closed = m_browserShown && !shown;
    m_browserShown = shown;
    m_projectBrowser->setVisible(shown);
    if (shown) {
        m_stack->setCurrentWidget(m_projectBrowser);
        m_projectBrowser->raise();
    } else if (m_workspace) {
        m_stack->setCurrentWidget(m_workspace);
    }
    // On the next turn: the project that is opening may not be shown by the workspace yet.
    if (closed && m_workspace) {
        QTimer::singleShot(0, m_workspace, [this] {
            // The state is checked again when the timer fires; tying the timer to the workspace
            // drops the call if the workspace is gone.
            if (!isProjectBrowserShown() && m_workspace)
                m_workspace->setFocus(Qt::OtherFocusReason);
        });
    }
}

void RootView::refreshBanner()
{
    // Acts only while an update is available: the first call makes the banner at the top of the
    // column, and later calls set its version, which is empty when none is known.
    if (!m_appState.updateAvailable())
        return;
    const QString version = m_appState.latestVersion().value_or(QString());
    if (!m_banner) {
        m_banner = new UpdateBanner(version, this);
        m_column->insertWidget(0, m_banner);
    } else {
        m_banner->setVersion(version);
    }
}
