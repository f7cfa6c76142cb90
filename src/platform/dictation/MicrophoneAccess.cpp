#include "platform/dictation/MicrophoneAccess.h"

#include "platform/dictation/Dictation.h"

#include <QCoreApplication>
#include <QPointer>

void runWithMicrophoneAccess(Dictation& dictation, QObject* context, std::function<void()> onAuthorized)
{
    switch (dictation.authorizationStatus()) {
    case Dictation::Authorization::NotDetermined: {
        // The answer may arrive on any thread. Only the guarded pointer is copied there (its count
        // is atomic); whether the context still exists is asked on the main thread.
        QPointer<QObject> guard(context);
        dictation.requestAccess([guard, onAuthorized = std::move(onAuthorized)](bool granted) {
            if (!granted)
                return;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [guard, onAuthorized] {
                    if (guard)
                        onAuthorized();
                },
                Qt::QueuedConnection);
        });
        break;
    }
    case Dictation::Authorization::Restricted:
    case Dictation::Authorization::Denied:
        dictation.openMicrophoneSettings();
        break;
    case Dictation::Authorization::Authorized:
        onAuthorized();
        break;
    case Dictation::Authorization::Other:
        break;
    }
}
