/*
 * Tests the one-time move of the older stored project list, a JSON array whose pages keep plain
 * text in "content", to the current form, whose pages keep rich content as Base64. The helpers
 * build such documents with fixed ids and timestamps. Some tests pass the documents straight to
 * migrateLegacyProjects. Others put them in the preferences store, where constructing AppState
 * reads them, converts them and writes them back. reopen() reads back what was stored, and
 * backupCount counts the copies kept in the "projectsBackup" group of the INI file.
 */
#include "app/AppState.h"
#include "app/LegacyProjects.h"
#include "app/PageContent.h"
#include "app/ProjectJson.h"
#include "app/StoreKeys.h"
#include "platform/KeyedArchive.h"
#include "terminal/TerminalState.h"

#include "TestPreferences.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFile>
#include <QSettings>
#include <QTest>

namespace {

// Builds one page as the older form stores it; "sharedAt" is left out only when the argument is
// Undefined, so passing Null stores a null value instead, a separate case.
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

// Wraps the pages in a single project named "Home" with a terminal state, inside a top-level
// array, and returns its JSON bytes.
QByteArray legacyDocument(const QJsonArray& pages)
{
    const QJsonObject project {
        { "id", "0459FE3C-1111-4222-8333-944455556666" }, { "name", "Home" }, { "createdAt", 1.25 }, { "updatedAt", 2.5 },
        { "terminalState", QJsonObject { { "workingDirectory", "/home/old" }, { "environmentVariables", QJsonObject() }, { "commandHistory", QJsonArray { "make" } } } },
        { "pages", pages },
    };
    return QJsonDocument(QJsonArray { project }).toJson();
}

// A document of one project whose pages hold these "content" strings, in either form.
QByteArray documentOfContents(const QStringList& contents)
{
    QJsonArray pages;
    for (qsizetype i = 0; i < contents.size(); ++i) {
        QJsonObject page = legacyPage(contents[i]);
        // Each page gets its own id by putting its index, zero-padded to two digits, in the last
        // place: index 3 gives "...FF03".
        page["id"] = QStringLiteral("A1B2C3D4-E5F6-4788-99AA-BBCCDDEEFF%1").arg(i, 2, 10, QLatin1Char('0'));
        pages.append(page);
    }
    return legacyDocument(pages);
}

QString base64(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

QByteArray macFixture(const QString& name)
{
    // Fixtures come from the folder named by TAVIX_FIXTURES plus "/macos/"; a missing file aborts
    // the whole run instead of failing one row.
    QFile file(qEnvironmentVariable("TAVIX_FIXTURES") + QStringLiteral("/macos/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

int backupCount(const QString& path)
{
    // Reads the preferences file directly as INI; each kept copy is one key in "projectsBackup".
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
        // migrateLegacyProjects both returns the converted projects and writes them to the store,
        // which the end of this test reads back.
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
        // The plain text is stored as the RTF document that legacyContentToRtf makes of it.
        QCOMPARE(page.content, legacyContentToRtf(QStringLiteral("Buy milk")));

        // Decoding what the store holds confirms the written list is the current form and carries
        // the same content.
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
        // Each row gives the expected tail of the document, which ends with the closing brace.
        QTest::newRow("braces and backslash") << QStringLiteral("{a}\\b") << QByteArray("\\{a\\}\\\\b}");
        // A tab becomes \tab with a space as its delimiter, and a newline becomes a backslash
        // followed by the newline, the RTF line break.
        QTest::newRow("tab and lines") << QStringLiteral("a\tb\nc") << QByteArray("a\\tab b\\\nc}");
        QTest::newRow("non-ascii") << QStringLiteral("é•") << QByteArray("\\uc0\\u233 \\uc0\\u8226 }");
        // A character beyond U+FFFF is written as its UTF-16 pair: U+1F600 is 0xD83D 0xDE00, that
        // is 55357 and 56832.
        QTest::newRow("emoji as two units") << QStringLiteral("😀") << QByteArray("\\uc0\\u55357 \\uc0\\u56832 }");
        // With no text the document ends right after \cf2 picks the text colour, so the body adds
        // nothing.
        QTest::newRow("empty") << QString() << QByteArray("\\cf2 }");
    }

    void rtfEscapesText()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, body);
        // On failure the message shows the last 40 bytes actually produced.
        QVERIFY2(legacyContentToRtf(text).endsWith(body), legacyContentToRtf(text).right(40).constData());
    }

    void keepsAbsentSharedAtAndEmptyText()
    {
        TestPreferences prefs;
        // A null "sharedAt" is read as absent, like a missing key.
        const QList<Project> projects = migrateLegacyProjects(legacyDocument({ legacyPage("", QJsonValue::Null) }), prefs.get());
        QCOMPARE(projects.size(), 1);
        QVERIFY(!projects[0].pages[0].sharedAt);
        QVERIFY(!projects[0].pages[0].content.isEmpty()); // an RTF document of empty text
    }

    void emptyArrayIsRewritten()
    {
        TestPreferences prefs;
        // "[ ]" parses as an empty list, which is still written back in the current, compact form
        // "[]".
        QVERIFY(migrateLegacyProjects("[ ]", prefs.get()).isEmpty());
        QCOMPARE(*prefs.reopen()->data(StoreKeys::projects), QByteArray("[]"));
    }

    void neitherFormWritesNothing_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // An unknown status, a non-string content and bytes that are not JSON fit neither form, so
        // nothing is returned and no file is written.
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

    // A whole document is in one form. What a current page holds (nothing, an archive, an RTF
    // document) tells the forms apart where the "content" strings read both ways; an older page
    // is any text, and a word is often valid Base64 too.
    void storedFormIsToldPerDocument_data()
    {
        QTest::addColumn<QStringList>("contents");
        QTest::addColumn<QString>("form");

        // Each of these words is valid Base64 on its own, so only the decision made over the whole
        // document keeps them as text.
        for (const char* word : {"Milk", "Item", "User", "Idea", "TODO", "Question", "Shopping", "Remember1234"})
            QTest::addRow("older: %s", word) << QStringList { word } << "older";
        // Empty strings fit both forms, so here the words settle it.
        QTest::newRow("older: words and empty pages") << QStringList { "", "Milk", "", "User" } << "older";
        // "Buy milk" holds a space and cannot be Base64, which rules out the current form.
        QTest::newRow("older: words that are not Base64") << QStringList { "Buy milk", "Milk" } << "older";
        QTest::newRow("older: empty text beside a sentence") << QStringList { "", "Buy milk" } << "older";

        // The editor's own archive, Base64-encoded as the current form stores a page.
        const QString archive = base64(KeyedArchive::encode(AttributedText(QStringLiteral("notes"), TextAttributes::bodyStyle())));
        const QString rtf = base64(legacyContentToRtf(QStringLiteral("Buy milk")));
        QTest::newRow("current: the editor's archive") << QStringList { archive } << "current";
        QTest::newRow("current: a converted page") << QStringList { rtf } << "current";
        // Documents whose pages are all empty, or that have no pages, count as current, so they
        // are neither converted nor backed up.
        QTest::newRow("current: new pages only") << QStringList { "", "" } << "current";
        QTest::newRow("current: no pages") << QStringList {} << "current";
        QTest::newRow("current: archive, new page, converted page") << QStringList { archive, "", rtf } << "current";
        // Files written by other macOS software, each beside an empty page, must still read as the
        // current form.
        for (const char* name : { "01-macos1014-foundation-NSAttributedString.archive", "02-macos1014-foundation-NSMutableAttributedString.archive",
                                  "03-macos-appkit-red-NSColor-2runs.plist", "09-macos-sketch47-3runs-kern-lineheight.plist",
                                  "r1-textedit-selftest-document-cocoartf969.rtf", "r3-credits-lists-links-cocoartf1504.rtf" })
            QTest::addRow("current: %s", name) << QStringList { base64(macFixture(name)), "" } << "current";
        // Pages this program does not write, beside one that it does: still the current form.
        QTest::newRow("current: UTF-8 text beside an archive") << QStringList { base64("hello"), archive } << "current";
        // The archive marks the document as current, so "Milk" is taken as Base64 bytes, not as
        // text.
        QTest::newRow("current: a word's bytes beside an archive") << QStringList { "Milk", archive } << "current";
        QTest::newRow("current: a damaged archive") << QStringList { base64("bplist00 cut off"), "Milk" } << "current";

        // The last character is swapped for '!', which is outside the Base64 alphabet, so one
        // value cannot be decoded in an otherwise current document.
        QTest::newRow("unreadable: current document with one damaged value")
            << QStringList { archive, archive.left(archive.size() - 1) + u'!' } << "unreadable";
        // The space in "Buy milk" rules out the current form, and the Base64 of an RTF page beside
        // it rules out the older one.
        QTest::newRow("unreadable: the Base64 of an RTF document beside text")
            << QStringList { "Buy milk", rtf } << "unreadable";
    }

    void storedFormIsToldPerDocument()
    {
        QFETCH(QStringList, contents);
        QFETCH(QString, form);
        TestPreferences prefs;
        const QByteArray stored = documentOfContents(contents);
        // The raw bytes are stored and synced, so AppState reads them from the file.
        prefs.get().setData(StoreKeys::projects, stored);
        prefs.get().sync();

        // Constructing AppState loads the stored list and converts it when it is in the older
        // form.
        AppState state(prefs.get());
        if (form == u"unreadable") {
            // An unreadable document gives no projects but is still kept once as a backup.
            QVERIFY(state.projects().isEmpty());
            QCOMPARE(backupCount(prefs.path()), 1);
            return;
        }
        QCOMPARE(state.projects().size(), 1);
        const QList<Page>& pages = state.projects()[0].pages;
        QCOMPARE(pages.size(), contents.size());
        for (qsizetype i = 0; i < contents.size(); ++i) {
            // Older pages must give back their original text as context text; current pages must
            // hold exactly the decoded Base64 bytes.
            if (form == u"older")
                QCOMPARE(PageContent::contextText(pages[i]), contents[i]);
            else
                QCOMPARE(pages[i].content, ProjectJson::contentFromBase64(contents[i]).value());
        }
        // An older document is kept before it is replaced; a current one is left as it was.
        QCOMPARE(backupCount(prefs.path()), form == u"older" ? 1 : 0);
        // A current document's stored bytes must be left exactly as they were.
        if (form == u"current")
            QCOMPARE(*prefs.reopen()->data(StoreKeys::projects), stored);
    }

    void startConvertsOnceAndKeepsTheOriginal()
    {
        TestPreferences prefs;
        const QByteArray older = legacyDocument({ legacyPage("Buy milk") });
        prefs.get().setData(StoreKeys::projects, older);
        // This id matches the project's own id, so the current project must still be found after
        // conversion.
        prefs.get().setString(StoreKeys::currentProjectID, QStringLiteral("0459FE3C-1111-4222-8333-944455556666"));
        prefs.get().sync();

        {
            // This AppState lives only inside the block, so it is gone before the store is read
            // back.
            AppState state(prefs.get());
            QCOMPARE(state.projects().size(), 1);
            QVERIFY(state.currentProject());
            QCOMPARE(backupCount(prefs.path()), 1);
        }
        const auto stored = ProjectJson::decode(*prefs.reopen()->data(StoreKeys::projects));
        QVERIFY(stored);

        // reload lets the second AppState start from the rewritten store.
        prefs.reload();
        AppState again(prefs.get());
        QCOMPARE(again.projects().size(), 1);
        QCOMPARE(again.projects()[0].pages[0].content, stored->at(0).pages[0].content);
        // The rewritten list reads as current, so a second start makes no further backup.
        QCOMPARE(backupCount(prefs.path()), 1); // no second conversion
        QSettings raw(prefs.path(), QSettings::IniFormat);
        raw.beginGroup(QStringLiteral("projectsBackup"));
        // The one backup holds the original older bytes unchanged.
        QCOMPARE(raw.value(raw.childKeys().first()).toByteArray(), older);
    }
};

QTEST_GUILESS_MAIN(TestLegacyProjects)
#include "test_legacy_projects.moc"
