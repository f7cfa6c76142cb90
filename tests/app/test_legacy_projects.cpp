#include "app/AppState.h"
#include "app/LegacyProjects.h"
#include "app/ProjectJson.h"
#include "app/StoreKeys.h"
#include "terminal/TerminalState.h"

#include "TestPreferences.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTest>

namespace {

QJsonObject legacyPage(const QJsonValue& content, const QJsonValue& sharedAt = QJsonValue::Undefined,
                       const QString& status = QStringLiteral("shared"))
{
    QJsonObject page {
        { "id", "A1B2C3D4-E5F6-4788-99AA-BBCCDDEEFF00" }, { "projectID", "0459fe3c-1111-4222-8333-944455556666" },
        { "title", "Groceries" }, { "content", content }, { "createdAt", 100.5 }, { "updatedAt", 200 }, { "status", status },
    };
    if (!sharedAt.isUndefined())
        page["sharedAt"] = sharedAt;
    return page;
}

QByteArray legacyDocument(const QJsonArray& pages)
{
    const QJsonObject project {
        { "id", "0459FE3C-1111-4222-8333-944455556666" }, { "name", "Home" }, { "createdAt", 1.25 }, { "updatedAt", 2.5 },
        { "terminalState", QJsonObject { { "workingDirectory", "/home/old" }, { "environmentVariables", QJsonObject() }, { "commandHistory", QJsonArray { "make" } } } },
        { "pages", pages },
    };
    return QJsonDocument(QJsonArray { project }).toJson();
}

int backupCount(const QString& path)
{
    QSettings settings(path, QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("projectsBackup"));
    return int(settings.childKeys().size());
}

} // namespace

class TestLegacyProjects : public QObject {
    Q_OBJECT
private slots:
    void convertsPagesToRichTextAndStoresTheCurrentForm()
    {
        TestPreferences prefs;
        const QList<Project> projects = migrateLegacyProjects(legacyDocument({ legacyPage("Buy milk", 300.75) }), prefs.get());
        QCOMPARE(projects.size(), 1);
        const Project& project = projects[0];
        QCOMPARE(project.name, QStringLiteral("Home"));
        QCOMPARE(project.createdAt, 1.25);
        QCOMPARE(project.updatedAt, 2.5);
        QCOMPARE(project.terminalState->workingDirectory(), QStringLiteral("/home/old"));
        QCOMPARE(project.terminalState->commandHistory(), QStringList { "make" });
        const Page& page = project.pages[0];
        QCOMPARE(page.title, QStringLiteral("Groceries"));
        QCOMPARE(page.createdAt, 100.5);
        QCOMPARE(page.updatedAt, 200.0);
        QCOMPARE(page.status, PageStatus::shared);
        QCOMPARE(page.sharedAt, std::optional<Timestamp>(300.75));
        QCOMPARE(page.content, legacyContentToRtf(QStringLiteral("Buy milk")));

        const auto stored = ProjectJson::decode(*prefs.reopen()->data(StoreKeys::projects));
        QVERIFY(stored);
        QCOMPARE(stored->at(0).pages[0].content, page.content);
    }

    void rtfCarriesTheBodyStyle()
    {
        const QByteArray rtf = legacyContentToRtf(QStringLiteral("Buy milk"));
        QVERIFY(rtf.startsWith("{\\rtf1"));
        QVERIFY(rtf.endsWith("Buy milk}"));
        QVERIFY(rtf.contains("\\fs32 "));                          // 16 points
        QVERIFY(rtf.contains("\\red235\\green236\\blue240;"));     // EBECF0
        QVERIFY(rtf.contains(".AppleSystemUIFont"));               // the system font
    }

    void rtfEscapesText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("braces and backslash") << QStringLiteral("{a}\\b") << QByteArray("\\{a\\}\\\\b}");
        QTest::newRow("tab and lines") << QStringLiteral("a\tb\nc") << QByteArray("a\\tab b\\\nc}");
        QTest::newRow("non-ascii") << QStringLiteral("é•") << QByteArray("\\uc0\\u233 \\uc0\\u8226 }");
        QTest::newRow("emoji as two units") << QStringLiteral("😀") << QByteArray("\\uc0\\u55357 \\uc0\\u56832 }");
        QTest::newRow("empty") << QString() << QByteArray("\\cf2 }");
    }

    void rtfEscapesText()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, body);
        QVERIFY2(legacyContentToRtf(text).endsWith(body), legacyContentToRtf(text).right(40).constData());
    }

    void keepsAbsentSharedAtAndEmptyText()
    {
        TestPreferences prefs;
        const QList<Project> projects = migrateLegacyProjects(legacyDocument({ legacyPage("", QJsonValue::Null) }), prefs.get());
        QCOMPARE(projects.size(), 1);
        QVERIFY(!projects[0].pages[0].sharedAt);
        QVERIFY(!projects[0].pages[0].content.isEmpty()); // an RTF document of empty text
    }

    void emptyArrayIsRewritten()
    {
        TestPreferences prefs;
        QVERIFY(migrateLegacyProjects("[ ]", prefs.get()).isEmpty());
        QCOMPARE(*prefs.reopen()->data(StoreKeys::projects), QByteArray("[]"));
    }

    void neitherFormWritesNothing_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("unknown status") << legacyDocument({ legacyPage("x", QJsonValue::Undefined, "archived") });
        QTest::newRow("content a number") << legacyDocument({ legacyPage(5) });
        QTest::newRow("not json") << QByteArray("bplist00");
    }

    void neitherFormWritesNothing()
    {
        QFETCH(QByteArray, bytes);
        TestPreferences prefs;
        QVERIFY(migrateLegacyProjects(bytes, prefs.get()).isEmpty());
        QVERIFY(!prefs.fileExists());
    }

    void startConvertsOnceAndKeepsTheOriginal()
    {
        TestPreferences prefs;
        const QByteArray older = legacyDocument({ legacyPage("Buy milk") });
        prefs.get().setData(StoreKeys::projects, older);
        prefs.get().setString(StoreKeys::currentProjectID, QStringLiteral("0459FE3C-1111-4222-8333-944455556666"));
        prefs.get().sync();

        {
            AppState state(prefs.get());
            QCOMPARE(state.projects().size(), 1);
            QVERIFY(state.currentProject());
            QCOMPARE(backupCount(prefs.path()), 1);
        }
        const auto stored = ProjectJson::decode(*prefs.reopen()->data(StoreKeys::projects));
        QVERIFY(stored);

        prefs.reload();
        AppState again(prefs.get());
        QCOMPARE(again.projects().size(), 1);
        QCOMPARE(again.projects()[0].pages[0].content, stored->at(0).pages[0].content);
        QCOMPARE(backupCount(prefs.path()), 1); // no second conversion
        QSettings raw(prefs.path(), QSettings::IniFormat);
        raw.beginGroup(QStringLiteral("projectsBackup"));
        QCOMPARE(raw.value(raw.childKeys().first()).toByteArray(), older);
    }
};

QTEST_GUILESS_MAIN(TestLegacyProjects)
#include "test_legacy_projects.moc"
