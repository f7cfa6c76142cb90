/*
 * Tests reading and writing the stored project list as JSON. Most checks build a valid document
 * from the helpers below, change one key, and expect ProjectJson::decode to accept or refuse the
 * whole document. ProjectJsonScanner::read is a quick reader that may decline a document; whenever
 * it does answer, describe() must show the same projects as decodeGeneral, field by field and bit
 * by bit. Further tests cover lone surrogates, page contents kept undecoded, exact doubles, the
 * written layout and page status names across encode and decode.
 */
#include "app/ProjectJson.h"
#include "app/ProjectJsonScanner.h"
#include "terminal/TerminalState.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <cmath>
#include <limits>

namespace {

// Well-formed upper-case UUID texts; a page's projectID refers back to the project's id.
const char* const kProjectId = "0459FE3C-1111-4222-8333-944455556666";
const char* const kPageId = "A1B2C3D4-E5F6-4788-99AA-BBCCDDEEFF00";

// Every page field is present, including the optional sharedAt, and content is padded base64.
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

// The terminal keys the reader checks; rows below show that a missing history or working directory
// makes the document unreadable.
QJsonObject validTerminal()
{
    return QJsonObject {
        { "workingDirectory", "/home/ada" },
        { "environmentVariables", QJsonObject() },
        { "commandHistory", QJsonArray() },
    };
}

// Defaults to one valid page; passing an empty array gives a project with none.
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

// The tested project goes second, so a readable document always holds 2 projects and
// readsEveryField looks at index 1.
QByteArray documentWith(const QJsonObject& project)
{
    // A second, valid project shows that one bad value spoils the whole document.
    QJsonObject other = validProject(QJsonArray());
    // The extra project gets an id of its own, so the two projects do not share one.
    other["id"] = "00000000-0000-0000-0000-000000000001";
    return QJsonDocument(QJsonArray { other, project }).toJson();
}

QJsonObject pageWith(const QString& key, const QJsonValue& value)
{
    QJsonObject page = validPage();
    // Undefined removes the key while Null stores a JSON null, so rows can test a missing field
    // and a null field separately.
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
    // The changed terminal object is placed inside an otherwise valid project.
    return projectWith("terminalState", terminal);
}

Project sampleProject()
{
    Project project;
    project.id = QUuid::createUuid();
    // A quote, a backslash, a newline, a tab and non-ASCII letters, all of which the writer must
    // escape or encode.
    project.name = QStringLiteral("Ünïcode \"quoted\" \\ name\n\t");
    project.createdAt = 0.25;
    project.updatedAt = 123456789.123456789;
    project.terminalState = std::make_shared<TerminalState>(QStringLiteral("/home/ada"));
    Page page;
    page.id = QUuid::createUuid();
    page.projectID = project.id;
    // A joined emoji sequence, made of characters that need surrogate pairs in UTF-16.
    page.title = QStringLiteral("Title 👩‍👩‍👧");
    // The explicit length 9 keeps the bytes after the NUL; with 0xFF as well, the content is
    // binary, not text.
    page.content = QByteArray("\x00\x01\xFF" "binary", 9);
    page.createdAt = -5.0;
    // A tiny fraction on a large value, which survives only if doubles are written exactly.
    page.updatedAt = 1e9 + 0.000123;
    // contextLost with no sharedAt, so the written page omits that key.
    page.status = PageStatus::contextLost;
    project.pages = { page };
    return project;
}

// Every field of every project and page, contents as bytes, dates to the last bit.
QString describe(const std::optional<QList<Project>>& projects)
{
    // A refusal prints as one fixed word, so two refusals compare equal.
    if (!projects)
        return QStringLiteral("unreadable");
    QString text;
    // 17 significant digits print any double exactly, and the (-) mark tells -0 apart from 0,
    // which otherwise print alike.
    const auto date = [](Timestamp t) { return QString::number(t, 'g', 17) + (std::signbit(t) ? "(-)" : ""); };
    for (const Project& project : *projects) {
        text += QStringLiteral("project %1 %2 %3 %4 %5\n")
                    .arg(ProjectJson::uuidText(project.id), project.name, date(project.createdAt), date(project.updatedAt),
                        QString::fromUtf8(QJsonDocument(project.terminalState->toJson()).toJson(QJsonDocument::Compact)));
        for (const Page& page : project.pages) {
            text += QStringLiteral("page %1 %2 [%3] %4 %5 %6 %7 %8\n")
                        .arg(ProjectJson::uuidText(page.id), ProjectJson::uuidText(page.projectID), page.title,
                            QString::fromLatin1(page.content.bytes().toHex()), date(page.createdAt), date(page.updatedAt),
                            rawValue(page.status), page.sharedAt ? date(*page.sharedAt) : QStringLiteral("none"));
        }
    }
    return text;
}

// One project with one page, from JSON fragments as they stand in the text.
QByteArray rawDocument(const QByteArray& title, const QByteArray& content = "\"aGVsbG8=\"",
    const QByteArray& createdAt = "1.5", const QByteArray& pageTail = "")
{
    // Compact, with keys in a fixed order, which pagesStayUndecodedUntilAsked relies on to compare
    // encode's output byte for byte; pageTail lands after status inside the page object.
    return "[{\"id\":\"0459FE3C-1111-4222-8333-944455556666\",\"name\":\"P\",\"createdAt\":1,\"updatedAt\":2,"
           "\"terminalState\":{\"commandHistory\":[\"ls\"],\"environmentVariables\":{},\"workingDirectory\":\"/w\"},"
           "\"pages\":[{\"id\":\"A1B2C3D4-E5F6-4788-99AA-BBCCDDEEFF00\",\"projectID\":\"0459FE3C-1111-4222-8333-944455556666\","
           "\"title\":" + title + ",\"content\":" + content + ",\"createdAt\":" + createdAt
        + ",\"updatedAt\":3,\"status\":\"shared\"" + pageTail + "}]}]";
}

} // namespace

class TestProjectJson : public QObject {
    Q_OBJECT
private slots:
    void readsOnlyWholeDocuments_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("readable");

        // Accepted: sharedAt absent or null, whole-number dates, lower-case ids, unknown keys,
        // environment entries and empty content.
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

        // Status names are case-sensitive and must come from the known set.
        QTest::newRow("status Shared") << documentWith(validProject({ pageWith("status", "Shared") })) << false;
        QTest::newRow("status archived") << documentWith(validProject({ pageWith("status", "archived") })) << false;
        QTest::newRow("title missing") << documentWith(validProject({ pageWith("title", QJsonValue::Undefined) })) << false;
        QTest::newRow("title a number") << documentWith(validProject({ pageWith("title", 3) })) << false;
        QTest::newRow("title null") << documentWith(validProject({ pageWith("title", QJsonValue::Null) })) << false;
        QTest::newRow("date a string") << documentWith(validProject({ pageWith("updatedAt", "2024-01-01") })) << false;
        QTest::newRow("sharedAt a string") << documentWith(validProject({ pageWith("sharedAt", "now") })) << false;
        // Ids must be exactly 36 characters of hex digits and hyphens, with no braces.
        QTest::newRow("uuid with braces") << documentWith(validProject({ pageWith("id", QStringLiteral("{%1}").arg(kPageId)) })) << false;
        QTest::newRow("uuid too short") << documentWith(validProject({ pageWith("projectID", QString::fromLatin1(kPageId).chopped(1)) })) << false;
        QTest::newRow("uuid not hex") << documentWith(validProject({ pageWith("id", "G1B2C3D4-E5F6-4788-99AA-BBCCDDEEFF00") })) << false;
        // Base64 is strict: padding is required and line breaks are refused.
        QTest::newRow("content not base64") << documentWith(validProject({ pageWith("content", "not base64!") })) << false;
        QTest::newRow("content without padding") << documentWith(validProject({ pageWith("content", "aGVsbG8") })) << false;
        QTest::newRow("content with line break") << documentWith(validProject({ pageWith("content", "aGVs\nbG8=") })) << false;
        QTest::newRow("project name missing") << documentWith(projectWith("name", QJsonValue::Undefined)) << false;
        QTest::newRow("pages not an array") << documentWith(projectWith("pages", QJsonObject())) << false;
        QTest::newRow("terminal missing") << documentWith(projectWith("terminalState", QJsonValue::Undefined)) << false;
        // The command history must be an array of strings; missing, null or holding a number all
        // fail.
        QTest::newRow("history missing") << documentWith(terminalWith("commandHistory", QJsonValue::Undefined)) << false;
        QTest::newRow("history null") << documentWith(terminalWith("commandHistory", QJsonValue::Null)) << false;
        QTest::newRow("history holds a number") << documentWith(terminalWith("commandHistory", QJsonArray { "ls", 3 })) << false;
        QTest::newRow("environment not a map") << documentWith(terminalWith("environmentVariables", QJsonArray())) << false;
        QTest::newRow("working directory missing") << documentWith(terminalWith("workingDirectory", QJsonValue::Undefined)) << false;
        // The top level must be an array; a lone project object is refused.
        QTest::newRow("top level an object") << QJsonDocument(validProject()).toJson() << false;
        QTest::newRow("not json") << QByteArray("[{") << false;
        QTest::newRow("empty bytes") << QByteArray() << false;
    }

    void readsOnlyWholeDocuments()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, readable);
        const auto projects = ProjectJson::decode(json);
        // decode returns either every project or nothing, never part of a list.
        QCOMPARE(projects.has_value(), readable);
        // Both the extra project and the tested one come back.
        if (readable)
            QCOMPARE(projects->size(), 2);
    }

    // The quick reader takes documents in the usual layout and reads them exactly as the general
    // reader does; whatever it is not sure of it leaves to the general reader.
    void quickReaderAgreesWithTheGeneralReader_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("quick");

        // Taken by the quick reader: escapes, raw UTF-8, whole-number, negative-zero and exponent
        // dates, a null or numeric sharedAt, lower-case ids, indented text and an empty list.
        QTest::newRow("as written") << rawDocument("\"Notes\"") << true;
        QTest::newRow("escapes in a title") << rawDocument("\"a\\\"b\\\\c\\/d\\n\\t\\u00e9\\u0000\\ud83d\\ude00\"") << true;
        QTest::newRow("utf-8 title") << rawDocument("\"caf\xC3\xA9 \xF0\x9F\x98\x80\"") << true;
        QTest::newRow("empty content") << rawDocument("\"\"", "\"\"") << true;
        QTest::newRow("whole-number date") << rawDocument("\"t\"", "\"aGVsbG8=\"", "7") << true;
        QTest::newRow("negative zero date") << rawDocument("\"t\"", "\"aGVsbG8=\"", "-0") << true;
        QTest::newRow("date with exponent") << rawDocument("\"t\"", "\"aGVsbG8=\"", "-1.25E+3") << true;
        // Declined: digits beyond 64 bits, a number outside the double range, and numbers not in
        // JSON's form, such as a leading zero or a plus sign.
        QTest::newRow("date beyond 64 bits") << rawDocument("\"t\"", "\"aGVsbG8=\"", "123456789012345678901234") << false;
        QTest::newRow("date out of range") << rawDocument("\"t\"", "\"aGVsbG8=\"", "1e999") << false;
        QTest::newRow("date with leading zero") << rawDocument("\"t\"", "\"aGVsbG8=\"", "01") << false;
        QTest::newRow("date with plus sign") << rawDocument("\"t\"", "\"aGVsbG8=\"", "+1") << false;
        QTest::newRow("sharedAt null") << rawDocument("\"t\"", "\"aGVsbG8=\"", "1", ",\"sharedAt\":null") << true;
        QTest::newRow("sharedAt") << rawDocument("\"t\"", "\"aGVsbG8=\"", "1", ",\"sharedAt\":0.25") << true;
        QTest::newRow("lower-case uuid") << QByteArray(rawDocument("\"t\"")).replace("A1B2C3D4", "a1b2c3d4") << true;
        QTest::newRow("spaces and line breaks") << QJsonDocument::fromJson(rawDocument("\"t\"")).toJson(QJsonDocument::Indented) << true;
        QTest::newRow("no projects") << QByteArray(" [ ] ") << true;
        // An escaped slash is valid JSON but is still declined, as is content that is not a plain
        // base64 string.
        QTest::newRow("escaped slash in content") << rawDocument("\"t\"", "\"a\\/8=\"") << false;
        QTest::newRow("content not base64") << rawDocument("\"t\"", "\"a*8=\"") << false;
        QTest::newRow("content of three padding") << rawDocument("\"t\"", "\"a===\"") << false;
        QTest::newRow("content not a string") << rawDocument("\"t\"", "5") << false;
        // Invalid UTF-8, an escaped lone surrogate and a raw control character inside a string are
        // declined.
        QTest::newRow("invalid utf-8 title") << rawDocument("\"\xC3(\"") << false;
        QTest::newRow("lone surrogate") << rawDocument("\"\\ud800\"") << false;
        QTest::newRow("control character in a title") << rawDocument("\"a\x01\"") << false;
        // An unknown key is declined even though its value is valid JSON with a ']' inside a
        // string.
        QTest::newRow("unknown key") << rawDocument("\"t\"", "\"aGVsbG8=\"", "1", ",\"tags\":[1,{\"a\":\"]\"}]") << false;
        // A key repeated within one page is declined.
        QTest::newRow("repeated key") << rawDocument("\"t\"", "\"aGVsbG8=\"", "1", ",\"title\":\"u\"") << false;
        QTest::newRow("bad status") << rawDocument("\"t\"").replace("\"shared\"", "\"Shared\"") << false;
        // Text after the list, a leading byte order mark and a document cut short are all
        // declined.
        QTest::newRow("text after the list") << rawDocument("\"t\"") + " x" << false;
        QTest::newRow("byte order mark") << "\xEF\xBB\xBF" + rawDocument("\"t\"") << false;
        QTest::newRow("cut short") << rawDocument("\"t\"").chopped(3) << false;
    }

    void quickReaderAgreesWithTheGeneralReader()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, quick);
        const auto quickly = ProjectJsonScanner::read(json);
        QCOMPARE(quickly.has_value(), quick);
        const auto general = ProjectJson::decodeGeneral(json);
        // Compared only when the quick reader answered, since a declined document gives nothing to
        // compare.
        if (quickly)
            QCOMPARE(describe(quickly), describe(general));
        // decode gives the general reader's result on every row, whether or not the quick reader
        // took it.
        QCOMPARE(describe(ProjectJson::decode(json)), describe(general));
    }

    // Another writer can leave a "\ud83d" escape without its partner in a name or a title; it
    // reads as U+FFFD, which is what a save writes, so the next start reads what this one showed.
    void loneSurrogatesReadAsTheyAreSaved_data()
    {
        QTest::addColumn<QByteArray>("escaped");
        QTest::addColumn<QString>("read");
        const QString fffd(QChar::ReplacementCharacter);
        // A high surrogate followed by a space has no partner, so it alone becomes U+FFFD.
        QTest::newRow("high alone") << QByteArray("a\\ud83d b") << "a" + fffd + " b";
        QTest::newRow("low alone") << QByteArray("\\ude00") << fffd;
        // A low surrogate before a high one is not a pair, so each becomes U+FFFD.
        QTest::newRow("reversed pair") << QByteArray("\\ude00\\ud83d") << fffd + fffd;
        // The first high surrogate is followed by another high one, so it is replaced, and the
        // next two form a valid pair.
        QTest::newRow("pair beside a lone one") << QByteArray("\\ud83d\\ud83d\\ude00") << fffd + QStringLiteral("\U0001F600");
    }

    void loneSurrogatesReadAsTheyAreSaved()
    {
        QFETCH(QByteArray, escaped);
        QFETCH(QString, read);
        // The same escape text is put into both the project name and the page title.
        const QByteArray json = QByteArray(rawDocument('"' + escaped + '"')).replace("\"name\":\"P\"", "\"name\":\"" + escaped + '"');
        const auto projects = ProjectJson::decode(json);
        QVERIFY(projects);
        QCOMPARE(projects->at(0).name, read);
        QCOMPARE(projects->at(0).pages[0].title, read);
        // Saving and reading again gives the same projects, so the replacement characters are what
        // gets stored.
        QCOMPARE(describe(ProjectJson::decode(ProjectJson::encode(*projects).value())), describe(projects));
        // The legacy reader gets the escape as the content itself and must apply the same
        // replacements there.
        const auto older = ProjectJson::decodeLegacy(QByteArray(json).replace("aGVsbG8=", escaped));
        QVERIFY(older);
        QCOMPARE(older->at(0).pages[0].content, read);
    }

    // Read quickly, a page keeps its stored text: nothing is decoded until asked for, and the text
    // is written back as it stood.
    void pagesStayUndecodedUntilAsked()
    {
        const QByteArray bytes("\x00\x01\xFF" "binary", 9);
        const QByteArray stored = "\"" + bytes.toBase64() + "\"";
        const auto projects = ProjectJson::decode(rawDocument("\"t\"", stored));
        QVERIFY(projects);
        // A copy of the page; the check after bytes() looks at the original inside projects.
        const Page page = projects->first().pages.first();
        QVERIFY(page.content.isUndecoded());
        QVERIFY(!page.content.isEmpty());
        // leadingBytes and base64Size answer without decoding, as the isUndecoded checks around
        // them show.
        QCOMPARE(page.content.leadingBytes(2), bytes.left(2));
        QCOMPARE(page.content.base64Size(), bytes.toBase64().size());
        QVERIFY(page.content.isUndecoded());
        // Matching rawDocument's text byte for byte shows encode writes this compact layout and
        // key order.
        QCOMPARE(ProjectJson::encode(*projects), std::optional<QByteArray>(rawDocument("\"t\"", stored, "1.5")));
        QVERIFY(page.content.isUndecoded());

        QCOMPARE(page.content.bytes(), bytes);
        // Decoded once for every copy.
        QVERIFY(!projects->first().pages.first().content.isUndecoded());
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
        // Content compares equal to the bytes that the stored base64 decodes to.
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
        // The copied page gets its own id, empty content and a sharedAt, which covers the shared
        // case.
        project.pages.append(project.pages[0]);
        project.pages[1].id = QUuid::createUuid();
        project.pages[1].content = QByteArray();
        project.pages[1].sharedAt = 42.0;
        // A second, empty project built in field order: id, name, createdAt, updatedAt,
        // terminalState, pages.
        const auto json = ProjectJson::encode({ project, Project { QUuid(), "Empty", 1, 2, std::make_shared<TerminalState>("/"), {} } });
        QVERIFY(json);
        const QJsonArray array = QJsonDocument::fromJson(*json).array();
        QCOMPARE(array.size(), 2);

        const QJsonObject p = array[0].toObject();
        QStringList keys = p.keys();
        keys.sort();
        QCOMPARE(keys, (QStringList { "createdAt", "id", "name", "pages", "terminalState", "updatedAt" }));
        // Ids are written in upper case without braces.
        QCOMPARE(p["id"].toString(), project.id.toString(QUuid::WithoutBraces).toUpper());
        QCOMPARE(p["name"].toString(), project.name);
        const QJsonObject terminal = p["terminalState"].toObject();
        QCOMPARE(terminal.keys(), (QStringList { "commandHistory", "environmentVariables", "workingDirectory" }));
        // A new terminal state writes an empty map and an empty history instead of leaving the
        // keys out.
        QCOMPARE(terminal["environmentVariables"], QJsonValue(QJsonObject()));
        QCOMPARE(terminal["commandHistory"], QJsonValue(QJsonArray()));

        const QJsonObject unshared = p["pages"].toArray()[0].toObject();
        // With no sharedAt the key is left out, not written as null.
        QVERIFY(!unshared.contains("sharedAt"));
        QCOMPARE(unshared["status"].toString(), QStringLiteral("contextLost"));
        QCOMPARE(unshared["content"].toString(), QString::fromLatin1(project.pages[0].content.bytes().toBase64()));
        QCOMPARE(unshared["title"].toString(), project.pages[0].title);
        const QJsonObject shared = p["pages"].toArray()[1].toObject();
        QCOMPARE(shared["sharedAt"].toDouble(), 42.0);
        // Empty content is written as an empty string.
        QCOMPARE(shared["content"].toString(), QString());

        const QJsonObject empty = array[1].toObject();
        QCOMPARE(empty["id"].toString(), QStringLiteral("00000000-0000-0000-0000-000000000000"));
        // A project with no pages still writes an empty pages array.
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
        // Binary content with a NUL and 0xFF comes back unchanged.
        QCOMPARE(read.pages[0].content, project.pages[0].content);
        QCOMPARE(read.pages[0].title, project.pages[0].title);
        // An absent sharedAt stays absent after the round trip.
        QVERIFY(!read.pages[0].sharedAt);
        QCOMPARE(read.pages[0].status, PageStatus::contextLost);
    }

    void normalisesWhatOtherWritersWrote()
    {
        // Forms the reader accepts but the writer never produces: a lower-case id, a null
        // sharedAt, a whole-number date, unknown keys and environment entries.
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
        // Environment variables from the file are not kept on reading.
        QVERIFY(read->first().terminalState->environmentVariables().isEmpty());
        const auto written = ProjectJson::encode(*read);
        QVERIFY(written);
        const QJsonObject p = QJsonDocument::fromJson(*written).array()[0].toObject();
        // Unknown keys are dropped on the next save, at the project level and the page level.
        QVERIFY(!p.contains("colour"));
        QCOMPARE(p["terminalState"].toObject()["environmentVariables"], QJsonValue(QJsonObject()));
        const QJsonObject pg = p["pages"].toArray()[0].toObject();
        // The lower-case id is written back in upper case, and the null sharedAt is left out.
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
        // NaN and infinity have no JSON number form.
        project.pages[0].sharedAt = value;
        // encode refuses the whole list instead of writing a bad number.
        QVERIFY(!ProjectJson::encode({ project }));
    }

    void pageStatusRawValues()
    {
        // Every status survives a trip through its raw name.
        for (PageStatus status : { PageStatus::notShared, PageStatus::shared, PageStatus::contextLost })
            QCOMPARE(pageStatusFromRawValue(rawValue(status)), std::optional<PageStatus>(status));
        QCOMPARE(rawValue(PageStatus::notShared), QStringLiteral("notShared"));
        QCOMPARE(rawValue(PageStatus::contextLost), QStringLiteral("contextLost"));
        // Parsing is case-sensitive, and an empty name matches no status.
        QVERIFY(!pageStatusFromRawValue(u"Shared"));
        QVERIFY(!pageStatusFromRawValue(u""));
    }
};

// The tests only decode and encode in memory, so no application object is created.
QTEST_APPLESS_MAIN(TestProjectJson)
#include "test_project_json.moc"
