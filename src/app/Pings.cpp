#include "app/Pings.h"

#include "app/StoreKeys.h"
#include "platform/Preferences.h"

#include <QUuid>

QString deviceIdentifier(Preferences& preferences)
{
    // Whatever another writer left there is used as it stands: raw bytes are read as their text,
    // and a text holding a comma comes back whole.
    if (const auto stored = preferences.data(StoreKeys::deviceId))
        return QString::fromUtf8(*stored);
    const QString made = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    preferences.setString(StoreKeys::deviceId, made);
    preferences.sync();
    return made;
}

EventLoopOneShotTimer::EventLoopOneShotTimer()
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        // The action may start the timer again; keep it alive while it runs.
        const auto action = m_action;
        if (action)
            action();
    });
}

void EventLoopOneShotTimer::start(double seconds, std::function<void()> action)
{
    m_action = std::move(action);
    m_timer.start(std::chrono::milliseconds(qint64(seconds * 1000.0)));
}

void EventLoopOneShotTimer::stop()
{
    m_timer.stop();
}

bool EventLoopOneShotTimer::isActive() const
{
    return m_timer.isActive();
}

UsagePingThrottle::UsagePingThrottle(const Clock& clock, std::unique_ptr<OneShotTimer> timer, std::function<void()> sendPing)
    : m_clock(clock)
    , m_timer(std::move(timer))
    , m_sendPing(std::move(sendPing))
{
}

void UsagePingThrottle::trackUsage()
{
    if (!m_lastUsagePingTime) {
        sendUsagePing();
        return;
    }
    const double elapsed = m_clock.now() - *m_lastUsagePingTime;
    if (elapsed < minimumInterval) {
        m_timer->stop();
        // The timer belongs to this object and dies with it, so the action never outlives it.
        m_timer->start(minimumInterval, [this] { sendUsagePing(); });
        return;
    }
    sendUsagePing();
}

void UsagePingThrottle::sendUsagePing()
{
    m_lastUsagePingTime = m_clock.now();
    m_timer->stop();
    if (m_sendPing)
        m_sendPing();
}
