#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>

class Dictation;
class DictationTextView;

// Starts and stops dictation in one text view, going through the microphone permission steps, and
// stops it when the user turns to another application (our stand-in for a click elsewhere).
class DictationController final : public QObject {
    Q_OBJECT
public:
    explicit DictationController(Dictation& dictation, QObject* parent = nullptr);
    ~DictationController() override;

    // Held weakly: a view that goes away is simply gone.
    DictationTextView* textView() const;
    void setTextView(DictationTextView* view);

    void startDictation();
    void stopDictation();
    void installClickMonitor();
    bool hasClickMonitor() const { return static_cast<bool>(m_globalMonitor); }

private:
    void removeClickMonitor();

    Dictation& m_dictation;
    QPointer<QObject> m_textViewWidget;
    DictationTextView* m_textView = nullptr;
    QMetaObject::Connection m_globalMonitor;
};
