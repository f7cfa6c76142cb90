#pragma once

#include "app/Records.h"

#include <QHash>
#include <QUuid>
#include <QWidget>

class AppState;
class TerminalView;

// The workspace's right column: one terminal pane per project, all alive at once so every shell
// keeps running with its output, and only the current project's pane shown and taking input. The
// shown pane is the column's focus proxy, so focusing the column focuses its terminal.
// At start the current project's pane comes at once and its shell right after the window's first
// frame; the other panes, with their shells, follow one per turn of the event loop, so a long list
// of projects neither delays the window nor freezes it.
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
    QRect paneRect() const;
    void syncPanes();
    TerminalView* makePane(const Project& project);
    // Starts the shells of the panes made before the first frame, then makes the missing panes.
    void startAfterFirstFrame();
    // Makes the next pane still missing, then comes back on the next turn until none is missing.
    void makeNextMissingPane();
    void showCurrentPane();
    bool isInHiddenPane(const QWidget* widget) const;

    AppState& m_appState;
    QHash<QUuid, TerminalView*> m_panes;
    QWidget* m_leadingLine = nullptr;
    // Until every stored project has its pane, only the current project's pane is made on demand;
    // the rest come one by one after the first frame.
    bool m_makingPanesLater = true;
    // Until the first frame is on screen, a new pane waits with its shell.
    bool m_shellsWaitForFirstFrame = true;
};
