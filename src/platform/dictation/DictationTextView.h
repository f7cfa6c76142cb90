#pragma once

#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class Dictation;

// The dictation state a text view carries, and its start and stop steps. A text view that takes
// dictation (the composer's field, the page editor's view) inherits this beside its Qt base, e.g.
//   class MyTextView : public QTextEdit, public DictationTextView { ... DictationTextView(this, engine) ... };
// Its button either goes through a DictationController (which also stops dictation when the user
// turns to another application) or calls runWithMicrophoneAccess() with startSystemDictation().
// A view that needs more on stopping overrides stopSystemDictation() and calls this one.
class DictationTextView {
public:
    DictationTextView(QWidget* view, Dictation& dictation);
    virtual ~DictationTextView();

    DictationTextView(const DictationTextView&) = delete;
    DictationTextView& operator=(const DictationTextView&) = delete;

    bool isDictating() const { return m_isDictating; }
    // Told true when dictation starts in this view and false when it stops.
    std::function<void(bool)> onDictationStateChanged;

    // Focuses the view when it is in a window and starts the engine typing into it. A view that
    // was dictating stops showing it: the engine now types here.
    virtual void startSystemDictation();
    // Stops the engine when this view holds it; dictation started since in another view goes on.
    virtual void stopSystemDictation();

    QWidget* dictationWidget() const { return m_view; }
    Dictation& dictation() const { return m_dictation; }

private:
    void setDictating(bool dictating);

    QWidget* m_view;
    Dictation& m_dictation;
    bool m_isDictating = false;
    QMetaObject::Connection m_engineMoved;
};
