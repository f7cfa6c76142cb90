#pragma once

#include <QString>

#include <functional>

// The usage ping throttle that AppState::trackUsage hands each use to.
class UsageTracker {
public:
    virtual ~UsageTracker() = default;
    virtual void trackUsage() = 0;
};

// The version feed. `onNewerVersion` runs on the main thread, at most once, when the feed names a
// version newer than the running one.
class UpdateChecker {
public:
    virtual ~UpdateChecker() = default;
    virtual void checkForUpdates(std::function<void(const QString& newerVersion)> onNewerVersion) = 0;
};

// The launch ping and the usage ping.
class PingSending {
public:
    virtual ~PingSending() = default;
    virtual void sendLaunchPing() = 0;
    virtual void sendUsagePing() = 0;
};
