#include "platform/dictation/DictationTextView.h"

#include "platform/dictation/Dictation.h"

DictationTextView::DictationTextView(QWidget* view, Dictation& dictation)
    : m_view(view)
    , m_dictation(dictation)
{
    m_engineMoved = QObject::connect(&dictation, &Dictation::activeViewChanged, view, [this](QWidget* active) {
        if (m_isDictating && active && active != m_view)
            setDictating(false);
    });
}

// Before the view's own QObject part goes, which would otherwise still deliver to this one.
DictationTextView::~DictationTextView()
{
    QObject::disconnect(m_engineMoved);
    if (m_dictation.activeView() == m_view)
        m_dictation.setActiveView(nullptr);
}

void DictationTextView::startSystemDictation()
{
    // Focus only a view that is on screen; a hidden one still starts, as dictation's target.
    if (m_view->isVisible())
        m_view->setFocus(Qt::OtherFocusReason);
    m_dictation.start(m_view);
    m_dictation.setActiveView(m_view);
    setDictating(true);
}

void DictationTextView::stopSystemDictation()
{
    if (m_dictation.activeView() == m_view) {
        m_dictation.stop();
        m_dictation.setActiveView(nullptr);
    }
    setDictating(false);
}

void DictationTextView::setDictating(bool dictating)
{
    m_isDictating = dictating;
    if (onDictationStateChanged)
        onDictationStateChanged(dictating);
}
