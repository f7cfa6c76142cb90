#include "platform/dictation/Dictation.h"

#include <QCoreApplication>
#include <QPointer>

namespace {

class InertDictation final : public Dictation {
public:
    using Dictation::Dictation;
    Authorization authorizationStatus() const override { return Authorization::Other; }
    void requestAccess(std::function<void(bool)> answer) override { answer(false); }
    void start(QWidget*) override {}
    void stop() override {}
    void openMicrophoneSettings() override {}
};

} // namespace

Dictation& Dictation::applicationDictation()
{
    static QPointer<Dictation> instance;
    if (!instance)
        instance = new InertDictation(QCoreApplication::instance());
    return *instance;
}
