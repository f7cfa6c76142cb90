/*
 * The network library's two entry points, each building its client on one network access manager
 * shared by every client.
 */
#include "app/NetworkLibraryExports.h"

#include "app/PingSender.h"
#include "app/UpdateCheck.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>

namespace {

// Made with the first client and kept until the application object goes.
QNetworkAccessManager& sharedNetwork()
{
    // Parented to the application object, which deletes it; made on the first call, so only once a
    // client is asked for.
    static QNetworkAccessManager* const network = new QNetworkAccessManager(QCoreApplication::instance());
    return *network;
}

} // namespace

UpdateChecker* tavixNetworkMakeUpdateChecker(const QUrl& feedUrl, const QString& appVersion)
{
    return new FeedUpdateChecker(sharedNetwork(), feedUrl, appVersion);
}

PingSending* tavixNetworkMakePingSender(
    Preferences& preferences, const QUrl& endpoint, const QString& appVersion, const ConsoleSink& console)
{
    return new PingSender(sharedNetwork(), preferences, endpoint, appVersion, console);
}
