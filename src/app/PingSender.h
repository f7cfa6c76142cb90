#pragma once

#include "app/AppServices.h"
#include "app/ConsoleLine.h"
#include "app/ServiceAddress.h"

#include <QUrl>

#include <functional>

class Preferences;
class QNetworkAccessManager;

// The two anonymous pings to "<base>/ping": a POST of a compact JSON object with "deviceId" and
// "appVersion" (and "event": "usage" for the usage ping). Replies are not looked at.
class PingSender final : public PingSending {
public:
    // An empty or unusable `endpoint` sends nothing.
    PingSender(QNetworkAccessManager& network, Preferences& preferences, QUrl endpoint, QString appVersion,
        ConsoleSink console = standardOutput());

    // The ping address under a base address; invalid for an empty base or one that is not http or https.
    static QUrl endpointFromBase(const QString& baseAddress) { return serviceAddress(baseAddress, QStringLiteral("/ping")); }

    // Writes "Analytics ping sent successfully" once any answer arrived (whatever its HTTP status),
    // or "Analytics ping failed: " and the reason when none did.
    void sendLaunchPing() override;
    // Silent, whatever happens.
    void sendUsagePing() override;

private:
    void send(const QByteArray& event, std::function<void(const QString* transportError)> done);

    QNetworkAccessManager& m_network;
    Preferences& m_preferences;
    QUrl m_endpoint;
    QString m_appVersion;
    ConsoleSink m_console;
};
