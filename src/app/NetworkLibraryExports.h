#pragma once

#include "app/NetworkLibrary.h"

#include <QtGlobal>

// What the network library offers to the application core, looked up by name when it is loaded.
// The caller owns what is made; the network clients share one connection manager.
extern "C" {
Q_DECL_EXPORT UpdateChecker* tavixNetworkMakeUpdateChecker(const QUrl& feedUrl, const QString& appVersion);
Q_DECL_EXPORT PingSending* tavixNetworkMakePingSender(
    Preferences& preferences, const QUrl& endpoint, const QString& appVersion, const ConsoleSink& console);
}
