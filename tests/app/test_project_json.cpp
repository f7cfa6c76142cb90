#include "app/ProjectJson.h"
#include "terminal/TerminalState.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <cmath>
#include <limits>

namespace {

const char* const kProjectId = "0459FE3C-1111-4222-8333-944455556666";
const char* const kPageId = "A1B2C3D4-E5F6-4788-99AA-BBCCDDEEFF00";

QJsonObject validPage()
{
    return QJsonObject {
        { "id", kPageId },
        { "projectID", kProjectId },
        { "title", "Notes" },
        { "content", QString::fromLatin1(QByteArray("hello").toBase64()) },
        { "createdAt", 100.5 },
        { "updatedAt", 200.25 },
        { "status", "shared" },
        { "sharedAt", 300.125 },
    };
}

QJsonObject validTerminal()
{
    return QJsonObject {
        { "workingDirectory", "/home/ada" },
        { "environmentVariables", QJsonObject() },
        { "commandHistory", QJsonArray() },
    };
}

QJsonObject validProject(const QJsonArray& pages = QJsonArray { validPage() })
{
    return QJsonObject {
        { "id", kProjectId },
        { "name", "Tavix" },
        { "createdAt", 10.0 },
        { "updatedAt", 20.0 },
        { "terminalState", validTerminal() },
        { "pages", pages },
    };
}

QByteArray documentWith(const QJsonObject& project)
{
    // A second, valid project shows that one bad value spoils the whole document.
    QJsonObject other = validProject(QJsonArray());
    other["id"] = "00000000-0000-0000-0000-000000000001";
    return QJsonDocument(QJsonArray { other, project }).toJson();
}

QJsonObject pageWith(const QString& key, const QJsonValue& value)
{
    QJsonObject page = validPage();
    if (value.isUndefined())
        page.remove(key);
    else
        page[key] = value;
    return page;
}

QJsonObject projectWith(const QString& key, const QJsonValue& value)
{
    QJsonObject project = validProject();
    if (value.isUndefined())
        project.remove(key);
    else
        project[key] = value;
    return project;
}

QJsonObject terminalWith(const QString& key, const QJsonValue& value)
{
    QJsonObject terminal = validTerminal();
    if (value.isUndefined())
        terminal.remove(key);
    else
        terminal[key] = value;
    return projectWith("terminalState", terminal);
}

Project sampleProject()
{
    Project project;
    project.id = QUuid::createUuid();
    project.name = QStringLiteral("Ünïcode \"quoted\" \\ name\n\t");
    project.createdAt = 0.25;
    project.updatedAt = 123456789.123456789;
    project.terminalState = std::make_shared<TerminalState>(QStringLiteral("/home/ada"));
    Page page;
    page.id = QUuid::createUuid();
    page.projectID = project.id;
    page.title = QStringLiteral("Title 👩‍👩‍👧");
    page.content = QByteArray("\x00\x01\xFF" "binary", 9);
    page.createdAt = -5.0;
    page.updatedAt = 1e9 + 0.000123;
    page.status = PageStatus::contextLost;
    project.pages = { page };
    return project;
}

} // namespace

class TestProjectJson : public QObject {
    Q_OBJECT
private slots:
    void readsOnlyWholeDocuments_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("readable");

        QTest::newRow("valid") << documentWith(validProject()) << true;
        QTest::newRow("no pages") << documentWith(validProject(QJsonArray())) << true;
        QTest::newRow("sharedAt missing") << documentWith(validProject({ pageWith("sharedAt", QJsonValue::Undefined) })) << true;
        QTest::newRow("sharedAt null") << documentWith(validProject({ pageWith("sharedAt", QJsonValue::Null) })) << true;
        QTest::newRow("integer dates") << documentWith(validProject({ pageWith("createdAt", 0) })) << true;
        QTest::newRow("lower-case uuid") << documentWith(validProject({ pageWith("id", QString::fromLatin1(kPageId).toLower()) })) << true;
        QTest::newRow("all-zero uuid") << documentWith(validProject({ pageWith("id", "00000000-0000-0000-0000-000000000000") })) << true;
        QTest::newRow("extra keys") << documentWith(projectWith("colour", "red")) << true;
        QTest::newRow("empty content") << documentWith(validProject({ pageWith("content", "") })) << true;
        QTest::newRow("environment map with entries") << documentWith(terminalWith("environmentVariables", QJsonObject { { "A", "1" } })) << true;
        QTest::newRow("terminal extra key") << documentWith(terminalWith("shell", "/bin/zsh")) << true;

        QTest::newRow("status Shared") << documentWith(validProject({ pageWith("status", "Shared") })) << false;
        QTest::newRow("status archived") << documentWith(validProject({ pageWith("status", "archived") })) << false;
        QTest::newRow("title missing") << documentWith(validProject({ pageWith("title", QJsonValue::Undefined) })) << false;
        QTest::newRow("title a number") << documentWith(validProject({ pageWith("title", 3) })) << false;
        QTest::newRow("title null") << documentWith(validProject({ pageWith("title", QJsonValue::Null) })) << false;
        QTest::newRow("date a string") << documentWith(validProject({ pageWith("updatedAt", "2024-01-01") })) << false;
        QTest::newRow("sharedAt a string") << documentWith(validProject({ pageWith("sharedAt", "now") })) << false;
        QTest::newRow("uuid with braces") << documentWith(validProject({ pageWith("id", QStringLiteral("{%1}").arg(kPageId)) })) << false;
        QTest::newRow("uuid too short") << documentWith(validProject({ pageWith("projectID", QString::fromLatin1(kPageId).chopped(1)) })) << false;
        QTest::newRow("uuid not hex") << documentWith(validProject({ pageWith("id", "G1B2C3D4-E5F6-4788-99AA-BBCCDDEEFF00") })) << false;
        QTest::newRow("content not base64") << documentWith(validProject({ pageWith("content", "not base64!") })) << false;
        QTest::newRow("content without padding") << documentWith(validProject({ pageWith("content", "aGVsbG8") })) << false;
        QTest::newRow("content with line break") << documentWith(validProject({ pageWith("content", "aGVs\nbG8=") })) << false;
        QTest::newRow("project name missing") << documentWith(projectWith("name", QJsonValue::Undefined)) << false;
        QTest::newRow("pages not an array") << documentWith(projectWith("pages", QJsonObject())) << false;
        QTest::newRow("terminal missing") << documentWith(projectWith("terminalState", QJsonValue::Undefined)) << false;
        QTest::newRow("history missing") << documentWith(terminalWith("commandHistory", QJsonValue::Undefined)) << false;
        QTest::newRow("history null") << documentWith(terminalWith("commandHistory", QJsonValue::Null)) << false;
        QTest::newRow("history holds a number") << documentWith(terminalWith("commandHistory", QJsonArray { "ls", 3 })) << false;
        QTest::newRow("environment not a map") << documentWith(terminalWith("environmentVariables", QJsonArray())) << false;
        QTest::newRow("working directory missing") << documentWith(terminalWith("workingDirectory", QJsonValue::Undefined)) << false;
        QTest::newRow("top level an object") << QJsonDocument(validProject()).toJson() << false;
        QTest::newRow("not json") << QByteArray("[{") << false;
        QTest::newRow("empty bytes") << QByteArray() << false;
    }

    void readsOnlyWholeDocuments()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, readable);
        const auto projects = ProjectJson::decode(json);
        QCOMPARE(projects.has_value(), readable);
        if (readable)
            QCOMPARE(projects->size(), 2);
    }

    void readsEveryField()
    {
        const auto projects = ProjectJson::decode(documentWith(validProject()));
        QVERIFY(projects);
        const Project& project = projects->at(1);
        QCOMPARE(ProjectJson::uuidText(project.id), QString::fromLatin1(kProjectId));
        QCOMPARE(project.name, QStringLiteral("Tavix"));
        QCOMPARE(project.createdAt, 10.0);
        QCOMPARE(project.updatedAt, 20.0);
        QCOMPARE(project.terminalState->workingDirectory(), QStringLiteral("/home/ada"));
        QCOMPARE(project.pages.size(), 1);
        const Page& page = project.pages[0];
        QCOMPARE(ProjectJson::uuidText(page.id), QString::fromLatin1(kPageId));
        QCOMPARE(ProjectJson::uuidText(page.projectID), QString::fromLatin1(kProjectId));
        QCOMPARE(page.title, QStringLiteral("Notes"));
        QCOMPARE(page.content, QByteArray("hello"));
        QCOMPARE(page.createdAt, 100.5);
        QCOMPARE(page.updatedAt, 200.25);
        QCOMPARE(page.status, PageStatus::shared);
        QCOMPARE(page.sharedAt, std::optional<Timestamp>(300.125));
        // Copies of a project share its terminal model.
        const Project copy = project;
        QCOMPARE(copy.terminalState.get(), project.terminalState.get());
    }

    void writesTheStoredForm()
    {
        Project project = sampleProject();
        project.pages.append(project.pages[0]);
        project.pages[1].id = QUuid::createUuid();
        project.pages[1].content.clear();
        project.pages[1].sharedAt = 42.0;
        const auto json = ProjectJson::encode({ project, Project { QUuid(), "Empty", 1, 2, std::make_shared<TerminalState>("/"), {} } });
        QVERIFY(json);
        const QJsonArray array = QJsonDocument::fromJson(*json).array();
        QCOMPARE(array.size(), 2);

        const QJsonObject p = array[0].toObject();
        QStringList keys = p.keys();
        keys.sort();
        QCOMPARE(keys, (QStringList { "createdAt", "id", "name", "pages", "terminalState", "updatedAt" }));
        QCOMPARE(p["id"].toString(), project.id.toString(QUuid::WithoutBraces).toUpper());
        QCOMPARE(p["name"].toString(), project.name);
        const QJsonObject terminal = p["terminalState"].toObject();
        QCOMPARE(terminal.keys(), (QStringList { "commandHistory", "environmentVariables", "workingDirectory" }));
        QCOMPARE(terminal["environmentVariables"], QJsonValue(QJsonObject()));
        QCOMPARE(terminal["commandHistory"], QJsonValue(QJsonArray()));

        const QJsonObject unshared = p["pages"].toArray()[0].toObject();
        QVERIFY(!unshared.contains("sharedAt"));
        QCOMPARE(unshared["status"].toString(), QStringLiteral("contextLost"));
        QCOMPARE(unshared["content"].toString(), QString::fromLatin1(project.pages[0].content.toBase64()));
        QCOMPARE(unshared["title"].toString(), project.pages[0].title);
        const QJsonObject shared = p["pages"].toArray()[1].toObject();
        QCOMPARE(shared["sharedAt"].toDouble(), 42.0);
        QCOMPARE(shared["content"].toString(), QString());

        const QJsonObject empty = array[1].toObject();
        QCOMPARE(empty["id"].toString(), QStringLiteral("00000000-0000-0000-0000-000000000000"));
        QCOMPARE(empty["pages"], QJsonValue(QJsonArray()));
    }

    void roundTripKeepsExactValues()
    {
        const Project project = sampleProject();
        const auto json = ProjectJson::encode({ project });
        QVERIFY(json);
        const auto back = ProjectJson::decode(*json);
        QVERIFY(back);
        const Project& read = back->first();
        QCOMPARE(read.id, project.id);
        QCOMPARE(read.name, project.name);
        // Doubles come back bit for bit: sub-millisecond fractions survive a save.
        QCOMPARE(read.createdAt, 0.25);
        QCOMPARE(read.updatedAt, project.updatedAt);
        QCOMPARE(read.pages[0].updatedAt, project.pages[0].updatedAt);
        QCOMPARE(read.pages[0].createdAt, -5.0);
        QCOMPARE(read.pages[0].content, project.pages[0].content);
        QCOMPARE(read.pages[0].title, project.pages[0].title);
        QVERIFY(!read.pages[0].sharedAt);
        QCOMPARE(read.pages[0].status, PageStatus::contextLost);
    }

    void normalisesWhatOtherWritersWrote()
    {
        QJsonObject page = validPage();
        page["id"] = QString::fromLatin1(kPageId).toLower();
        page["sharedAt"] = QJsonValue::Null;
        page["createdAt"] = 7;
        page["tags"] = QJsonArray { "x" };
        QJsonObject terminal = validTerminal();
        terminal["environmentVariables"] = QJsonObject { { "PATH", "/opt" } };
        QJsonObject project = validProject({ page });
        project["terminalState"] = terminal;
        project["colour"] = "red";

        const auto read = ProjectJson::decode(QJsonDocument(QJsonArray { project }).toJson());
        QVERIFY(read);
        QVERIFY(read->first().terminalState->environmentVariables().isEmpty());
        const auto written = ProjectJson::encode(*read);
        QVERIFY(written);
        const QJsonObject p = QJsonDocument::fromJson(*written).array()[0].toObject();
        QVERIFY(!p.contains("colour"));
        QCOMPARE(p["terminalState"].toObject()["environmentVariables"], QJsonValue(QJsonObject()));
        const QJsonObject pg = p["pages"].toArray()[0].toObject();
        QCOMPARE(pg["id"].toString(), QString::fromLatin1(kPageId));
        QVERIFY(!pg.contains("sharedAt"));
        QVERIFY(!pg.contains("tags"));
        QCOMPARE(pg["createdAt"].toDouble(), 7.0);
    }

    void encodeFailsOnNonFiniteDates_data()
    {
        QTest::addColumn<double>("value");
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity();
    }

    void encodeFailsOnNonFiniteDates()
    {
        QFETCH(double, value);
        Project project = sampleProject();
        project.pages[0].sharedAt = value;
        QVERIFY(!ProjectJson::encode({ project }));
    }

    void pageStatusRawValues()
    {
        for (PageStatus status : { PageStatus::notShared, PageStatus::shared, PageStatus::contextLost })
            QCOMPARE(pageStatusFromRawValue(rawValue(status)), std::optional<PageStatus>(status));
        QCOMPARE(rawValue(PageStatus::notShared), QStringLiteral("notShared"));
        QCOMPARE(rawValue(PageStatus::contextLost), QStringLiteral("contextLost"));
        QVERIFY(!pageStatusFromRawValue(u"Shared"));
        QVERIFY(!pageStatusFromRawValue(u""));
    }
};

QTEST_APPLESS_MAIN(TestProjectJson)
#include "test_project_json.moc"
