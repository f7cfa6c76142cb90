#pragma once

#include "app/AppServices.h"
#include "app/Clock.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class Preferences;

// The anonymous identifier of this installation: the text under "tavixDeviceId", made (a new
// upper-case UUID) and stored durably on first need. A stored value is used as it stands.
QString deviceIdentifier(Preferences& preferences);

// A one-shot timer that tests can fire by hand.
class OneShotTimer {
public:
    virtual ~OneShotTimer() = default;
    virtual void start(double seconds, std::function<void()> action) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

// On the main event loop.
class EventLoopOneShotTimer final : public OneShotTimer {
public:
    EventLoopOneShotTimer();
    void start(double seconds, std::function<void()> action) override;
    void stop() override;
    bool isActive() const override;

private:
    QTimer m_timer;
    std::function<void()> m_action;
};

// At most one usage ping every 300 seconds: the first use of a run pings at once; a use within 300
// seconds of the last ping (re)schedules a single ping for 300 seconds after that use; a later use
// pings at once and drops the pending one. A clock set back counts as "within".
class UsagePingThrottle final : public UsageTracker {
public:
    static constexpr double minimumInterval = 300.0;

    UsagePingThrottle(const Clock& clock, std::unique_ptr<OneShotTimer> timer, std::function<void()> sendPing);

    void trackUsage() override;
    void sendUsagePing();

    const std::optional<Timestamp>& lastUsagePingTime() const { return m_lastUsagePingTime; }
    bool hasPendingPing() const { return m_timer->isActive(); }

private:
    const Clock& m_clock;
    std::unique_ptr<OneShotTimer> m_timer;
    std::function<void()> m_sendPing;
    std::optional<Timestamp> m_lastUsagePingTime;
};
