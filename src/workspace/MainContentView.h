#pragma once

#include "app/Clock.h"
#include "app/Records.h"
#include "workspace/DraggableDivider.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <memory>
#include <optional>

class AppState;
class LeftSidebar;
class ProjectsListView;
class ShowingProjectsList;
class TerminalPanel;
class TerminalState;
class WorkspaceAlert;

// The workspace of the current project: sidebar, drag strip, page editor, drag strip and terminal
// column side by side, or the project browser while there is no project at all. It owns the
// selected page and the widths of the sidebar and the terminal column (none of them stored).
class MainContentView final : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kInitialSidebarWidth = 220;
    static constexpr qreal kMaxSidebarWidth = 280;
    static constexpr qreal kInitialTerminalWidth = 400;
    static constexpr qreal kMinTerminalWidth = 300;
    static constexpr qreal kMaxTerminalWidth = 800;
    // The page column at the window's smallest size, with both side columns at their minimum
    // widths: the floating toolbar's frame with its 16-point margins.
    static constexpr qreal kMinPageColumnWidth = 400 + 2 * 16;
    // The window's smallest size: the sidebar and the terminal column at their minimum widths, the
    // two strips and the page column side by side. The height holds the tallest column whole: the
    // terminal column at its minimum width with its header (40), the setup help wrapped to that
    // width (about 390), the composer (63) and a few lines of the terminal itself.
    static constexpr int kMinimumWidth
        = int(kInitialSidebarWidth + 2 * DraggableDivider::kStripWidth + kMinPageColumnWidth + kMinTerminalWidth);
    static constexpr int kMinimumHeight = 600;

    MainContentView(AppState& appState, ShowingProjectsList& showingProjectsList,
                    const Clock& clock = SystemClock::instance(), QWidget* parent = nullptr);

    const std::optional<QUuid>& selectedPageID() const { return m_selectedPageID; }
    // The widths the user chose. A window too narrow for them and the page column's minimum shows
    // the terminal column narrower first, then the sidebar, down to their own minimums.
    qreal sidebarWidth() const { return m_sidebarWidth; }
    qreal terminalWidth() const { return m_terminalWidth; }
    void setSidebarWidth(qreal width);
    void setTerminalWidth(qreal width);

    // The sidebar's requests.
    void onAddPage();
    void onSelectPage(const QUuid& pageID);
    void onDeletePage(const QUuid& pageID);

    // Types the page's title, text and picture paths into the current project's terminal, submits
    // them and marks the page as shared. The page is the editor's value at the press.
    // When only the shell runs in that terminal, the user is asked first.
    void sendPageContext(const Page& page);
    // The open question whether to send a page into a terminal where only the shell runs, or null.
    WorkspaceAlert* bareShellConfirmation() const;

    LeftSidebar* sidebar() const { return m_sidebar; }
    TerminalPanel* terminalPanel() const { return m_terminalPanel; }
    DraggableDivider* sidebarDivider() const { return m_sidebarDivider; }
    DraggableDivider* terminalDivider() const { return m_terminalDivider; }
    QWidget* editorArea() const { return m_editorArea; }
    QWidget* placeholder() const { return m_placeholder; }
    // The page editor of the selected page, or null while the placeholder shows.
    QWidget* pageEditor() const { return m_pageEditor; }
    // The page that editor shows (null while the placeholder shows).
    QUuid pageEditorPageID() const { return m_pageEditorPageID; }
    QWidget* columns() const { return m_columns; }
    // Built the first time there is no project at all.
    ProjectsListView* projectBrowser() const { return m_projectBrowser; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void setSelectedPageID(const std::optional<QUuid>& pageID);
    void chooseContent();
    void layoutColumns();
    // What the window's width leaves the sidebar and the terminal column together.
    void refreshEditor();
    // The selected page's project, when the selection is a page of the current project.
    std::optional<QUuid> projectOfSelectedPage() const;
    QWidget* makePlaceholder();
    void confirmSendingToTheShell(const Page& page, const std::shared_ptr<TerminalState>& terminal);
    void typePageContext(const Page& page, const std::shared_ptr<TerminalState>& terminal);

    AppState& m_appState;
    ShowingProjectsList& m_showingProjectsList;
    const Clock& m_clock;
    std::optional<QUuid> m_selectedPageID;
    qreal m_sidebarWidth = kInitialSidebarWidth;
    qreal m_terminalWidth = kInitialTerminalWidth;

    QWidget* m_columns = nullptr;
    LeftSidebar* m_sidebar = nullptr;
    DraggableDivider* m_sidebarDivider = nullptr;
    QWidget* m_editorArea = nullptr;
    QWidget* m_placeholder = nullptr;
    QPointer<QWidget> m_pageEditor;
    QUuid m_pageEditorPageID;
    DraggableDivider* m_terminalDivider = nullptr;
    TerminalPanel* m_terminalPanel = nullptr;
    ProjectsListView* m_projectBrowser = nullptr;
    QPointer<WorkspaceAlert> m_bareShellConfirmation;
};
