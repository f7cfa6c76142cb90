/*
 * Tests the update check end to end. Version strings are compared by numeric runs and literal
 * characters. A feed address is derived from a base address. Answers from a loopback HTTP server
 * either announce a newer version through the application state or leave it unchanged. runCheck
 * wires a feed checker reporting version 1.0.0 into a fresh AppState with its own temporary home.
 * It waits for the single checkFinished signal, then reads the state's update flag and latest
 * version.
 */
#include "app/AppState.h"
#include "app/UpdateCheck.h"
#include "app/VersionCompare.h"
#include "platform/Preferences.h"

#include "LoopbackHttpServer.h"

#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// Feed documents are written with single quotes to keep the table readable.
static QByteArray json(const char* text)
{
    // Every single quote becomes a double quote, so a table body cannot contain a literal single
    // quote.
    return QByteArray(text).replace('\'', '"');
}

// The version feed as the application state sees it: which answers announce an update and which
// leave everything as it was.
class UpdateCheckTest : public QObject {
    Q_OBJECT
private slots:
    void versionsCompareByNumbers_data()
    {
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("right");
        QTest::addColumn<int>("order");
        QTest::newRow("second number 10 after 9") << "1.10" << "1.9" << 1;
        QTest::newRow("equal") << "1.0.0" << "1.0.0" << 0;
        QTest::newRow("older") << "0.9.9" << "1.0.0" << -1;
        QTest::newRow("one more component is newer") << "1.2.0" << "1.2" << 1;
        QTest::newRow("leading zeros are the same number") << "1.02" << "1.2" << 0;
        QTest::newRow("longer digit run is larger") << "2.100" << "2.99" << 1;
        // Both numbers exceed the unsigned 64-bit range, so the comparison must work on the digit
        // runs themselves rather than parsed integers.
        QTest::newRow("numbers past 64 bits") << "1.184467440737095516160" << "1.184467440737095516159" << 1;
        QTest::newRow("letters literally, case-sensitive") << "1.0b" << "1.0a" << 1;
        QTest::newRow("upper case before lower case") << "1.0B" << "1.0a" << -1;
        QTest::newRow("empty before anything") << "" << "0" << -1;
        // Where one side has digits and the other a letter, the digits sort first.
        QTest::newRow("digits against a letter") << "1.0.1" << "1.0.a" << -1;
    }

    void versionsCompareByNumbers()
    {
        QFETCH(QString, left);
        QFETCH(QString, right);
        QFETCH(int, order);
        // compareVersions may return any magnitude, so only its sign is compared. The swapped call
        // checks that reversing the arguments reverses the order.
        const auto sign = [](int value) { return (value > 0) - (value < 0); };
        QCOMPARE(sign(compareVersions(left, right)), order);
        QCOMPARE(sign(compareVersions(right, left)), -order);
    }

    void feedAddress_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("expected");
        // An empty result means no feed is fetched.
        QTest::newRow("empty fetches nothing") << "" << "";
        QTest::newRow("base") << "https://example.com" << "https://example.com/version.json";
        // The trailing slash is kept without doubling it before the file name.
        QTest::newRow("trailing slash") << "https://example.com/tavix/" << "https://example.com/tavix/version.json";
        QTest::newRow("not http") << "file:///etc" << "";
        QTest::newRow("not an address") << "::::" << "";
    }

    void feedAddress()
    {
        QFETCH(QString, base);
        QFETCH(QString, expected);
        QCOMPARE(FeedUpdateChecker::feedUrlFromBase(base).toString(), expected);
    }

    void feedAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("announced"); // empty: nothing changes

        // runCheck runs as version 1.0.0, so 1.10.0 is newer because 10 is compared as a number,
        // not as text.
        QTest::newRow("newer") << 200 << json("{'version':'1.10.0','downloadURL':'https://x'}") << "1.10.0";
        QTest::newRow("newer by one more component")
            << 200 << json("{'version':'1.0.0.1','downloadURL':'https://x'}") << "1.0.0.1";
        QTest::newRow("other keys ignored")
            << 200 << json("{'version':'2.0','downloadURL':'','notes':[1,2]}") << "2.0";
        // A 500 answer with a valid newer document still announces it.
        QTest::newRow("status not looked at")
            << 500 << json("{'version':'3.0','downloadURL':'https://x'}") << "3.0";
        QTest::newRow("equal") << 200 << json("{'version':'1.0.0','downloadURL':'https://x'}") << "";
        QTest::newRow("older") << 200 << json("{'version':'0.9','downloadURL':'https://x'}") << "";
        QTest::newRow("no downloadURL") << 200 << json("{'version':'9.0'}") << "";
        QTest::newRow("downloadURL not text") << 200 << json("{'version':'9.0','downloadURL':7}") << "";
        QTest::newRow("numeric version") << 200 << json("{'version':9,'downloadURL':'https://x'}") << "";
        QTest::newRow("bad JSON") << 200 << json("{'version':'9.0',") << "";
        QTest::newRow("array") << 200 << json("['9.0']") << "";
        QTest::newRow("empty body") << 200 << QByteArray() << "";
        // The padded body is valid JSON with a newer version, so it announces nothing only because
        // of its size of about 200000 bytes.
        QTest::newRow("oversized body")
            << 200 << (json("{'version':'9.0','downloadURL':'https://x','pad':'") + QByteArray(200000, 'a') + "\"}")
            << "";
    }

    void feedAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, announced);

        LoopbackHttpServer server;
        server.route("/version.json", { status, "application/json", body, 0, 0, {} });
        // The server's own address serves as the base, so the derived feed points at /version.json
        // on it.
        const CheckResult result = runCheck(FeedUpdateChecker::feedUrlFromBase(server.url(QString()).toString()));

        // Each check makes exactly one GET for the feed.
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(server.requests().first().method, QByteArray("GET"));
        QCOMPARE(server.requests().first().path, QByteArray("/version.json"));
        QCOMPARE(result.updateAvailable, !announced.isEmpty());
        QCOMPARE(result.latestVersion, announced.isEmpty() ? std::nullopt : std::optional<QString>(announced));
    }

    void unreachableFeedChangesNothing()
    {
        LoopbackHttpServer server;
        const QUrl feed = FeedUpdateChecker::feedUrlFromBase(server.url(QString()).toString());
        // The address is taken while the server is open, then the server is closed, so the request
        // fails. The check must still finish exactly once.
        server.close();
        const CheckResult result = runCheck(feed);
        QVERIFY(!result.updateAvailable);
        QVERIFY(!result.latestVersion);
    }

    void emptyAddressFetchesNothing()
    {
        QNetworkAccessManager network;
        QSignalSpy requests(&network, &QNetworkAccessManager::finished);
        const CheckResult result = runCheck(FeedUpdateChecker::feedUrlFromBase(QString()), &network);
        // The short wait lets any request that had been started complete, so the spy would see it.
        QTest::qWait(50);
        QCOMPARE(requests.size(), 0);
        QVERIFY(!result.updateAvailable);
    }

private:
    struct CheckResult {
        bool updateAvailable = false;
        std::optional<QString> latestVersion;
    };

    // Makes an application state at version 1.0.0 whose check asks `feed`, and waits for the answer.
    static CheckResult runCheck(const QUrl& feed, QNetworkAccessManager* network = nullptr)
    {
        // The local manager is used only when the caller passes none.
        QNetworkAccessManager ownNetwork;
        QTemporaryDir home;
        Preferences preferences(home.filePath(QStringLiteral("Tavix.conf")));
        FeedUpdateChecker checker(network ? *network : ownNetwork, feed, QStringLiteral("1.0.0"));
        QSignalSpy finished(&checker, &FeedUpdateChecker::checkFinished);
        AppStateServices services;
        services.homeDirectory = home.path();
        services.updateChecker = &checker;
        AppState state(preferences, services);
        // The signal may already have fired while AppState was being built. Waiting in that case
        // would only run into the 10-second timeout.
        if (finished.isEmpty())
            finished.wait(10000);
        // QCOMPARE returns from the function it is in, and a bare return does not compile in a
        // function returning CheckResult, so it runs inside a void lambda.
        [&] { QCOMPARE(finished.size(), 1); }();
        // The result is read from the application state, not the checker, so the test covers how
        // AppState takes in the answer.
        return { state.updateAvailable(), state.latestVersion() };
    }
};

QTEST_MAIN(UpdateCheckTest)
#include "test_update_check.moc"
