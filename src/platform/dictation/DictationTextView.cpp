#include "platform/dictation/DictationTextView.h"

#include "platform/dictation/Dictation.h"

DictationTextView::DictationTextView(QWidget* view, Dictation& dictation)
    : m_view(view)
    , m_dictation(dictation)
{
}

DictationTextView::~DictationTextView() = default;

void DictationTextView::startSystemDictation()
{
    // Focus only a view that is on screen; a hidden one still starts, as dictation's target.
    if (m_view->isVisible())
        m_view->setFocus(Qt::OtherFocusReason);
    m_dictation.start(m_view);
    setDictating(true);
}

void DictationTextView::stopSystemDictation()
{
    m_dictation.stop();
    setDictating(false);
}

void DictationTextView::setDictating(bool dictating)
{
    m_isDictating = dictating;
    if (onDictationStateChanged)
        onDictationStateChanged(dictating);
}
