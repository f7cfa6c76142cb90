#include "app/Pings.h"

#include "app/StoreKeys.h"
#include "platform/Preferences.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUuid>

QString deviceIdentifier(Preferences& preferences)
{
    // Whatever another writer left there is used as it stands: raw bytes are read as their text,
    // and a text holding a comma comes back whole.
    if (const auto stored = preferences.data(StoreKeys::deviceId))
        return QString::fromUtf8(*stored);
    const QString made = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    preferences.setString(StoreKeys::deviceId, made);
    preferences.sync();
    return made;
}

PingSender::PingSender(QNetworkAccessManager& network, Preferences& preferences, QUrl endpoint, QString appVersion,
    ConsoleSink console)
    : m_network(network)
    , m_preferences(preferences)
    , m_endpoint(std::move(endpoint))
    , m_appVersion(appVersion.isEmpty() ? QStringLiteral("unknown") : std::move(appVersion))
    , m_console(std::move(console))
{
}

QUrl PingSender::endpointFromBase(const QString& baseAddress)
{
    QString base = baseAddress.trimmed();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    if (base.isEmpty())
        return {};
    const QUrl url(base + QStringLiteral("/ping"), QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return {};
    return url;
}

void PingSender::sendLaunchPing()
{
    send({}, [console = m_console](const QString* transportError) {
        if (transportError)
            console(QStringLiteral("Analytics ping failed: ") + *transportError);
        else
            console(QStringLiteral("Analytics ping sent successfully"));
    });
}

void PingSender::sendUsagePing()
{
    send("usage", {});
}

void PingSender::send(const QByteArray& event, std::function<void(const QString* transportError)> done)
{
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

EventLoopOneShotTimer::EventLoopOneShotTimer()
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        // The action may start the timer again; keep it alive while it runs.
        const auto action = m_action;
        if (action)
            action();
    });
}

void EventLoopOneShotTimer::start(double seconds, std::function<void()> action)
{
    m_action = std::move(action);
    m_timer.start(std::chrono::milliseconds(qint64(seconds * 1000.0)));
}

void EventLoopOneShotTimer::stop()
{
    m_timer.stop();
}

bool EventLoopOneShotTimer::isActive() const
{
    return m_timer.isActive();
}

UsagePingThrottle::UsagePingThrottle(const Clock& clock, std::unique_ptr<OneShotTimer> timer, std::function<void()> sendPing)
    : m_clock(clock)
    , m_timer(std::move(timer))
    , m_sendPing(std::move(sendPing))
{
}

void UsagePingThrottle::trackUsage()
{
    if (!m_lastUsagePingTime) {
        sendUsagePing();
        return;
    }
    const double elapsed = m_clock.now() - *m_lastUsagePingTime;
    if (elapsed < minimumInterval) {
        m_timer->stop();
        // The timer belongs to this object and dies with it, so the action never outlives it.
        m_timer->start(minimumInterval, [this] { sendUsagePing(); });
        return;
    }
    sendUsagePing();
}

void UsagePingThrottle::sendUsagePing()
{
    m_lastUsagePingTime = m_clock.now();
    m_timer->stop();
    if (m_sendPing)
        m_sendPing();
}
