#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

// Speech-to-text as the views see it: whether the microphone may be used, asking for it, starting
// recognition that types into a text view, stopping it, and showing the user where the microphone
// is set up. One object serves the whole application; views hold it by reference.
class Dictation : public QObject {
    Q_OBJECT
public:
    enum class Authorization { NotDetermined, Restricted, Denied, Authorized, Other };

    using QObject::QObject;
    ~Dictation() override = default;

    virtual Authorization authorizationStatus() const = 0;
    // Asks the user for the microphone. `answer` may run on any thread, also before this returns.
    virtual void requestAccess(std::function<void(bool granted)> answer) = 0;
    // Recognised text is typed into `textView` as if the user had typed it, until stop() or until
    // dictation is started in another view. Main thread.
    virtual void start(QWidget* textView) = 0;
    virtual void stop() = 0;
    virtual void openMicrophoneSettings() = 0;

    // The view that holds the engine: the one dictation was last started in and not stopped since;
    // null while nobody dictates. Kept by the views (DictationTextView), so that a view that loses
    // the engine to another knows it no longer dictates.
    QWidget* activeView() const { return m_activeView; }
    void setActiveView(QWidget* view)
    {
        if (m_activeView == view)
            return;
        m_activeView = view;
        emit activeViewChanged(view);
    }

    // The application's one engine, made on first use and owned by the application object, which
    // ends it (and its recognition thread) as the application ends.
    static Dictation& applicationDictation();

signals:
    void activeViewChanged(QWidget* view);

private:
    QPointer<QWidget> m_activeView;
};
