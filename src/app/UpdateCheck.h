#pragma once

#include "app/AppServices.h"
#include "app/ServiceAddress.h"

#include <QObject>
#include <QUrl>

#include <optional>

class QNetworkAccessManager;

// Asks the version feed ("<base>/version.json") once which version is the newest and hands a
// version newer than the running one back on the main thread. Every failure is silent.
class FeedUpdateChecker final : public QObject, public UpdateChecker {
    Q_OBJECT
public:
    // An empty or unusable `feedUrl` fetches nothing.
    FeedUpdateChecker(QNetworkAccessManager& network, QUrl feedUrl, QString appVersion, QObject* parent = nullptr);

    // The feed document's address under a base address; invalid for an empty base or one that is
    // not http or https.
    static QUrl feedUrlFromBase(const QString& baseAddress)
    {
        return serviceAddress(baseAddress, QStringLiteral("/version.json"));
    }
    // The "version" of a feed document that has both "version" and "downloadURL" as texts.
    static std::optional<QString> versionFromFeed(const QByteArray& body);

    void checkForUpdates(std::function<void(const QString& newerVersion)> onNewerVersion) override;

    // A feed document is a few dozen bytes; anything past this is not one.
    static constexpr qint64 maximumFeedBytes = 64 * 1024;

signals:
    // The one check has ended, whatever came of it.
    void checkFinished();

private:
    QNetworkAccessManager& m_network;
    QUrl m_feedUrl;
    QString m_appVersion;
};
