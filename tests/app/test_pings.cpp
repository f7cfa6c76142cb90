/*
 * Tests the analytics ping code against a local HTTP server and against a clock and timer that the
 * test drives by hand. Each test starts from an empty temporary preferences file, so the device
 * identifier is created, or left uncreated, only by the code under test. PingSender tests send
 * real POSTs through QNetworkAccessManager and collect the console lines it reports into m_lines
 * through collector(). UsagePingThrottle tests swap in the fake clock and timer, so each ping's
 * moment is stepped through exactly, with no waiting.
 */
#include "app/PingSender.h"
#include "app/Pings.h"
#include "app/StoreKeys.h"
#include "platform/Preferences.h"

#include "LoopbackHttpServer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

namespace {

// Time is whatever the test last stored in current; it never advances by itself.
class FakeClock final : public Clock {
public:
    Timestamp now() const override { return current; }
    Timestamp current = 0;
};

// Records when it is due; the test fires it when its clock passes that moment.
class FakeTimer final : public OneShotTimer {
public:
    explicit FakeTimer(const FakeClock& clock)
        : m_clock(clock)
    {
    }
    // The due time is the fake clock's time plus the delay, so tests read the scheduled moment
    // from dueAt; a second start replaces both the moment and the action.
    void start(double seconds, std::function<void()> action) override
    {
        dueAt = m_clock.now() + seconds;
        m_action = std::move(action);
        ++starts;
    }
    void stop() override { dueAt.reset(); }
    bool isActive() const override { return dueAt.has_value(); }
    // dueAt is cleared before the action runs, so an action that starts the timer again keeps its
    // new due time instead of losing it to this reset.
    void fire()
    {
        dueAt.reset();
        m_action();
    }

    std::optional<Timestamp> dueAt;
    int starts = 0;

private:
    // Held by reference, so the clock must outlive the timer; the tests declare the clock first.
    const FakeClock& m_clock;
    std::function<void()> m_action;
};

QJsonObject bodyOf(const LoopbackHttpServer::Request& request)
{
    return QJsonDocument::fromJson(request.body).object();
}

} // namespace

class PingsTest : public QObject {
    Q_OBJECT
private slots:
    // Runs before every test function: with a fresh directory no identifier is stored yet, and
    // m_lines drops the previous test's console lines.
    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        m_preferences = std::make_unique<Preferences>(m_home->filePath(QStringLiteral("Tavix.conf")));
        m_lines.clear();
    }

    void deviceIdentifierIsMadeOnceAndKept()
    {
        const QString made = deviceIdentifier(*m_preferences);
        QCOMPARE(made.size(), 36);
        QCOMPARE(made, made.toUpper());
        QVERIFY(!QUuid::fromString(made).isNull());
        // Stored durably: another reader of the file sees it, and later calls give the same text.
        Preferences reread(m_preferences->filePath());
        QCOMPARE(reread.string(StoreKeys::deviceId), made);
        QCOMPARE(deviceIdentifier(reread), made);

        // A stored value is used as it stands, UUID or not.
        m_preferences->setString(StoreKeys::deviceId, QStringLiteral("not a uuid"));
        QCOMPARE(deviceIdentifier(*m_preferences), QStringLiteral("not a uuid"));
    }

    void storedIdentifierIsUsedAsItStands_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("storedAsText");
        // @ByteArray(...) is the stored byte form; the other rows are plain text that must come
        // back whole, commas and spaces included, with enclosing quotes removed.
        QTest::newRow("raw bytes") << QByteArray("tavixDeviceId=@ByteArray(raw-id)") << QStringLiteral("raw-id") << false;
        QTest::newRow("text with a comma") << QByteArray("tavixDeviceId=first,second") << QStringLiteral("first,second") << true;
        QTest::newRow("text with commas and spaces") << QByteArray("tavixDeviceId = my laptop, home, 2024")
                                                    << QStringLiteral("my laptop, home, 2024") << true;
        QTest::newRow("quoted text") << QByteArray("tavixDeviceId=\"AB-12\"") << QStringLiteral("AB-12") << true;
    }
    void storedIdentifierIsUsedAsItStands()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, expected);
        QFETCH(bool, storedAsText);
        QFile file(m_home->filePath(QStringLiteral("written-elsewhere.conf")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[General]\n" + line + "\n");
        file.close();
        Preferences preferences(file.fileName());
        QCOMPARE(deviceIdentifier(preferences), expected);
        Preferences reread(file.fileName());
        QCOMPARE(deviceIdentifier(reread), expected); // nothing replaced it on disk

        // The next save writes it back as it was written: a text as a text, bytes as bytes.
        reread.setString(QStringLiteral("other"), QStringLiteral("x"));
        // Changing an unrelated key and syncing rewrites the file, which is the save that could
        // alter the identifier's stored form.
        QVERIFY(reread.sync());
        Preferences saved(file.fileName());
        // string() gives no value for the byte form, yet deviceIdentifier still reads it, so the
        // save kept it as bytes.
        QCOMPARE(saved.string(StoreKeys::deviceId), storedAsText ? std::optional(expected) : std::nullopt);
        QCOMPARE(deviceIdentifier(saved), expected);
    }

    void launchPingRequestAndConsoleLine_data()
    {
        QTest::addColumn<int>("status");
        // Any HTTP answer counts as sent, whatever its status; only a request with no answer is
        // reported as a failure.
        QTest::newRow("ok") << 200;
        QTest::newRow("server error still counts as sent") << 500;
        QTest::newRow("not found still counts as sent") << 404;
    }

    void launchPingRequestAndConsoleLine()
    {
        QFETCH(int, status);
        LoopbackHttpServer server;
        server.route("/ping", { status, "text/plain", "whatever", 0, 0, {} });
        QNetworkAccessManager network;
        PingSender pings(network, *m_preferences, PingSender::endpointFromBase(server.url(QString()).toString()),
            QStringLiteral("1.0.0"), collector());
        pings.sendLaunchPing();
        // The reply arrives asynchronously, so this runs the event loop for up to 10 seconds until
        // one line appears.
        QTRY_COMPARE_WITH_TIMEOUT(m_lines.size(), 1, 10000);
        QCOMPARE(m_lines.first(), QStringLiteral("Analytics ping sent successfully"));

        QCOMPARE(server.requests().size(), 1);
        const auto& request = server.requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, QByteArray("/ping"));
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
        QVERIFY2(!request.body.contains(' ') && !request.body.contains('\n'), request.body.constData());
        const QJsonObject body = bodyOf(request);
        // keys() returns sorted names, so this demands exactly these two keys and no others.
        QCOMPARE(body.keys(), (QStringList { "appVersion", "deviceId" }));
        QCOMPARE(body.value("appVersion").toString(), QStringLiteral("1.0.0"));
        // The sent identifier is the one now stored, so sending is what created and saved it.
        QCOMPARE(body.value("deviceId").toString(), *m_preferences->string(StoreKeys::deviceId));
    }

    void launchPingWithoutAnAnswerSaysWhy()
    {
        LoopbackHttpServer server;
        const QUrl endpoint = PingSender::endpointFromBase(server.url(QString()).toString());
        // Closing the server after taking its address leaves an endpoint that nothing answers.
        server.close();
        QNetworkAccessManager network;
        PingSender pings(network, *m_preferences, endpoint, QStringLiteral("1.0.0"), collector());
        pings.sendLaunchPing();
        QTRY_COMPARE_WITH_TIMEOUT(m_lines.size(), 1, 10000);
        QVERIFY2(m_lines.first().startsWith(QStringLiteral("Analytics ping failed: ")), qPrintable(m_lines.first()));
        QVERIFY(m_lines.first().size() > QStringLiteral("Analytics ping failed: ").size());
    }

    void usagePingCarriesTheEventAndWritesNothing()
    {
        LoopbackHttpServer server;
        server.route("/ping", { 200, "text/plain", {}, 0, 0, {} });
        QNetworkAccessManager network;
        // Finished replies are counted because the usage ping writes no console line to wait for.
        QSignalSpy finished(&network, &QNetworkAccessManager::finished);
        PingSender pings(network, *m_preferences, PingSender::endpointFromBase(server.url(QString()).toString()),
            QStringLiteral("1.0.0"), collector());
        pings.sendLaunchPing();
        pings.sendUsagePing();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 10000);
        QCOMPARE(server.requests().size(), 2);
        const QJsonObject launch = bodyOf(server.requests().at(0));
        const QJsonObject usage = bodyOf(server.requests().at(1));
        QCOMPARE(usage.keys(), (QStringList { "appVersion", "deviceId", "event" }));
        QCOMPARE(usage.value("event").toString(), QStringLiteral("usage"));
        // Both pings carry the same identifier.
        QCOMPARE(usage.value("deviceId"), launch.value("deviceId"));
        QCOMPARE(m_lines, QStringList { QStringLiteral("Analytics ping sent successfully") });
    }

    void emptyAddressSendsNothing()
    {
        QNetworkAccessManager network;
        QSignalSpy finished(&network, &QNetworkAccessManager::finished);
        // An empty base address gives an endpoint at which both sends do nothing.
        PingSender pings(network, *m_preferences, PingSender::endpointFromBase(QString()), QStringLiteral("1.0.0"), collector());
        pings.sendLaunchPing();
        pings.sendUsagePing();
        QTest::qWait(50);
        QCOMPARE(finished.size(), 0);
        QVERIFY(m_lines.isEmpty());
        // Nothing was sent, so no identifier was needed.
        QVERIFY(!m_preferences->contains(StoreKeys::deviceId));
    }

    void usagePingThrottle_data()
    {
        QTest::addColumn<QList<double>>("sends");
        QTest::addColumn<QList<double>>("pings");
        // A send within 300 of the last ping moves the pending ping to 300 after itself: 0 pings
        // at once, 100 schedules 400, 250 moves it to 550.
        QTest::newRow("0, 100, 250") << QList<double> { 0, 100, 250 } << QList<double> { 0, 550 };
        QTest::newRow("0, 400") << QList<double> { 0, 400 } << QList<double> { 0, 400 };
        QTest::newRow("0, exactly 300") << QList<double> { 0, 300 } << QList<double> { 0, 300 };
        // The pending ping fires at 400 before the send at 420, which is then 20 after a ping, so
        // the next is due at 720.
        QTest::newRow("0, 100, 420") << QList<double> { 0, 100, 420 } << QList<double> { 0, 400, 720 };
        // A send earlier than the last ping counts as inside the window: -50 schedules 250, then
        // -20 moves it to 280.
        QTest::newRow("clock set back re-arms") << QList<double> { 0, -50, -20 } << QList<double> { 0, 280 };
        QTest::newRow("single send") << QList<double> { 5 } << QList<double> { 5 };
    }

    void usagePingThrottle()
    {
        QFETCH(QList<double>, sends);
        QFETCH(QList<double>, pings);

        FakeClock clock;
        auto ownedTimer = std::make_unique<FakeTimer>(clock);
        FakeTimer& timer = *ownedTimer;
        QList<double> pinged;
        // The callback records the clock, which runPendingUntil sets to the due moment first, so
        // pinged holds scheduled times.
        UsagePingThrottle throttle(clock, std::move(ownedTimer), [&] { pinged.append(clock.current); });

        // Fires at most one pending ping, and only if it fell due by the given moment.
        auto runPendingUntil = [&](double moment) {
            if (timer.dueAt && *timer.dueAt <= moment) {
                clock.current = *timer.dueAt;
                timer.fire();
            }
        };
        for (double at : sends) {
            runPendingUntil(at);
            clock.current = at;
            throttle.trackUsage();
        }
        // A far-off moment flushes whatever is still pending after the last send.
        runPendingUntil(1e9);
        QCOMPARE(pinged, pings);
        QVERIFY(!throttle.hasPendingPing());
    }

    void pendingPingIsDroppedByAnImmediateOne()
    {
        FakeClock clock;
        auto ownedTimer = std::make_unique<FakeTimer>(clock);
        FakeTimer& timer = *ownedTimer;
        int sent = 0;
        UsagePingThrottle throttle(clock, std::move(ownedTimer), [&] { ++sent; });
        throttle.trackUsage();
        clock.current = 100;
        throttle.trackUsage();
        // The use at 100 comes 100 after the ping at 0, so a ping is scheduled 300 after it.
        QCOMPARE(timer.dueAt, std::optional<Timestamp>(400));
        // The pending ping is not run (a clock that jumped ahead); the next send pings at once.
        clock.current = 900;
        throttle.trackUsage();
        QCOMPARE(sent, 2);
        // The immediate ping also stopped the timer, so the skipped ping can never run later.
        QVERIFY(!timer.isActive());
        QCOMPARE(throttle.lastUsagePingTime(), std::optional<Timestamp>(900));
    }

private:
    // The sink captures this, so it must not be called after the test object is gone.
    ConsoleSink collector()
    {
        return [this](const QString& line) { m_lines.append(line); };
    }

    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<Preferences> m_preferences;
    QStringList m_lines;
};

// QTEST_MAIN creates an application object, whose event loop the network replies and QTRY waits
// depend on.
QTEST_MAIN(PingsTest)
#include "test_pings.moc"
