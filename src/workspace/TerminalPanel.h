#pragma once

#include <QHash>
#include <QUuid>
#include <QWidget>

class AppState;
class TerminalView;

// The workspace's right column: one terminal pane per project, all alive at once so every shell
// keeps running with its output, and only the current project's pane shown and taking input. The
// shown pane is the column's focus proxy, so focusing the column focuses its terminal.
class TerminalPanel final : public QWidget {
    Q_OBJECT
public:
    explicit TerminalPanel(AppState& appState, QWidget* parent = nullptr);

    TerminalView* pane(const QUuid& projectID) const { return m_panes.value(projectID); }
    // The shown pane, or null when no project is current.
    TerminalView* currentPane() const;
    int paneCount() const { return int(m_panes.size()); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void syncPanes();
    void showCurrentPane();
    bool isInHiddenPane(const QWidget* widget) const;

    AppState& m_appState;
    QHash<QUuid, TerminalView*> m_panes;
    QWidget* m_leadingLine = nullptr;
};
