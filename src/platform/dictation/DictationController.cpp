/*
 * Ties one text view to the application's dictation engine. startDictation() goes through the
 * microphone permission steps and, once access is granted, starts the view and watches application
 * state changes. stopDictation() drops that watch and stops the view. The view is kept as a raw
 * pointer plus a guarded pointer to its widget, so textView() returns null once the widget is
 * destroyed.
 */
#include "platform/dictation/DictationController.h"

#include "platform/dictation/DictationTextView.h"
#include "platform/dictation/MicrophoneAccess.h"

#include <QGuiApplication>
#include <QWidget>

DictationController::DictationController(Dictation& dictation, QObject* parent)
    : QObject(parent)
    , m_dictation(dictation)
{
}

DictationController::~DictationController()
{
    removeClickMonitor();
}

DictationTextView* DictationController::textView() const
{
    return m_textViewWidget ? m_textView : nullptr;
}

void DictationController::setTextView(DictationTextView* view)
{
    m_textView = view;
    m_textViewWidget = view ? view->dictationWidget() : nullptr;
}

void DictationController::startDictation()
{
    runWithMicrophoneAccess(m_dictation, this, [this] {
        if (DictationTextView* view = textView())
            view->startSystemDictation();
        // Installed even when the view is already gone. stopDictation() or the destructor removes
        // it.
        installClickMonitor();
    });
}

void DictationController::stopDictation()
{
    removeClickMonitor();
    if (DictationTextView* view = textView())
        view->stopSystemDictation();
}

void DictationController::installClickMonitor()
{
    // Only one connection at a time, so a repeated start does not stack stop calls.
    if (m_globalMonitor)
        return;
    // Clicking another application makes this one inactive; that is the only sign of such a click
    // we get. The stop is queued, as the state change may arrive in the middle of other work.
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    // Without a GUI application there is no state signal to watch, so no monitor is installed.
    if (!app)
        return;
    m_globalMonitor = connect(app, &QGuiApplication::applicationStateChanged, this,
                              [this](Qt::ApplicationState state) {
                                  if (state != Qt::ApplicationActive)
                                      stopDictation();
                              },
                              Qt::QueuedConnection);
}

void DictationController::removeClickMonitor()
{
    if (m_globalMonitor) {
        disconnect(m_globalMonitor);
        // Reset so that hasClickMonitor() reports false and a later install connects again.
        m_globalMonitor = {};
    }
}
