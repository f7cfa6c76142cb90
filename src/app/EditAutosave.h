#pragma once

#include "app/Clock.h"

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

    explicit EditAutosave(AppState& appState, const Clock& clock = SystemClock::instance(), QObject* parent = nullptr);

    bool isPending() const { return m_pause.isActive(); }

private:
    void edited();
    void save();

    AppState& m_appState;
    const Clock& m_clock;
    QTimer m_pause;                   // restarted by every edit
    Timestamp m_firstUnsavedEdit = 0; // when the first edit after a save came
};
