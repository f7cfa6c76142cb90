#include "app/EditAutosave.h"

#include "app/AppState.h"

EditAutosave::EditAutosave(AppState& appState, QObject* parent)
    : QObject(parent)
    , m_appState(appState)
{
    m_pause.setSingleShot(true);
    m_pause.setInterval(pauseMs);
    m_longestWait.setSingleShot(true);
    m_longestWait.setInterval(longestWaitMs);
    connect(&m_pause, &QTimer::timeout, this, &EditAutosave::save);
    connect(&m_longestWait, &QTimer::timeout, this, &EditAutosave::save);
    connect(&m_appState, &AppState::pageEdited, this, &EditAutosave::edited);
}

void EditAutosave::edited()
{
    m_pause.start();
    if (!m_longestWait.isActive())
        m_longestWait.start();
}

void EditAutosave::save()
{
    m_pause.stop();
    m_longestWait.stop();
    m_appState.saveUnsavedEditsInBackground();
}
