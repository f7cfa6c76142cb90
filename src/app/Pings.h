#pragma once

#include "app/AppServices.h"
#include "app/Clock.h"
#include "app/ConsoleLine.h"

#include <QObject>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class Preferences;
class QNetworkAccessManager;

// The anonymous identifier of this installation: the text under "tavixDeviceId", made (a new
// upper-case UUID) and stored durably on first need. A stored value is used as it stands.
QString deviceIdentifier(Preferences& preferences);

// The two anonymous pings to "<base>/ping": a POST of a compact JSON object with "deviceId" and
// "appVersion" (and "event": "usage" for the usage ping). Replies are not looked at.
class PingSender {
public:
    // An empty or unusable `endpoint` sends nothing.
    PingSender(QNetworkAccessManager& network, Preferences& preferences, QUrl endpoint, QString appVersion,
        ConsoleSink console = standardOutput());

    // The ping address under a base address; invalid for an empty base or one that is not http or https.
    static QUrl endpointFromBase(const QString& baseAddress);

    // Writes "Analytics ping sent successfully" once any answer arrived (whatever its HTTP status),
    // or "Analytics ping failed: " and the reason when none did.
    void sendLaunchPing();
    // Silent, whatever happens.
    void sendUsagePing();

private:
    void send(const QByteArray& event, std::function<void(const QString* transportError)> done);

    QNetworkAccessManager& m_network;
    Preferences& m_preferences;
    QUrl m_endpoint;
    QString m_appVersion;
    ConsoleSink m_console;
};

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
