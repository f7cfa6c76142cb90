#pragma once

#include "workspace/HoverRow.h"

#include "app/Clock.h"
#include "app/Records.h"
#include "workspace/WorkspaceAlert.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class AppState;
class ElidedLabel;
class PlainButton;
class QLabel;

// One project in the project browser: icon, name, "Last edited …", and a "More" menu with Edit
// (rename alert) and Delete (delete alert). A click anywhere else opens the project.
class ProjectRow final : public HoverRow {
    Q_OBJECT
public:
    ProjectRow(AppState& appState, const Project& project, bool isSelected, std::function<void()> onSelect,
               std::function<void()> onDelete, const Clock& clock = SystemClock::instance(), QWidget* parent = nullptr);

    // The age of `updatedAt` at `now`: "just now", "<m>min ago", "<h>h ago" or "<d>d ago".
    static QString relativeTime(Timestamp updatedAt, Timestamp now);

    const Project& project() const { return m_project; }
    void setProject(const Project& project, bool isSelected);
    bool isSelected() const { return m_isSelected; }
    bool isHovered() const { return m_isHovered; }
    void setHovered(bool hovered);
    QColor background() const;

    QString nameText() const;
    QString lastEditedText() const;
    PlainButton* moreButton() const { return m_more; }
    const QString& editedName() const { return m_editedName; }

    // The open menu and alerts, or null.
    WorkspaceAlert* menu() const { return m_menu; }
    WorkspaceAlert* editDialog() const { return m_editDialog; }
    WorkspaceAlert* deleteConfirmation() const { return m_deleteConfirmation; }

    void showMenu();
    void showEditDialog();
    void showDeleteConfirmation();

signals:
    // The menu or an alert of this row has been answered; the pointer may be anywhere now.
    void alertClosed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hoverChanged(bool hovered) override { setHovered(hovered); }
    void activated() override;

private:
    void refreshTexts();

    AppState& m_appState;
    Project m_project;
    bool m_isSelected;
    std::function<void()> m_onSelect;
    std::function<void()> m_onDelete;
    const Clock& m_clock;
    QString m_editedName;
    bool m_isHovered = false;

    ElidedLabel* m_name = nullptr;
    QLabel* m_lastEdited = nullptr;
    PlainButton* m_more = nullptr;
    QPointer<WorkspaceAlert> m_menu;
    QPointer<WorkspaceAlert> m_editDialog;
    QPointer<WorkspaceAlert> m_deleteConfirmation;
};
