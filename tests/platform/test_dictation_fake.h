/*
 * Dictation engine for the controller tests that counts every call it receives. It answers
 * permission requests as `answer` says: at once, from a joined thread, or not until the test calls
 * the reply saved in `heldAnswer`.
 */
#pragma once

#include "platform/dictation/Dictation.h"

#include <QThread>
#include <QWidget>

#include <thread>

// A dictation engine that records what it was asked and answers the permission question as told.
class FakeDictation final : public Dictation {
public:
    enum class Answer { Grant, Refuse, GrantOnAnotherThread, Hold };

    Authorization status = Authorization::Authorized;
    Answer answer = Answer::Grant;
    std::function<void(bool)> heldAnswer;

    int requests = 0;
    int starts = 0;
    int stops = 0;
    int settingsOpened = 0;
    QWidget* startedIn = nullptr;
    bool startedOffMainThread = false;

    Authorization authorizationStatus() const override { return status; }

    // Grant and Refuse update `status` and call the reply before requestAccess returns;
    // GrantOnAnotherThread joins its thread, so the reply has also finished by then.
    void requestAccess(std::function<void(bool)> reply) override
    {
        ++requests;
        switch (answer) {
        case Answer::Grant:
            status = Authorization::Authorized;
            reply(true);
            break;
        case Answer::Refuse:
            status = Authorization::Denied;
            reply(false);
            break;
        case Answer::GrantOnAnotherThread: {
            status = Authorization::Authorized;
            std::thread thread([reply] { reply(true); });
            thread.join();
            break;
        }
        case Answer::Hold:
            heldAnswer = std::move(reply);
            break;
        }
    }

    void start(QWidget* textView) override
    {
        ++starts;
        startedIn = textView;
        // Or-assigned, so one start on another thread stays recorded through later starts.
        startedOffMainThread |= QThread::currentThread() != thread();
    }
    void stop() override { ++stops; }
    void openMicrophoneSettings() override { ++settingsOpened; }
};
