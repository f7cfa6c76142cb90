#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class AppState;
class QStackedLayout;
class QVBoxLayout;
class ShowingProjectsList;
class NoticeBar;
class UpdateBanner;

// The content of the main window: the update banner (while an update is available) above a layered
// stack of the workspace and, over it, the project browser, which is shown while
// `showingProjectsList` is set or no project is current. Between them, while there is one, the bar
// that tells of a failed save or another problem. When the browser goes away the keyboard returns
// to the workspace (its focus proxy: the current project's terminal). What is hidden at start (the
// browser while a project is current, the bar) is made when it is first shown.
class RootView final : public QWidget {
    Q_OBJECT
public:
    RootView(AppState& appState, ShowingProjectsList& showingProjectsList, QWidget* parent = nullptr);

    // The two views are owned by the root view from here on; a later call replaces the earlier view.
    void setWorkspace(QWidget* workspace);
    void setProjectBrowser(QWidget* projectBrowser);
    // The browser is made by `makeProjectBrowser` the first time it is shown.
    void setProjectBrowser(std::function<QWidget*()> makeProjectBrowser);

    QWidget* workspace() const { return m_workspace; }
    // Null until first shown.
    QWidget* projectBrowser() const { return m_projectBrowser; }
    UpdateBanner* updateBanner() const { return m_banner; }
    NoticeBar* noticeBar() const { return m_noticeBar; }
    static QString saveFailedTitle();
    bool isProjectBrowserShown() const;

private:
    void placeView(QPointer<QWidget>& slot, QWidget* view);
    void showNotice(const QString& title, const QString& detail);
    void updateLayering();
    void refreshBanner();

    AppState& m_appState;
    ShowingProjectsList& m_showingProjectsList;
    QVBoxLayout* m_column = nullptr;
    QWidget* m_layers = nullptr;
    QStackedLayout* m_stack = nullptr;
    QPointer<QWidget> m_workspace;
    QPointer<QWidget> m_projectBrowser;
    std::function<QWidget*()> m_makeProjectBrowser;
    UpdateBanner* m_banner = nullptr;
    NoticeBar* m_noticeBar = nullptr;
    bool m_browserShown = false;
};
