#include "editor/EditorDictation.h"

#include "editor/RichNSTextView.h"
#include "platform/dictation/MicrophoneAccess.h"

#include <QInputMethodEvent>
#include <QPointer>
#include <QTimer>

EditorDictation::EditorDictation(RichNSTextView* view, Dictation& dictation)
    : QObject(view)
    , DictationTextView(view, dictation)
    , m_view(view)
{
    view->installEventFilter(this);
}

void EditorDictation::toggleDictation()
{
    if (isDictating()) {
        stopSystemDictation();
        return;
    }
    runWithMicrophoneAccess(dictation(), this, [this] { startSystemDictation(); });
}

void EditorDictation::stopSystemDictation()
{
    DictationTextView::stopSystemDictation();
    scheduleWriteBack();
}

bool EditorDictation::eventFilter(QObject* watched, QEvent* event)
{
    // A composition ends with an input-method event that leaves nothing being composed.
    if (watched == m_view && event->type() == QEvent::InputMethod && m_view->hasMarkedText()
        && static_cast<QInputMethodEvent*>(event)->preeditString().isEmpty())
        compositionEnded();
    return false;
}

void EditorDictation::compositionEnded()
{
    // The engine is stopped too, not only the button's state: the microphone never stays open
    // while the button says dictation is off.
    if (isDictating())
        DictationTextView::stopSystemDictation();
    scheduleWriteBack();
}

void EditorDictation::scheduleWriteBack()
{
    QTimer::singleShot(writeBackDelayMs, m_view, [view = QPointer<RichNSTextView>(m_view)] {
        if (view)
            emit view->textDidChange();
    });
}
