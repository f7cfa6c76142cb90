#include "app/EditAutosave.h"

#include "app/AppState.h"

EditAutosave::EditAutosave(AppState& appState, const Clock& clock, QObject* parent)
    : QObject(parent)
    , m_appState(appState)
    , m_clock(clock)
{
    m_pause.setSingleShot(true);
    m_pause.setInterval(pauseMs);
    connect(&m_pause, &QTimer::timeout, this, &EditAutosave::save);
    connect(&m_appState, &AppState::pageEdited, this, &EditAutosave::edited);
}

void EditAutosave::edited()
{
    // Typing that never pauses is saved with the first keystroke after the longest wait; once it
    // stops, the pause saves it.
    const Timestamp now = m_clock.now();
    if (!m_pause.isActive())
        m_firstUnsavedEdit = now;
    else if (now - m_firstUnsavedEdit >= longestWaitMs / 1000.0) {
        save();
        return;
    }
    m_pause.start();
}

void EditAutosave::save()
{
    m_pause.stop();
    m_appState.saveUnsavedEditsInBackground();
}
