#pragma once

#include "app/AppServices.h"
#include "app/ConsoleLine.h"

#include <QUrl>

#include <functional>
#include <memory>

class Preferences;

// The application's update check and pings, made in the network library. That library is loaded
// only once `start` has been called (the application calls it when its window is on screen), and
// never for an address that cannot be used; what was asked before then is done then. Without the
// library, the check and the pings are quietly off. Main thread.
class NetworkServices final : public UpdateChecker, public PingSending {
public:
    NetworkServices(Preferences& preferences, QUrl feedUrl, QUrl pingEndpoint, QString appVersion, ConsoleSink console);
    ~NetworkServices() override;

    void start();

    void checkForUpdates(std::function<void(const QString& newerVersion)> onNewerVersion) override;
    void sendLaunchPing() override;
    void sendUsagePing() override;

private:
    PingSending* pingSender();

    Preferences& m_preferences;
    QUrl m_feedUrl;
    QUrl m_pingEndpoint;
    QString m_appVersion;
    ConsoleSink m_console;
    bool m_started = false;
    std::function<void(const QString&)> m_waitingCheck;
    bool m_launchPingWaiting = false;
    bool m_usagePingWaiting = false;
    std::unique_ptr<UpdateChecker> m_updateChecker;
    std::unique_ptr<PingSending> m_pingSender;
};
