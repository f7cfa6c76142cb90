/*
 * Holds update checks and pings asked for before start, then replays them, creating the network
 * library's clients only at first real use. start runs the held check first, then the launch ping,
 * then the usage ping. A held check is one callback, so a later request before start replaces an
 * earlier one; pings are flags, so repeats collapse into one.
 */
#include "app/NetworkServices.h"

#include "app/NetworkLibrary.h"

#include <utility>

NetworkServices::NetworkServices(
    Preferences& preferences, QUrl feedUrl, QUrl pingEndpoint, QString appVersion, ConsoleSink console)
    : m_preferences(preferences)
    , m_feedUrl(std::move(feedUrl))
    , m_pingEndpoint(std::move(pingEndpoint))
    , m_appVersion(std::move(appVersion))
    , m_console(std::move(console))
{
}

NetworkServices::~NetworkServices() = default;

void NetworkServices::start()
{
    if (m_started)
        return;
    m_started = true;
    // m_started is already set, so the replayed calls go through instead of being held again.
    if (m_waitingCheck)
        checkForUpdates(std::exchange(m_waitingCheck, {}));
    if (std::exchange(m_launchPingWaiting, false))
        sendLaunchPing();
    if (std::exchange(m_usagePingWaiting, false))
        sendUsagePing();
}

void NetworkServices::checkForUpdates(std::function<void(const QString& newerVersion)> onNewerVersion)
{
    // An unusable feed address or an empty callback drops the request without loading the library.
    if (!m_feedUrl.isValid() || !onNewerVersion)
        return;
    if (!m_started) {
        m_waitingCheck = std::move(onNewerVersion);
        return;
    }
    if (!m_updateChecker)
        m_updateChecker = NetworkLibrary::makeUpdateChecker(m_feedUrl, m_appVersion);
    if (m_updateChecker)
        m_updateChecker->checkForUpdates(std::move(onNewerVersion));
}

void NetworkServices::sendLaunchPing()
{
    if (!m_started)
        m_launchPingWaiting = true;
    else if (PingSending* sender = pingSender())
        sender->sendLaunchPing();
}

void NetworkServices::sendUsagePing()
{
    if (!m_started)
        m_usagePingWaiting = true;
    else if (PingSending* sender = pingSender())
        sender->sendUsagePing();
}

PingSending* NetworkServices::pingSender()
{
    if (!m_pingEndpoint.isValid())
        return nullptr;
    if (!m_pingSender)
        m_pingSender = NetworkLibrary::makePingSender(m_preferences, m_pingEndpoint, m_appVersion, m_console);
    return m_pingSender.get();
}
