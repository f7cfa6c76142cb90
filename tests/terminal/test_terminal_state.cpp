/*
 * Tests TerminalState, which holds a terminal's directory, history and run-time flags, plus a
 * text-to-send channel that hands values to subscribers. The storedForm rows check which JSON
 * shapes fromJson accepts. They also check that toJson writes back only the directory, an empty
 * environment map and the history. The channel tests use ChannelLog to record deliveries in order:
 * a subscriber first gets the current value, then every assignment, repeats and empty strings
 * included, before the field itself changes. The delayed-return tests use QTRY waits because the
 * return is delivered later from the event loop, and it keeps the state alive until then.
 */
#include "terminal/TerminalState.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

namespace {

// Concatenates `count` copies of cluster; a count of zero or less gives an empty string. Used to
// build texts exactly at and just past the 500-character threshold of returnDelayMs.
QString repeated(const QString& cluster, int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += cluster;
    return text;
}

// Records every value the channel hands over, in order.
struct ChannelLog : QObject {
    // Passes itself as the subscription context, so deliveries stop when this log is destroyed.
    // The first value appended is whatever the channel held at construction.
    explicit ChannelLog(TerminalState& state)
    {
        state.subscribeTextToSend(this, [this](const QString& value) { values.append(value); });
    }
    // Kept in delivery order with duplicates and empty strings, since the tests compare the whole
    // list.
    QStringList values;
};

} // namespace

class TestTerminalState : public QObject {
    Q_OBJECT
private slots:
    // A new state keeps only the directory it was given; the environment, history, process id,
    // running flag, command and channel all start empty or off.
    void newObjectHasRestingValues()
    {
        TerminalState state(QStringLiteral("/home/ada"));
        QCOMPARE(state.workingDirectory(), QStringLiteral("/home/ada"));
        QVERIFY(state.environmentVariables().isEmpty());
        QVERIFY(state.commandHistory().isEmpty());
        QVERIFY(!state.processID());
        QVERIFY(!state.isRunning());
        QVERIFY(state.currentCommand().isEmpty());
        QVERIFY(state.textToSend().isEmpty());
    }

    // Each row starts from `valid` and changes one key. `readable` says whether fromJson must
    // return a state.
    void storedForm_data()
    {
        QTest::addColumn<QJsonValue>("stored");
        QTest::addColumn<bool>("readable");
        const QJsonObject valid { { "workingDirectory", "/w" }, { "environmentVariables", QJsonObject() }, { "commandHistory", QJsonArray { "ls" } } };
        auto with = [&](const QString& key, const QJsonValue& value) {
            QJsonObject object = valid;
            // QJsonValue::Undefined marks removal, so the "missing" rows drop the key while the
            // "null" rows keep it with a null value, which must still be refused.
            if (value.isUndefined())
                object.remove(key);
            else
                object[key] = value;
            return QJsonValue(object);
        };
        QTest::newRow("valid") << QJsonValue(valid) << true;
        QTest::newRow("environment entries accepted") << with("environmentVariables", QJsonObject { { "A", "1" } }) << true;
        // isRunning is not a stored field: fromJson ignores it rather than refusing, and the state
        // still starts not running.
        QTest::newRow("extra key ignored") << with("isRunning", true) << true;
        QTest::newRow("history missing") << with("commandHistory", QJsonValue::Undefined) << false;
        QTest::newRow("history null") << with("commandHistory", QJsonValue::Null) << false;
        // One non-string element refuses the whole history, not just that entry.
        QTest::newRow("number in history") << with("commandHistory", QJsonArray { "ls", 1 }) << false;
        QTest::newRow("environment missing") << with("environmentVariables", QJsonValue::Undefined) << false;
        QTest::newRow("environment value a number") << with("environmentVariables", QJsonObject { { "A", 1 } }) << false;
        QTest::newRow("directory a number") << with("workingDirectory", 3) << false;
        QTest::newRow("not an object") << QJsonValue(QJsonArray()) << false;
    }

    void storedForm()
    {
        QFETCH(QJsonValue, stored);
        QFETCH(bool, readable);
        // The result is tested as a bool and used through ->, and it is empty when the stored
        // value is refused.
        const auto state = TerminalState::fromJson(stored);
        QCOMPARE(bool(state), readable);
        if (!state)
            return;
        // Whatever was stored, the run-time fields start at rest and the map is written empty.
        QVERIFY(state->environmentVariables().isEmpty());
        QVERIFY(state->textToSend().isEmpty());
        QVERIFY(!state->isRunning());
        const QJsonObject written = state->toJson();
        // Exactly three keys, so an input key such as isRunning from the "extra key ignored" row
        // does not survive the round trip.
        QCOMPARE(written.size(), 3);
        QCOMPARE(written["workingDirectory"].toString(), QStringLiteral("/w"));
        QCOMPARE(written["environmentVariables"], QJsonValue(QJsonObject()));
        QCOMPARE(written["commandHistory"], QJsonValue(QJsonArray { "ls" }));
    }

    // The log subscribes after "already there" was set, so that value comes first. Both "a"
    // assignments are delivered because repeats are not dropped, and the empty string is delivered
    // too.
    void subscriberGetsCurrentValueThenEveryAssignment()
    {
        TerminalState state(QStringLiteral("/"));
        state.setTextToSend(QStringLiteral("already there"));
        ChannelLog log(state);
        state.setTextToSend(QStringLiteral("a"));
        state.setTextToSend(QStringLiteral("a"));
        state.setTextToSend(QString());
        QCOMPARE(log.values, (QStringList { "already there", "a", "a", "" }));
    }

    // Delivery runs inside setTextToSend before the field is assigned, so a subscriber that reads
    // textToSend during delivery still sees "old".
    void subscriberSeesValueBeforeTheFieldHoldsIt()
    {
        TerminalState state(QStringLiteral("/"));
        state.setTextToSend(QStringLiteral("old"));
        QString fieldDuringDelivery;
        QObject context;
        state.subscribeTextToSend(&context, [&](const QString&) { fieldDuringDelivery = state.textToSend(); });
        state.setTextToSend(QStringLiteral("new"));
        QCOMPARE(fieldDuringDelivery, QStringLiteral("old"));
        QCOMPARE(state.textToSend(), QStringLiteral("new"));
    }

    // Destroying the context object ends the subscription, so the later "x" is not counted.
    void subscriptionEndsWithItsContext()
    {
        TerminalState state(QStringLiteral("/"));
        int deliveries = 0;
        {
            QObject context;
            state.subscribeTextToSend(&context, [&](const QString&) { ++deliveries; });
        }
        state.setTextToSend(QStringLiteral("x"));
        QCOMPARE(deliveries, 1); // only the value handed over at subscription
    }

    // returnDelayMs gives 50 ms up to 500 user-perceived characters and 300 ms from 501. The rows
    // place clusters of different UTF-16 lengths at exactly 500: for example, 500 family emoji are
    // 500 characters but 5500 code units.
    void returnDelayCountsUserPerceivedCharacters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("delayMs");
        const QString family = QStringLiteral("👩‍👩‍👧‍👦"); // seven code points, one character
        const QString flag = QStringLiteral("🇫🇷");
        const QString accented = QStringLiteral("e\u0301");
        QTest::newRow("empty") << QString() << 50;
        QTest::newRow("500 letters") << repeated("a", 500) << 50;
        QTest::newRow("501 letters") << repeated("a", 501) << 300;
        QTest::newRow("500 family emoji") << repeated(family, 500) << 50;
        QTest::newRow("501 family emoji") << repeated(family, 501) << 300;
        QTest::newRow("500 flags") << repeated(flag, 500) << 50;
        QTest::newRow("500 combining sequences") << repeated(accented, 500) << 50;
        // Each \r\n pair counts as one character, so 500 pairs (1000 code units) still give 50.
        QTest::newRow("CRLF counts once") << repeated("\r\n", 500) << 50;
    }

    void returnDelayCountsUserPerceivedCharacters()
    {
        QFETCH(QString, text);
        QFETCH(int, delayMs);
        QCOMPARE(TerminalState::returnDelayMs(text), delayMs);
    }

    // Both texts are typed before either return. The log holds the empty value handed over at
    // subscription, then text1 and text2, and only after the delay two \r values.
    void twoQuickSendsTypeBothThenTwoReturns()
    {
        auto state = std::make_shared<TerminalState>(QStringLiteral("/"));
        ChannelLog log(*state);
        state->sendWithDelayedReturn(QStringLiteral("text1"));
        state->sendWithDelayedReturn(QStringLiteral("text2"));
        // QTRY with a long timeout, since the returns arrive from the event loop after the delay.
        QTRY_COMPARE_WITH_TIMEOUT(log.values.size(), 5, 30000);
        QCOMPARE(log.values, (QStringList { "", "text1", "text2", "\r", "\r" }));
    }

    // Even an empty text is delivered and then followed by a return.
    void emptySendStillReturns()
    {
        auto state = std::make_shared<TerminalState>(QStringLiteral("/"));
        ChannelLog log(*state);
        state->sendWithDelayedReturn(QString());
        QTRY_COMPARE_WITH_TIMEOUT(log.values.size(), 3, 30000);
        QCOMPARE(log.values, (QStringList { "", "", "\r" }));
    }

    // The last outside owner lets go while a return is pending, and the pending return keeps the
    // state alive until it has been delivered.
    void pendingReturnKeepsTheObjectAlive()
    {
        ChannelLog* log = nullptr;
        std::weak_ptr<TerminalState> weak;
        {
            auto state = std::make_shared<TerminalState>(QStringLiteral("/"));
            weak = state;
            // Allocated on the heap so it outlives the inner scope and keeps recording after the
            // last outside shared_ptr is gone.
            log = new ChannelLog(*state);
            state->sendWithDelayedReturn(QStringLiteral("ls"));
        }
        QVERIFY(!weak.expired());
        QTRY_COMPARE_WITH_TIMEOUT(log->values.size(), 3, 30000);
        QCOMPARE(log->values.last(), QStringLiteral("\r"));
        // Expires only once the return has been delivered and nothing else holds the state.
        QTRY_VERIFY(weak.expired());
        delete log;
    }
};

// No widgets are involved, so a non-GUI application runs the tests.
QTEST_GUILESS_MAIN(TestTerminalState)
#include "test_terminal_state.moc"
