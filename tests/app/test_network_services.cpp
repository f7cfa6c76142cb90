/*
 * Runs NetworkServices, which makes the update check, the launch ping and the usage ping, against
 * a loopback HTTP server. It checks when requests reach the server and whether the network library
 * is mapped into the process. Requests made before start() are held, and they go out once it is
 * called. Ping results are logged through the ConsoleSink passed at construction, which these
 * tests collect in m_lines.
 */
#include "app/NetworkLibrary.h"
#include "app/NetworkServices.h"
#include "app/ServiceAddress.h"

#include "LoopbackHttpServer.h"
#include "TestPreferences.h"

#include <QtTest>

// The update check and the pings as the application holds them: their network library is loaded
// only once the window is on screen, and not at all when there is nothing to fetch or send. The
// library is loaded once per process, so these run in order.
class NetworkServicesTest : public QObject {
    Q_OBJECT
private slots:
    void unusableAddressesLoadNothing()
    {
        TestPreferences preferences;
        // An empty base and an ftp address are both unusable; the test expects no callback, no
        // logged line and no library loaded.
        NetworkServices services(preferences.get(), serviceAddress(QString(), QStringLiteral("/version.json")),
            serviceAddress(QStringLiteral("ftp://example.com"), QStringLiteral("/ping")), QStringLiteral("1.0.0"),
            collector());
        services.start();
        bool told = false;
        services.checkForUpdates([&](const QString&) { told = true; });
        services.sendLaunchPing();
        services.sendUsagePing();
        // Gives the event loop time to run anything that was queued.
        QTest::qWait(50);
        QVERIFY(!told);
        QVERIFY(m_lines.isEmpty());
        QVERIFY(!libraryLoaded());
    }

    void requestsWaitForStartThenGoOut()
    {
        LoopbackHttpServer server;
        // The server reports "1.10" while the app is "1.9"; the test expects it to count as newer,
        // which a plain string comparison would not give, since "1.10" sorts before "1.9".
        server.route("/version.json", { 200, "application/json", R"({"version":"1.10","downloadURL":"x"})", 0, 0, {} });
        server.route("/ping", { 200, "text/plain", "", 0, 0, {} });
        const QString base = server.url(QString()).toString();
        TestPreferences preferences;
        NetworkServices services(preferences.get(), serviceAddress(base, QStringLiteral("/version.json")),
            serviceAddress(base, QStringLiteral("/ping")), QStringLiteral("1.9"), collector());

        QString newerVersion;
        services.checkForUpdates([&](const QString& version) { newerVersion = version; });
        services.sendLaunchPing();
        services.sendUsagePing();
        // Before start() nothing reaches the server and the library stays unloaded.
        QTest::qWait(100);
        QVERIFY(server.requests().isEmpty());
        QVERIFY(!libraryLoaded());

        services.start();
        QTRY_COMPARE_WITH_TIMEOUT(newerVersion, QStringLiteral("1.10"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(m_lines, QStringList { QStringLiteral("Analytics ping sent successfully") }, 10000);
        // Three requests are expected: the update check and the two pings.
        QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 3, 10000);
        QStringList asked;
        for (const auto& request : server.requests())
            asked << QString::fromLatin1(request.method + ' ' + request.path + (request.body.contains("usage") ? " usage" : ""));
        asked.sort();
        QCOMPARE(asked, (QStringList { "GET /version.json", "POST /ping", "POST /ping usage" }));
        QVERIFY(libraryLoaded());

        // Once started, a request goes straight out.
        services.sendUsagePing();
        QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 4, 10000);
    }

private:
    ConsoleSink collector()
    {
        return [this](const QString& line) { m_lines.append(line); };
    }

    static bool libraryLoaded()
    {
        // Looks for the library's file name in this process's Linux memory map; where that file
        // cannot be opened it reports false.
        QFile maps(QStringLiteral("/proc/self/maps"));
        if (!maps.open(QIODevice::ReadOnly))
            return false;
        return maps.readAll().contains(QFile::encodeName(NetworkLibrary::libraryFileName()));
    }

    // Shared by both tests: the first expects it empty, the second expects exactly one line.
    QStringList m_lines;
};

// QTEST_MAIN creates an application object, whose event loop the waits and network replies run on.
QTEST_MAIN(NetworkServicesTest)
#include "test_network_services.moc"
