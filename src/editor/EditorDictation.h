#pragma once

#include "platform/dictation/DictationTextView.h"

#include <QObject>

class Dictation;
class RichNSTextView;

// Dictation in the page text view: the toolbar's button toggles it through the shared microphone
// permission steps, and text that an input method (or dictation) was still composing is written
// back into the page shortly after the composition ends, since nothing is written back while text
// is being composed.
class EditorDictation : public QObject, public DictationTextView {
    Q_OBJECT
public:
    // Delay between the end of a composition (or of dictation) and the change that writes it back.
    static constexpr int writeBackDelayMs = 100;

    // Parented to the view, so it goes with it.
    EditorDictation(RichNSTextView* view, Dictation& dictation);

    // The dictation button: stop when dictating, otherwise go through the permission steps and start.
    void toggleDictation();

    void stopSystemDictation() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void compositionEnded();
    void scheduleWriteBack();

    RichNSTextView* m_view;
};
