/*
 * Loads the network library on demand and makes its update checker and ping sender through
 * functions looked up by name.
 */
#include "app/NetworkLibrary.h"

#include "app/NetworkLibraryExports.h"
#include "platform/LazyLibrary.h"

namespace NetworkLibrary {

QString libraryFileName()
{
    return QStringLiteral(TAVIX_NETWORK_LIBRARY_FILE);
}

LazyLibrary& library()
{
    // Made once, on the first call; the text names what is off when the library cannot be loaded.
    static LazyLibrary library(libraryFileName(), QStringLiteral(TAVIX_NETWORK_LIBRARY_PATH),
        QStringLiteral("the update check, the pings and link previews are off"));
    return library;
}

std::unique_ptr<UpdateChecker> makeUpdateChecker(const QUrl& feedUrl, const QString& appVersion)
{
    auto* make = library().resolve<decltype(tavixNetworkMakeUpdateChecker)>("tavixNetworkMakeUpdateChecker");
    // When the function cannot be resolved, the result is null and nothing is made.
    return std::unique_ptr<UpdateChecker>(make ? make(feedUrl, appVersion) : nullptr);
}

std::unique_ptr<PingSending> makePingSender(
    Preferences& preferences, const QUrl& endpoint, const QString& appVersion, const ConsoleSink& console)
{
    auto* make = library().resolve<decltype(tavixNetworkMakePingSender)>("tavixNetworkMakePingSender");
    return std::unique_ptr<PingSending>(make ? make(preferences, endpoint, appVersion, console) : nullptr);
}

} // namespace NetworkLibrary
