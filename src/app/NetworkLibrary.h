#pragma once

#include "app/AppServices.h"
#include "app/ConsoleLine.h"

#include <QUrl>

#include <memory>

class LazyLibrary;
class Preferences;

// The update check, the pings and the link previews need Qt's network module, which brings a
// dozen system libraries whose loading would take a good part of the application's start. They
// live in a library of their own, the network library, loaded the first time one of them is made.
// Main thread.
namespace NetworkLibrary {

// The network library's file, as the build places it beside the application.
QString libraryFileName();
LazyLibrary& library();

// Null when the network library cannot be loaded (a warning says why, once).
std::unique_ptr<UpdateChecker> makeUpdateChecker(const QUrl& feedUrl, const QString& appVersion);
std::unique_ptr<PingSending> makePingSender(
    Preferences& preferences, const QUrl& endpoint, const QString& appVersion, const ConsoleSink& console);

} // namespace NetworkLibrary
