#pragma once

#include <QHash>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class AppState;
class ElidedLabel;
class QVBoxLayout;
class ShowingProjectsList;
class SidebarButton;

// The workspace's left column: the logo, the current project's name, its pages under "PAGES" with
// an "Add Page" row, and "All Projects" at the bottom. It changes nothing itself: clicks go to the
// workspace through the callbacks; only "All Projects" sets the project-list flag.
class LeftSidebar final : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void()> onAddPage;
        std::function<void(const QUuid&)> onSelectPage;
        std::function<void(const QUuid&)> onDeletePage;
    };

    LeftSidebar(AppState& appState, ShowingProjectsList& showingProjectsList, Callbacks callbacks,
                QWidget* parent = nullptr);

    // The workspace's selection, drawn on the matching row.
    void setSelectedPageID(const std::optional<QUuid>& pageID);

    QString projectName() const;
    // The page rows in the order shown; each row lives as long as its page is listed.
    QList<SidebarButton*> pageRows() const;
    SidebarButton* pageRow(const QUuid& pageID) const { return m_rows.value(pageID); }
    SidebarButton* addPageRow() const { return m_addPageRow; }
    SidebarButton* allProjectsRow() const { return m_allProjectsRow; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void refreshTitle(const QUuid& projectID, const QUuid& pageID);
    SidebarButton* makePageRow(const QUuid& pageID);
    // The project whose pages are listed: the current project as found in the list.
    QUuid shownProjectID() const;

    AppState& m_appState;
    ShowingProjectsList& m_showingProjectsList;
    Callbacks m_callbacks;
    std::optional<QUuid> m_selectedPageID;
    ElidedLabel* m_projectName = nullptr;
    QVBoxLayout* m_pageList = nullptr;
    QHash<QUuid, SidebarButton*> m_rows;
    QList<QUuid> m_rowOrder;
    SidebarButton* m_addPageRow = nullptr;
    SidebarButton* m_allProjectsRow = nullptr;
};
