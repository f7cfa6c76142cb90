#pragma once

#include "app/Clock.h"
#include "workspace/CreateProjectSheet.h"

#include <QHash>
#include <QPointer>
#include <QUuid>
#include <QWidget>

class AppState;
class FilledButton;
class ProjectRow;
class QStackedWidget;
class QVBoxLayout;
class ShowingProjectsList;

// The full-window project browser: every project as a row in creation order, opening, renaming
// and deleting them, and the "Create Project" button that presents the create-project sheet.
class ProjectsListView final : public QWidget {
    Q_OBJECT
public:
    ProjectsListView(AppState& appState, ShowingProjectsList& showingProjectsList,
                     const Clock& clock = SystemClock::instance(), QWidget* parent = nullptr);

    QList<ProjectRow*> rows() const;
    ProjectRow* row(const QUuid& projectID) const { return m_rows.value(projectID); }
    bool showsEmptyState() const;
    FilledButton* createProjectButton() const { return m_createButton; }
    QWidget* panel() const { return m_panel; }
    QWidget* headerBar() const { return m_header; }

    bool showingCreateProject() const { return m_sheet != nullptr; }
    CreateProjectSheet* createProjectSheet() const { return m_sheet; }
    const QString& newProjectName() const { return m_newProjectName; }

    void openCreateProjectSheet();
    // The sheet's two actions.
    void createProject();
    void cancelCreateProject();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    // Rows follow the projects while the browser is shown; a hidden browser (behind the workspace
    // at start) builds them when it is next shown.
    void refreshRows();
    // Lights only the row under the pointer.
    void followPointer();
    void openProject(const QUuid& projectID);
    void closeSheet();
    QWidget* makeHeader();
    QWidget* makePanel();
    QWidget* makeEmptyState();

    AppState& m_appState;
    ShowingProjectsList& m_showingProjectsList;
    const Clock& m_clock;
    QString m_newProjectName;
    QPointer<CreateProjectSheet> m_sheet;

    QWidget* m_header = nullptr;
    QWidget* m_panel = nullptr;
    FilledButton* m_createButton = nullptr;
    QStackedWidget* m_content = nullptr;
    QWidget* m_list = nullptr;
    QWidget* m_emptyState = nullptr;
    QVBoxLayout* m_rowLayout = nullptr;
    QHash<QUuid, ProjectRow*> m_rows;
    QList<QUuid> m_rowOrder;
    bool m_rowsOutdated = false;
};
