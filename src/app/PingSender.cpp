/*
 * Sends the launch and usage pings as JSON POSTs through a shared network manager. Both public
 * calls go through send. It builds the body from the device identifier and app version, posts it,
 * and discards whatever the server returns. When a callback is given, it reports on finish whether
 * any HTTP answer arrived. Each reply deletes itself once finished.
 */
#include "app/PingSender.h"

#include "app/Pings.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

PingSender::PingSender(QNetworkAccessManager& network, Preferences& preferences, QUrl endpoint, QString appVersion,
    ConsoleSink console)
    : m_network(network)
    , m_preferences(preferences)
    , m_endpoint(std::move(endpoint))
    , m_appVersion(appVersion.isEmpty() ? QStringLiteral("unknown") : std::move(appVersion))
    , m_console(std::move(console))
{
}

void PingSender::sendLaunchPing()
{
    // Captures the console by value rather than this, so the finish handler does not reach back
    // into the sender.
    send({}, [console = m_console](const QString* transportError) {
        if (transportError)
            console(QStringLiteral("Analytics ping failed: ") + *transportError);
        else
            console(QStringLiteral("Analytics ping sent successfully"));
    });
}

void PingSender::sendUsagePing()
{
    // No callback: on finish the reply is only deleted, so nothing is written to the console.
    send("usage", {});
}

void PingSender::send(const QByteArray& event, std::function<void(const QString* transportError)> done)
{
    // Returns before posting, so the launch ping writes no console line either.
    if (!m_endpoint.isValid())
        return;
    QJsonObject body {
        { QStringLiteral("deviceId"), deviceIdentifier(m_preferences) },
        { QStringLiteral("appVersion"), m_appVersion },
    };
    if (!event.isEmpty())
        body.insert(QStringLiteral("event"), QString::fromUtf8(event));

    QNetworkRequest request(m_endpoint);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // A transfer stalled for 60 seconds is aborted. It then finishes with no HTTP status and its
    // error string as the reason.
    request.setTransferTimeout(60 * 1000);
    QNetworkReply* reply = m_network.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    // Nothing reads the answer: drop it as it comes so a large one is never held.
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply] { reply->skip(reply->bytesAvailable()); });
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, done = std::move(done)] {
        reply->deleteLater();
        if (!done)
            return;
        // Any HTTP answer, error statuses included, means the ping arrived.
        const bool answered = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
        if (answered) {
            done(nullptr);
        } else {
            const QString reason = reply->errorString();
            done(&reason);
        }
    });
}
