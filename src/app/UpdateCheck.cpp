/*
 * Fetches the version feed with one GET and, when its version orders above the running one, calls
 * the given function on this checker's thread. Every path ends in one checkFinished signal. The
 * reply is parented to the checker, and both the size watch and the finish handler are tied to the
 * reply's life.
 */
#include "app/UpdateCheck.h"

#include "app/VersionCompare.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

FeedUpdateChecker::FeedUpdateChecker(QNetworkAccessManager& network, QUrl feedUrl, QString appVersion, QObject* parent)
    : QObject(parent)
    , m_network(network)
    , m_feedUrl(std::move(feedUrl))
    , m_appVersion(std::move(appVersion))
{
}

std::optional<QString> FeedUpdateChecker::versionFromFeed(const QByteArray& body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue version = object.value(QLatin1String("version"));
    const QJsonValue downloadUrl = object.value(QLatin1String("downloadURL"));
    if (!version.isString() || !downloadUrl.isString())
        return std::nullopt;
    return version.toString();
}

void FeedUpdateChecker::checkForUpdates(std::function<void(const QString& newerVersion)> onNewerVersion)
{
    // With no usable address or no running version to compare against, nothing is fetched, but
    // checkFinished still goes out so a waiting caller is not left hanging.
    if (!m_feedUrl.isValid() || m_appVersion.isEmpty()) {
        emit checkFinished();
        return;
    }
    QNetworkRequest request(m_feedUrl);
    // The usual client default for a request that gets no answer.
    request.setTransferTimeout(60 * 1000);
    QNetworkReply* reply = m_network.get(request);
    // Aborts as soon as more than the cap has arrived; the abort ends the reply with a cancel
    // error, which the finish handler treats as incomplete.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > maximumFeedBytes)
            reply->abort();
    });
    // The reply belongs to this checker: should the checker go first, the answer is dropped.
    reply->setParent(this);
    connect(reply, &QNetworkReply::finished, this, [this, reply, onNewerVersion = std::move(onNewerVersion)] {
        reply->deleteLater();
        // Asking for one byte past the cap tells an oversized body apart: 64 KiB plus one byte
        // fails the size test below, while exactly 64 KiB passes.
        const QByteArray body = reply->read(maximumFeedBytes + 1);
        const bool complete = reply->error() != QNetworkReply::OperationCanceledError;
        if (complete && !body.isEmpty() && body.size() <= maximumFeedBytes) {
            const std::optional<QString> version = versionFromFeed(body);
            if (version && isNewerVersion(*version, m_appVersion))
                onNewerVersion(*version);
        }
        emit checkFinished();
    });
}
