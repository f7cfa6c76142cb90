#pragma once

#include <QObject>
#include <QTimer>

class AppState;

// Saves page edits shortly after typing pauses, and at most a few seconds apart while it goes
// on, so a kill, a crash or a power cut loses only the last moments of typing.
class EditAutosave final : public QObject {
    Q_OBJECT
public:
    // Short enough that the file is replaced well within a second of the last key even for a store
    // of tens of megabytes on a busy machine; the main thread only encodes, the disk is written on a
    // worker.
    static constexpr int pauseMs = 300;
    static constexpr int longestWaitMs = 3000;

    explicit EditAutosave(AppState& appState, QObject* parent = nullptr);

    bool isPending() const { return m_pause.isActive(); }

private:
    void edited();
    void save();

    AppState& m_appState;
    QTimer m_pause;       // restarted by every edit
    QTimer m_longestWait; // started by the first edit after a save
};
