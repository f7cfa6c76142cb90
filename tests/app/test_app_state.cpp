/*
 * Qt Test suite for AppState's project store. Each test builds a World with its own preferences
 * file, a fake clock and stub update and usage services, drives AppState, then reopens the
 * preferences to see what was really written. restart() drops the state and reloads the
 * preferences, so the next AppState reads what a following run would. Helpers build stored JSON in
 * the current and older forms, damaged stores and a blocked preferences path. Together they cover
 * saving, conversion of older documents, backups of unreadable data, failed writes, autosave
 * timing and file modes.
 */
#include "app/AppState.h"
#include "app/EditAutosave.h"
#include "app/PageContent.h"
#include "app/ProjectJson.h"
#include "app/StoreBackup.h"
#include "app/StoreKeys.h"
#include "platform/KeyedArchive.h"
#include "terminal/TerminalState.h"

#include "TestPictures.h"
#include "TestPreferences.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <sys/stat.h>

namespace {

// Counts each trackUsage call, so servicesAreReached can check that AppState forwards every one
// (two calls must give 2).
struct CountingTracker final : UsageTracker {
    void trackUsage() override { ++uses; }
    int uses = 0;
};

// Checks nothing: it only stores the callback AppState hands over at start, so a test can call it
// by hand as if a newer version had been found.
struct FixedUpdateChecker final : UpdateChecker {
    void checkForUpdates(std::function<void(const QString&)> onNewerVersion) override { callback = std::move(onNewerVersion); }
    std::function<void(const QString&)> callback;
};

// One test's world: a private preferences file, a clock, and the state made from them.
class World {
public:
    // The clock reads 5000.0 seconds until a test moves it, so dates taken at project creation
    // equal this value.
    World() { clock.time = 5000.0; }

    // Builds a fresh AppState on this world's preferences, clock and stubs, replacing any earlier
    // one; the home folder passed here is where new projects' terminals start.
    AppState& start()
    {
        state = std::make_unique<AppState>(prefs.get(), AppStateServices { &clock, QStringLiteral("/home/ada"), &updates, &usage });
        return *state;
    }

    // Forgets what the preferences object cached, then starts as the next run would.
    AppState& restart()
    {
        // The old state is destroyed first, so only one AppState uses the preferences at any time.
        state.reset();
        prefs.reload();
        return start();
    }

    // Reads through a separately reopened preferences object rather than the live one, so it shows
    // what the save actually stored; a missing key or an undecodable document both give an empty
    // list.
    QList<Project> storedProjects()
    {
        const auto preferences = prefs.reopen();
        const auto bytes = preferences->data(StoreKeys::projects);
        if (!bytes)
            return {};
        return ProjectJson::decode(*bytes).value_or(QList<Project> {});
    }

    // Gives nullopt when no current project id is stored, which lets tests check that a cleared
    // selection is written as absent.
    std::optional<QString> storedCurrentId() { return prefs.reopen()->string(StoreKeys::currentProjectID); }

    // A started state with one project, which holds one empty page.
    Page startWithOnePage()
    {
        start().createProject(QStringLiteral("A"));
        const QUuid projectId = state->projects()[0].id;
        // The page comes from AppState::makePage, so it carries the id and defaults the state
        // assigns, and is then added to the only project.
        const Page page = newPage(projectId);
        state->addPage(page, projectId);
        return page;
    }

    // The title defaults to empty and always overwrites whatever makePage set.
    Page newPage(const QUuid& projectId, const QString& title = {})
    {
        Page page = state->makePage(projectId);
        page.title = title;
        return page;
    }

    TestPreferences prefs;
    FakeClock clock;
    CountingTracker usage;
    FixedUpdateChecker updates;
    // Null until start(); owns the state under test.
    std::unique_ptr<AppState> state;
};

// A stored document with one project holding one page whose "status" string is the argument, with
// fixed ids, times of 1 and empty content. Passing a status the decoder does not accept, such as
// "Shared" or "archived", makes the whole store unreadable, while "shared" and "notShared" read
// back.
QByteArray projectDocument(const QString& status)
{
    const QJsonObject page {
        { "id", "A1B2C3D4-E5F6-4788-99AA-BBCCDDEEFF00" }, { "projectID", "0459FE3C-1111-4222-8333-944455556666" },
        { "title", "T" }, { "content", "" }, { "createdAt", 1 }, { "updatedAt", 1 }, { "status", status },
    };
    const QJsonObject project {
        { "id", "0459FE3C-1111-4222-8333-944455556666" }, { "name", "P" }, { "createdAt", 1 }, { "updatedAt", 1 },
        { "terminalState", QJsonObject { { "workingDirectory", "/w" }, { "environmentVariables", QJsonObject() }, { "commandHistory", QJsonArray() } } },
        { "pages", QJsonArray { page } },
    };
    return QJsonDocument(QJsonArray { project }).toJson();
}

// Page content in the current archive form: the text in body style, encoded by KeyedArchive.
QByteArray archivedText(const QString& text)
{
    return KeyedArchive::encode(AttributedText(text, TextAttributes::bodyStyle()));
}

// Archived content that is more than plain text: "look:" followed by an object replacement
// character whose attributes carry a 12 by 8 blue PNG attachment.
QByteArray archivedPicture()
{
    AttributedText content(QStringLiteral("look:"), TextAttributes::bodyStyle());
    TextAttributes picture = TextAttributes::bodyStyle();
    picture.attachment = TextAttachment { pngOfColour(12, 8, Qt::blue), {}, {} };
    content.append(QStringLiteral("\uFFFC"), picture);
    return KeyedArchive::encode(content);
}

// The document our writer makes of one project holding pages with these contents.
QByteArray writtenDocument(const QList<QByteArray>& contents)
{
    // Made by ProjectJson::encode itself, so the bytes are exactly what a save writes; the quotes
    // in the name make the writer escape them. value() throws if encoding fails.
    Project project { QUuid::createUuid(), QStringLiteral("Stored \"one\""), 1.25, 2.5,
        std::make_shared<TerminalState>(QStringLiteral("/w")), {} };
    for (const QByteArray& content : contents) {
        project.pages.append(Page { QUuid::createUuid(), project.id, QStringLiteral("Page"), content, 3.0, 4.0,
            PageStatus::shared, 5.5 });
    }
    return ProjectJson::encode({ project }).value();
}

// The contents of the stored pages, in order.
QList<QByteArray> storedContents(const QByteArray& document)
{
    QList<QByteArray> contents;
    // A document decodeGeneral cannot read yields an empty list, which callers guard with an
    // isEmpty check.
    for (const Project& project : ProjectJson::decodeGeneral(document).value_or(QList<Project> {})) {
        for (const Page& page : project.pages)
            contents.append(page.content);
    }
    return contents;
}

// One project whose pages hold these "content" strings as they stand in the JSON.
QByteArray documentWithContents(const QStringList& contents)
{
    // Copies the single page of projectDocument once per entry, gives each copy a fresh upper-case
    // id and puts the string into "content" unchanged, so the caller decides whether it is Base64,
    // plain text or neither.
    QJsonArray projects = QJsonDocument::fromJson(projectDocument(QStringLiteral("notShared"))).array();
    QJsonObject project = projects[0].toObject();
    const QJsonObject first = project["pages"].toArray()[0].toObject();
    QJsonArray pages;
    for (const QString& content : contents) {
        QJsonObject page = first;
        page["id"] = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        page["content"] = content;
        pages.append(page);
    }
    project["pages"] = pages;
    projects[0] = project;
    return QJsonDocument(projects).toJson();
}

// Reads the preferences file directly as INI and lists the keys of one group; tests use the
// default "projectsBackup" group and the "pageBackup" group.
QStringList backupKeys(Preferences& preferences, const QString& group = QStringLiteral("projectsBackup"))
{
    QSettings settings(preferences.filePath(), QSettings::IniFormat);
    settings.beginGroup(group);
    return settings.childKeys();
}

// A folder where the preferences file goes: every later write of it fails until unblocked.
struct BlockedFile {
    // Removes the file and creates a directory at its path, so any later attempt to write a file
    // there fails; the destructor removes the directory again.
    explicit BlockedFile(const QString& path)
        : path(path)
    {
        QFile::remove(path);
        QDir().mkdir(path);
    }
    ~BlockedFile() { unblock(); }
    void unblock() { QDir().rmdir(path); }
    QString path;
};

} // namespace

class TestAppState : public QObject {
    Q_OBJECT
private slots:
    // With nothing stored, starting must neither load projects nor create the preferences file.
    void firstStartWritesNothing()
    {
        World w;
        AppState& state = w.start();
        QVERIFY(state.projects().isEmpty());
        QVERIFY(!state.currentProject());
        QVERIFY(!w.prefs.fileExists());
    }

    // The name is kept with its spaces, both dates come from the clock, and the current project
    // shares the very same TerminalState object as the listed one (pointers compared). Creating
    // also saves, writing the current id in uuidText form, upper case.
    void createProjectMakesItCurrentAndSaves()
    {
        World w;
        AppState& state = w.start();
        state.createProject(QStringLiteral("  Tavix  "));
        QCOMPARE(state.projects().size(), 1);
        const Project& project = state.projects().first();
        QCOMPARE(project.name, QStringLiteral("  Tavix  "));
        QCOMPARE(project.createdAt, w.clock.time);
        QCOMPARE(project.updatedAt, w.clock.time);
        QCOMPARE(project.terminalState->workingDirectory(), QStringLiteral("/home/ada"));
        QVERIFY(project.pages.isEmpty());
        QVERIFY(state.currentProject());
        QCOMPARE(state.currentProject()->id, project.id);
        QCOMPARE(state.currentProject()->terminalState.get(), project.terminalState.get());

        QCOMPARE(w.storedProjects().size(), 1);
        QCOMPARE(w.storedCurrentId(), std::optional<QString>(ProjectJson::uuidText(project.id)));
        QVERIFY(w.storedCurrentId()->toUpper() == *w.storedCurrentId());

        // A duplicate name is allowed: a second project with a new id is added and becomes
        // current.
        state.createProject(QStringLiteral("  Tavix  "));
        QCOMPARE(state.projects().size(), 2);
        QVERIFY(state.projects()[0].id != state.projects()[1].id);
        QCOMPARE(state.currentProject()->id, state.projects()[1].id);
    }

    // Two projects, two pages in the first, first chosen as current, then an explicit save; the
    // next start must read back order, titles and current id, and a readable store must leave no
    // backup.
    void storedStateReadsBackOnTheNextStart()
    {
        World w;
        AppState& state = w.start();
        state.createProject(QStringLiteral("One"));
        const QUuid first = state.projects()[0].id;
        state.addPage(w.newPage(first, QStringLiteral("a")), first);
        state.addPage(w.newPage(first, QStringLiteral("b")), first);
        state.createProject(QStringLiteral("Two"));
        state.setCurrentProject(state.projects()[0]);
        state.saveProjects();

        AppState& next = w.restart();
        QCOMPARE(next.projects().size(), 2);
        QCOMPARE(next.projects()[0].name, QStringLiteral("One"));
        QCOMPARE(next.projects()[0].pages.size(), 2);
        QCOMPARE(next.projects()[0].pages[1].title, QStringLiteral("b"));
        QCOMPARE(next.currentProject()->id, first);
        QVERIFY(backupKeys(w.prefs.get()).isEmpty());
    }

    // With A, B, C and B current, deleting B makes A current: the first remaining project is
    // chosen, not the neighbour. Deleting the last one clears the current project and removes the
    // stored id.
    void deleteProjectChoosesTheFirstRemaining()
    {
        World w;
        AppState& state = w.start();
        for (const char* name : { "A", "B", "C" })
            state.createProject(QString::fromLatin1(name));
        const QUuid a = state.projects()[0].id, b = state.projects()[1].id, c = state.projects()[2].id;

        state.setCurrentProject(state.projects()[1]);
        state.deleteProject(b);
        QCOMPARE(state.currentProject()->id, a); // not the neighbour C

        state.deleteProject(c); // not current: current stays
        QCOMPARE(state.currentProject()->id, a);

        state.deleteProject(a);
        QVERIFY(!state.currentProject());
        QVERIFY(w.storedProjects().isEmpty());
        QVERIFY(!w.storedCurrentId());
    }

    // Removing the file first shows that deleting an id that names nothing still saves: the file
    // reappears and the list is unchanged.
    void deleteUnknownProjectStillSaves()
    {
        World w;
        AppState& state = w.start();
        state.createProject(QStringLiteral("A"));
        w.prefs.removeFile();
        state.deleteProject(QUuid::createUuid());
        QVERIFY(w.prefs.fileExists());
        QCOMPARE(state.projects().size(), 1);
    }

    // Moving the clock 60 seconds before a rename to the same name must still save and set
    // updatedAt to 5060 while createdAt stays 5000; the current project copy is updated too.
    void renameSetsNameAndTimeEvenWhenUnchanged()
    {
        World w;
        AppState& state = w.start();
        state.createProject(QStringLiteral("A"));
        const QUuid id = state.projects()[0].id;
        w.clock.time += 60;
        w.prefs.removeFile();
        state.renameProject(id, QStringLiteral("A"));
        QVERIFY(w.prefs.fileExists());
        QCOMPARE(state.projects()[0].updatedAt, w.clock.time);
        QCOMPARE(state.projects()[0].createdAt, w.clock.time - 60);
        QCOMPARE(state.currentProject()->updatedAt, w.clock.time);
        state.renameProject(id, QStringLiteral("B"));
        QCOMPARE(w.storedProjects()[0].name, QStringLiteral("B"));
    }

    // Each row names one operation aimed at an id that matches nothing.
    void unknownIdsWriteNothing_data()
    {
        QTest::addColumn<int>("operation");
        QTest::newRow("rename") << 0;
        QTest::newRow("add page") << 1;
        QTest::newRow("delete page of unknown project") << 2;
        QTest::newRow("set status of unknown page") << 3;
        QTest::newRow("mark unknown project") << 4;
    }

    // After the file is removed, none of these operations may write the file or emit
    // projectsChanged, and project A stays as it was. This differs from deleteProject with an
    // unknown id and deletePage with an unknown page of a known project, which both still save.
    void unknownIdsWriteNothing()
    {
        QFETCH(int, operation);
        World w;
        AppState& state = w.start();
        state.createProject(QStringLiteral("A"));
        const QUuid known = state.projects()[0].id;
        const QUuid unknown = QUuid::createUuid();
        w.prefs.removeFile();
        QSignalSpy changes(&state, &AppState::projectsChanged);
        switch (operation) {
        case 0: state.renameProject(unknown, QStringLiteral("B")); break;
        case 1: state.addPage(w.newPage(known), unknown); break;
        case 2: state.deletePage(QUuid::createUuid(), unknown); break;
        case 3: state.setPageStatus(unknown, PageStatus::shared, 1.0); break;
        case 4: state.markSharedPagesContextLost(unknown); break;
        }
        QVERIFY(!w.prefs.fileExists());
        QCOMPARE(changes.count(), 0);
        QCOMPARE(state.projects()[0].name, QStringLiteral("A"));
        QVERIFY(state.projects()[0].pages.isEmpty());
    }

    // Adding pages keeps the project's updatedAt, and deleting the middle page of 1, 2, 3 leaves
    // 1, 3 in order, both in memory and on disk.
    void pagesAreAddedAndDeletedInOrder()
    {
        World w;
        AppState& state = w.start();
        state.createProject(QStringLiteral("A"));
        const QUuid id = state.projects()[0].id;
        const Timestamp projectUpdatedAt = state.projects()[0].updatedAt;
        QList<Page> pages;
        for (const char* title : { "1", "2", "3" }) {
            pages.append(w.newPage(id, QString::fromLatin1(title)));
            state.addPage(pages.last(), id);
        }
        QCOMPARE(state.currentProject()->pages.size(), 3);
        QCOMPARE(state.projects()[0].updatedAt, projectUpdatedAt);

        state.deletePage(pages[1].id, id);
        QCOMPARE(state.projects()[0].pages.size(), 2);
        QCOMPARE(state.projects()[0].pages[0].title, QStringLiteral("1"));
        QCOMPARE(state.projects()[0].pages[1].title, QStringLiteral("3"));
        QCOMPARE(w.storedProjects()[0].pages.size(), 2);

        w.prefs.removeFile();
        // With the file removed, deleting a page that is not there still saves the unchanged
        // project.
        state.deletePage(QUuid::createUuid(), id); // known project, unknown page: saves unchanged data
        QVERIFY(w.prefs.fileExists());
        QCOMPARE(state.projects()[0].pages.size(), 2);
    }

    // setPageStatus finds the page by id in any project, here one that is not current, without
    // changing which project is current; the sharing time is stored, and nullopt clears it.
    void setPageStatusFindsPagesOfAnyProject()
    {
        World w;
        AppState& state = w.start();
        state.createProject(QStringLiteral("Other"));
        const QUuid other = state.projects()[0].id;
        const Page page = w.newPage(other);
        state.addPage(page, other);
        state.createProject(QStringLiteral("Current"));
        const QUuid current = state.currentProject()->id;

        QSignalSpy currentChanges(&state, &AppState::currentProjectChanged);
        state.setPageStatus(page.id, PageStatus::shared, 77.5);
        QCOMPARE(state.currentProject()->id, current);
        QCOMPARE(state.projects()[0].pages[0].status, PageStatus::shared);
        QCOMPARE(state.projects()[0].pages[0].sharedAt, std::optional<Timestamp>(77.5));
        QCOMPARE(w.storedProjects()[0].pages[0].sharedAt, std::optional<Timestamp>(77.5));

        state.setPageStatus(page.id, PageStatus::notShared, std::nullopt);
        QVERIFY(!state.projects()[0].pages[0].sharedAt);
    }

    // Three pages, all with a sharing time of 10: a notShared page stays notShared, shared and
    // contextLost both end as contextLost, and every page loses its sharing time.
    void markSharedPagesContextLost()
    {
        World w;
        AppState& state = w.start();
        state.createProject(QStringLiteral("A"));
        const QUuid id = state.projects()[0].id;
        const PageStatus statuses[] = { PageStatus::notShared, PageStatus::shared, PageStatus::contextLost };
        for (PageStatus status : statuses) {
            Page page = w.newPage(id);
            page.status = status;
            page.sharedAt = 10.0;
            state.addPage(page, id);
        }
        state.markSharedPagesContextLost(id);
        const QList<Page>& pages = state.currentProject()->pages;
        QCOMPARE(pages[0].status, PageStatus::notShared);
        QCOMPARE(pages[1].status, PageStatus::contextLost);
        QCOMPARE(pages[2].status, PageStatus::contextLost);
        for (const Page& page : pages)
            QVERIFY(!page.sharedAt);
        QCOMPARE(w.storedProjects()[0].pages[1].status, PageStatus::contextLost);

        w.prefs.removeFile();
        // A second call finds nothing shared but still saves, as the reappearing file shows.
        state.markSharedPagesContextLost(id); // nothing shared any more: still saves
        QVERIFY(w.prefs.fileExists());
    }

    // No terminal outlives the program: a restart finds every shared page of every project without
    // its context, and says so on disk at once.
    void restartLosesEverySharedContext_data()
    {
        // Each entry becomes one page of project B, the second and current project.
        QTest::addColumn<QList<int>>("statuses"); // one page per entry, in the second project
        // True gives every page of B a sharing time of 20.
        QTest::addColumn<bool>("withSharedAt");
        // True adds one shared page, with a sharing time of 10, to project A.
        QTest::addColumn<bool>("sharedInFirstProject");
        // Whether the marking after restart must change the stored bytes and emit projectsChanged
        // exactly once.
        QTest::addColumn<bool>("written");
        QTest::newRow("shared pages in both projects") << QList<int> { int(PageStatus::notShared),
            int(PageStatus::shared), int(PageStatus::contextLost), int(PageStatus::shared) } << true << true << true;
        QTest::newRow("shared in the project that is not current") << QList<int> { int(PageStatus::notShared) }
                                                                   << false << true << true;
        // A leftover sharing time on a notShared page still counts as a change and must be
        // written.
        QTest::newRow("a sharing time left on a page not shared") << QList<int> { int(PageStatus::notShared) }
                                                                  << true << false << true;
        // Nothing to change: the store must stay byte for byte the same and no signal fires.
        QTest::newRow("nothing shared") << QList<int> { int(PageStatus::notShared), int(PageStatus::contextLost) }
                                        << false << false << false;
        QTest::newRow("no pages") << QList<int> {} << false << false << false;
    }

    // The first run saves the setup; after restart, markContextLostAfterRestart must leave no
    // shared page and no sharing time anywhere, on disk and in memory, for both projects.
    void restartLosesEverySharedContext()
    {
        QFETCH(QList<int>, statuses);
        QFETCH(bool, withSharedAt);
        QFETCH(bool, sharedInFirstProject);
        QFETCH(bool, written);
        World w;
        AppState& first = w.start();
        first.createProject(QStringLiteral("A"));
        first.createProject(QStringLiteral("B"));
        const QUuid a = first.projects()[0].id;
        const QUuid b = first.projects()[1].id;
        Page pageOfA = w.newPage(a);
        pageOfA.status = PageStatus::shared;
        pageOfA.sharedAt = 10.0;
        if (sharedInFirstProject)
            first.addPage(pageOfA, a);
        for (int status : statuses) {
            Page page = w.newPage(b);
            page.status = PageStatus(status);
            if (withSharedAt)
                page.sharedAt = 20.0;
            first.addPage(page, b);
        }
        first.setCurrentProject(first.projects()[1]);
        first.saveProjects();

        AppState& state = w.restart();
        // The baseline is what the restarted state found on disk, so the comparison below sees
        // only what the marking wrote.
        const QByteArray before = w.prefs.reopen()->data(StoreKeys::projects).value_or(QByteArray());
        QSignalSpy changes(&state, &AppState::projectsChanged);
        state.markContextLostAfterRestart();
        QCOMPARE(changes.count(), written ? 1 : 0);
        const QByteArray after = w.prefs.reopen()->data(StoreKeys::projects).value_or(QByteArray());
        QCOMPARE(after != before, written);

        const QList<Project> stored = w.storedProjects();
        QCOMPARE(stored.size(), 2);
        for (int p = 0; p < 2; ++p) {
            QCOMPARE(stored[p].pages.size(), state.projects()[p].pages.size());
            for (int i = 0; i < stored[p].pages.size(); ++i) {
                for (const Page& page : { stored[p].pages[i], state.projects()[p].pages[i] }) {
                    QVERIFY(page.status != PageStatus::shared);
                    QVERIFY(!page.sharedAt);
                }
            }
        }
        for (int i = 0; i < statuses.size(); ++i) {
            // notShared pages stay notShared and every other status becomes contextLost; for
            // example, notShared, shared, contextLost, shared gives notShared, contextLost,
            // contextLost, contextLost.
            const PageStatus expected = PageStatus(statuses[i]) == PageStatus::notShared ? PageStatus::notShared
                                                                                         : PageStatus::contextLost;
            QCOMPARE(stored[1].pages[i].status, expected);
            // The current project is a copy; it shows the same.
            QCOMPARE(state.currentProject()->pages[i].status, expected);
        }
    }

    // Editor edits return true for a known page and emit pageEdited once each, but not
    // projectsChanged. They change projects() at once, yet neither the current project copy nor
    // the disk until the next save point, here addPage, which writes both and refreshes the copy.
    void editorEditsWaitForTheNextSave()
    {
        World w;
        AppState& state = w.start();
        state.createProject(QStringLiteral("A"));
        const QUuid id = state.projects()[0].id;
        const Page page = w.newPage(id, QStringLiteral("old"));
        state.addPage(page, id);

        QSignalSpy edits(&state, &AppState::pageEdited);
        QSignalSpy lists(&state, &AppState::projectsChanged);
        QVERIFY(state.setPageTitle(id, page.id, QStringLiteral("new")));
        QVERIFY(state.setPageContent(id, page.id, QByteArray("bytes")));
        QCOMPARE(edits.count(), 2);
        QCOMPARE(lists.count(), 0);
        QCOMPARE(state.projects()[0].pages[0].title, QStringLiteral("new"));
        QCOMPARE(state.currentProject()->pages[0].title, QStringLiteral("old"));
        QCOMPARE(w.storedProjects()[0].pages[0].title, QStringLiteral("old"));

        state.addPage(w.newPage(id), id);
        QCOMPARE(w.storedProjects()[0].pages[0].title, QStringLiteral("new"));
        QCOMPARE(w.storedProjects()[0].pages[0].content, QByteArray("bytes"));
        QCOMPARE(state.currentProject()->pages[0].title, QStringLiteral("new"));

        state.deletePage(page.id, id);
        // Once the page is deleted, a late edit is dropped and reports false.
        QVERIFY(!state.setPageTitle(id, page.id, QStringLiteral("late"))); // the page has gone: dropped
    }

    // One stored id is a valid UUID naming no project; the other is not a UUID at all.
    void currentProjectIdThatNamesNothing_data()
    {
        QTest::addColumn<QString>("storedId");
        QTest::newRow("unknown project") << QStringLiteral("0459FE3C-1111-4222-8333-944455556666");
        QTest::newRow("not a uuid") << QStringLiteral("yesterday");
    }

    // Either way the project list loads, no project is current, and the next save writes no
    // current id.
    void currentProjectIdThatNamesNothing()
    {
        QFETCH(QString, storedId);
        World w;
        w.start().createProject(QStringLiteral("A"));
        w.prefs.get().setString(StoreKeys::currentProjectID, storedId);
        w.prefs.get().sync();
        AppState& state = w.restart();
        QCOMPARE(state.projects().size(), 1);
        QVERIFY(!state.currentProject());
        state.saveProjects();
        QVERIFY(!w.storedCurrentId());
    }

    // The stored id is found even in lower case, though saves write it upper case.
    void lowerCaseCurrentIdIsFound()
    {
        World w;
        w.start().createProject(QStringLiteral("A"));
        const QUuid id = w.state->projects()[0].id;
        w.prefs.get().setString(StoreKeys::currentProjectID, ProjectJson::uuidText(id).toLower());
        w.prefs.get().sync();
        QCOMPARE(w.restart().currentProject()->id, id);
    }

    // A NaN clock gives B dates that cannot be encoded; the save must leave the earlier stored
    // projects bytes untouched, yet the current id is still written for B.
    void failedEncodeKeepsStoredProjects()
    {
        World w;
        AppState& state = w.start();
        state.createProject(QStringLiteral("A"));
        const QByteArray before = *w.prefs.reopen()->data(StoreKeys::projects);
        w.clock.time = std::numeric_limits<double>::quiet_NaN();
        state.createProject(QStringLiteral("B")); // its dates cannot be written
        QCOMPARE(*w.prefs.reopen()->data(StoreKeys::projects), before);
        QCOMPARE(w.storedCurrentId(), std::optional<QString>(ProjectJson::uuidText(state.projects()[1].id)));
    }

    // A status the decoder does not accept makes the whole store unreadable: nothing loads, the
    // stored bytes stay as they were at load, and exactly one backup key is written.
    void unreadableProjectsAreKeptAsBackup()
    {
        World w;
        const QByteArray stored = projectDocument(QStringLiteral("Shared"));
        w.prefs.get().setData(StoreKeys::projects, stored);
        w.prefs.get().sync();

        AppState& state = w.restart();
        QVERIFY(state.projects().isEmpty());
        QVERIFY(!state.currentProject());
        QCOMPARE(*w.prefs.reopen()->data(StoreKeys::projects), stored); // nothing overwritten at load
        const QStringList backups = backupKeys(w.prefs.get());
        QCOMPARE(backups.size(), 1);

        state.createProject(QStringLiteral("Fresh")); // the next save replaces "projects" ...
        const auto preferences = w.prefs.reopen();
        // The backup key is looked up under projectsBackupPrefix plus the key listed in the group,
        // and it still holds the original bytes after the next save has replaced the projects
        // entry.
        QCOMPARE(*preferences->data(StoreKeys::projectsBackupPrefix + backups[0]), stored); // ... not the backup
        QCOMPARE(w.storedProjects().size(), 1);
    }

    // The first page has Base64 content, while the second is a copy with its own id and a damaged
    // content value.
    void damagedCurrentFormIsNotConvertedAsOlderForm()
    {
        World w;
        QJsonArray projects = QJsonDocument::fromJson(projectDocument(QStringLiteral("shared"))).array();
        QJsonObject project = projects[0].toObject();
        QJsonArray pages = project["pages"].toArray();
        QJsonObject good = pages[0].toObject();
        good["content"] = QString::fromLatin1(QByteArray("{\\rtf1 hello}").toBase64());
        QJsonObject bad = good;
        bad["id"] = "B1B2C3D4-E5F6-4788-99AA-BBCCDDEEFF00";
        bad["content"] = "e1xydGYx!"; // one value damaged
        project["pages"] = QJsonArray { good, bad };
        projects[0] = project;
        const QByteArray stored = QJsonDocument(projects).toJson();
        w.prefs.get().setData(StoreKeys::projects, stored);
        w.prefs.get().sync();

        // One damaged value makes the whole document unreadable rather than being read as the
        // older form: nothing loads, the store is untouched and one backup is kept.
        AppState& state = w.restart();
        QVERIFY(state.projects().isEmpty());
        QCOMPARE(*w.prefs.reopen()->data(StoreKeys::projects), stored);
        QCOMPARE(backupKeys(w.prefs.get()).size(), 1);
    }

    // Plain texts that also decode as the current form, as the first check asserts; loading must
    // still show them as the plain texts they are.
    void olderDocumentWhoseTextsAreBase64IsConverted_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("one word") << QStringList { "TODO" };
        QTest::newRow("words and an empty page") << QStringList { "Remember1234", "", "TODO" };
    }
    void olderDocumentWhoseTextsAreBase64IsConverted()
    {
        QFETCH(QStringList, texts);
        World w;
        const QByteArray stored = documentWithContents(texts);
        QVERIFY(ProjectJson::decode(stored)); // it also reads in the current form
        w.prefs.get().setData(StoreKeys::projects, stored);
        w.prefs.get().sync();

        AppState& state = w.restart();
        QCOMPARE(state.projects().size(), 1);
        QStringList shown;
        for (const Page& page : state.projects()[0].pages)
            shown.append(PageContent::contextText(page));
        QCOMPARE(shown, texts);
        const QStringList backups = backupKeys(w.prefs.get());
        QCOMPARE(backups.size(), 1);
        QCOMPARE(*w.prefs.reopen()->data(StoreKeys::projectsBackupPrefix + backups[0]), stored);
        // Converted once: the next start reads the current form and keeps no second backup.
        QCOMPARE(PageContent::contextText(w.restart().projects()[0].pages[0]), texts[0]);
        // The converted document was written back at the first start, so this start reads the
        // current form and adds no second backup.
        QCOMPARE(backupKeys(w.prefs.get()).size(), 1);
    }

    // A start decodes no page; a save writes every page that was not edited back exactly as it was
    // stored, and an edited page as edited.
    void untouchedPagesAreSavedAsStored_data()
    {
        // The document put in the store before the first start.
        QTest::addColumn<QByteArray>("stored");
        // Whether each non-empty page is still undecoded right after the start that reads the
        // converted or stored document.
        QTest::addColumn<bool>("undecodedAtStart");
        // Whether a save with nothing edited must reproduce the stored bytes exactly.
        QTest::addColumn<bool>("sameDocument");

        // Eleven bytes that are not a readable archive; the explicit length keeps the 0x01 byte
        // and everything after it.
        const QByteArray garbage("\xff\xfe\x01 damaged", 11);
        QTest::newRow("current form") << writtenDocument({ archivedText(QStringLiteral("notes")), archivedPicture(), {} })
                                      << true << true;
        QTest::newRow("unreadable page") << writtenDocument({ archivedText(QStringLiteral("fine")), garbage }) << true << true;
        QTest::newRow("Base64 with stray bits")
            << QByteArray(writtenDocument({ archivedText(QStringLiteral("x")), "hello" })).replace("aGVsbG8=", "aGVsbG9=")
            << true << true;
        // Reformatted by QJsonDocument with an extra key in each project, so the bytes differ from
        // what our writer makes; here the save need not match byte for byte and pages are expected
        // decoded.
        QTest::newRow("laid out by another writer")
            << QJsonDocument::fromJson(writtenDocument({ archivedPicture(), archivedText(QStringLiteral("y")) }))
                   .toJson()
                   .replace("\"name\"", "\"colour\": \"red\", \"name\"")
            << false << false;
        // An older-form document whose single page holds plain text; it is converted and written
        // back on the first start.
        QJsonArray legacy = QJsonDocument::fromJson(projectDocument(QStringLiteral("shared"))).array();
        QJsonObject project = legacy[0].toObject();
        QJsonArray pages = project["pages"].toArray();
        QJsonObject page = pages[0].toObject();
        page["content"] = "Buy milk";
        project["pages"] = QJsonArray { page };
        legacy[0] = project;
        QTest::newRow("older form") << QJsonDocument(legacy).toJson() << true << true;
    }

    void untouchedPagesAreSavedAsStored()
    {
        QFETCH(QByteArray, stored);
        QFETCH(bool, undecodedAtStart);
        QFETCH(bool, sameDocument);
        World w;
        w.prefs.get().setData(StoreKeys::projects, stored);
        QVERIFY(w.prefs.get().sync());
        // The first restart converts and writes back an older document; the second one, below,
        // gives the baseline.
        w.restart();
        // What this start holds as stored: an older document was converted and written back.
        AppState& state = w.restart();
        const QByteArray before = *w.prefs.reopen()->data(StoreKeys::projects);
        const QList<QByteArray> contents = storedContents(before);
        QVERIFY(!contents.isEmpty());
        // Empty pages are never reported as undecoded.
        for (const Page& page : state.projects()[0].pages)
            QCOMPARE(page.content.isUndecoded(), undecodedAtStart && !page.content.isEmpty());

        // Choosing the current project and saving with no edits must keep every page's stored
        // bytes, and the whole document too where sameDocument is set.
        state.setCurrentProject(state.projects()[0]);
        QVERIFY(state.saveProjects());
        const QByteArray after = *w.prefs.reopen()->data(StoreKeys::projects);
        if (sameDocument)
            QCOMPARE(after, before);
        QCOMPARE(storedContents(after), contents);

        // Every road that reads a page sees the stored bytes.
        const Project current = *state.currentProject();
        for (qsizetype i = 0; i < contents.size(); ++i) {
            QCOMPARE(current.pages[i].content, contents[i]);
            QCOMPARE(PageContent::contextText(current.pages[i]), PageContent::contextText(contents[i]));
        }

        // Only the edited first page changes in the next save, and the following start reads
        // exactly those contents.
        const QByteArray typed = archivedText(QStringLiteral("typed"));
        QVERIFY(state.setPageContent(current.id, current.pages[0].id, typed));
        QVERIFY(state.saveProjects());
        QList<QByteArray> edited = contents;
        edited[0] = typed;
        QCOMPARE(storedContents(*w.prefs.reopen()->data(StoreKeys::projects)), edited);
        QList<QByteArray> nextStart;
        for (const Page& page : w.restart().projects()[0].pages)
            nextStart.append(page.content);
        QCOMPARE(nextStart, edited);
    }

    // In a current-form document, one unreadable page does not make the store unreadable: the
    // readable page shows its text, the unreadable page keeps its bytes as content, and no store
    // backup is made.
    void currentDocumentWithOneUnreadablePageStaysCurrent()
    {
        World w;
        const QByteArray archive = KeyedArchive::encode(AttributedText(QStringLiteral("fine"), TextAttributes::bodyStyle()));
        const QByteArray garbage("\xff\xfe\x01 damaged", 11);
        w.prefs.get().setData(StoreKeys::projects,
            documentWithContents({ QString::fromLatin1(archive.toBase64()), QString::fromLatin1(garbage.toBase64()) }));
        w.prefs.get().sync();

        AppState& state = w.restart();
        const QList<Page>& pages = state.projects()[0].pages;
        QCOMPARE(PageContent::contextText(pages[0]), QStringLiteral("fine"));
        QCOMPARE(pages[1].content, garbage);
        QVERIFY(backupKeys(w.prefs.get()).isEmpty());
    }

    // The first edit of an unreadable page keeps its original bytes under pageBackup. A second
    // edit of that page and an edit of a readable page add no backup, so one key holds exactly
    // those bytes after the save.
    void unreadablePageIsKeptBeforeItsFirstEdit()
    {
        World w;
        const QByteArray garbage("\xff\xfe\x01 damaged", 11);
        const QByteArray readable = KeyedArchive::encode(AttributedText(QStringLiteral("ok"), TextAttributes::bodyStyle()));
        w.prefs.get().setData(StoreKeys::projects,
            documentWithContents({ QString::fromLatin1(garbage.toBase64()), QString::fromLatin1(readable.toBase64()),
                QString::fromLatin1(QByteArray("bplist00").toBase64()) }));
        w.prefs.get().sync();
        AppState& state = w.restart();
        const Project project = state.projects()[0];

        QVERIFY(state.setPageContent(project.id, project.pages[0].id, QByteArray("typed")));
        QVERIFY(state.setPageContent(project.id, project.pages[0].id, QByteArray("typed more")));
        QVERIFY(state.setPageContent(project.id, project.pages[1].id, QByteArray("typed")));
        QVERIFY(state.saveProjects());
        QStringList kept = backupKeys(w.prefs.get(), QStringLiteral("pageBackup"));
        QCOMPARE(kept.size(), 1);
        QCOMPARE(*w.prefs.reopen()->data(StoreKeys::pageBackupPrefix + kept[0]), garbage);

        // A damaged archive is unreadable too; the same bytes elsewhere are not kept twice.
        QVERIFY(state.setPageContent(project.id, project.pages[2].id, QByteArray("typed")));
        // The backup is written as the edit happens, before any save; the third page's damaged
        // archive makes the second key.
        QCOMPARE(backupKeys(w.prefs.get(), QStringLiteral("pageBackup")).size(), 2);
        AppState& next = w.restart();
        next.addPage(next.makePage(project.id), project.id);
        next.setPageContent(project.id, project.pages[0].id, QByteArray("again"));
        // After a restart and another edit of the first page, the count stays at 2.
        QCOMPARE(backupKeys(w.prefs.get(), QStringLiteral("pageBackup")).size(), 2);
    }

    void unreadableStoreIsKeptOnce_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<int>("backups");
        // 1024 bytes of one character, which is not a project document at all.
        QTest::newRow("1 KiB") << QByteArray(1024, '#') << 1;
        QTest::newRow("bad status") << projectDocument(QStringLiteral("archived")) << 1;
        // An empty stored value gives no projects and no backup.
        QTest::newRow("empty") << QByteArray() << 0;
    }
    // Three starts in a row over the same unreadable store must leave exactly the expected number
    // of backup keys, never one per start.
    void unreadableStoreIsKeptOnce()
    {
        QFETCH(QByteArray, stored);
        QFETCH(int, backups);
        World w;
        w.prefs.get().setData(StoreKeys::projects, stored);
        w.prefs.get().sync();
        for (int start = 0; start < 3; ++start) {
            QVERIFY(w.restart().projects().isEmpty());
            QCOMPARE(backupKeys(w.prefs.get()).size(), backups);
        }
    }

    // keep reports kept the first time, alreadyKept with the same key for the same bytes,
    // nothingToKeep for empty bytes, and writeFailed when the file cannot be written; describe
    // says "is kept" only when it was kept.
    void backupSaysWhetherItWasKept()
    {
        World w;
        Preferences& preferences = w.prefs.get();
        const QString prefix = StoreKeys::projectsBackupPrefix;
        const auto first = StoreBackup::keep(preferences, prefix, "one");
        QCOMPARE(first.outcome, StoreBackup::Outcome::kept);
        QVERIFY(StoreBackup::describe(first, QStringLiteral("x"), preferences).contains(QStringLiteral("is kept")));
        const auto again = StoreBackup::keep(preferences, prefix, "one");
        QCOMPARE(again.outcome, StoreBackup::Outcome::alreadyKept);
        QCOMPARE(again.key, first.key);
        QCOMPARE(StoreBackup::keep(preferences, prefix, {}).outcome, StoreBackup::Outcome::nothingToKeep);

        BlockedFile blocked(w.prefs.path());
        const auto failed = StoreBackup::keep(preferences, prefix, "two");
        QCOMPARE(failed.outcome, StoreBackup::Outcome::writeFailed);
        const QString line = StoreBackup::describe(failed, QStringLiteral("x"), preferences);
        QVERIFY2(line.contains(QStringLiteral("failed")) && !line.contains(QStringLiteral("is kept")), qPrintable(line));
        // The failed attempt still gets its own key, distinct from the first.
        QVERIFY(first.key != failed.key);
    }

    // While the file is blocked, saveUnsavedEdits returns false and saveFailure and the one
    // saveFailed signal both name the file's path; the unsaved changes stay pending.
    void failedSaveIsToldOnceAndTheChangesKeptForTheNextTry()
    {
        World w;
        const Page page = w.startWithOnePage();
        AppState& state = *w.state;
        const QUuid projectId = page.projectID;
        QSignalSpy failed(&state, &AppState::saveFailed);
        QSignalSpy recovered(&state, &AppState::saveRecovered);

        BlockedFile blocked(w.prefs.path());
        QVERIFY(state.setPageTitle(projectId, page.id, QStringLiteral("typed")));
        QVERIFY(!state.saveUnsavedEdits());
        QVERIFY2(state.saveFailure().contains(w.prefs.path()), qPrintable(state.saveFailure()));
        QCOMPARE(failed.size(), 1);
        QVERIFY2(failed[0][0].toString().contains(w.prefs.path()), qPrintable(failed[0][0].toString()));
        QVERIFY(state.hasUnsavedChanges());
        // setPageStatus is itself a save point and fails too, but the failure is not announced a
        // second time.
        state.setPageStatus(page.id, PageStatus::shared, 7.0); // the next save point fails as well
        state.saveUnsavedEdits();
        QCOMPARE(failed.size(), 1); // told once
        QVERIFY(state.hasUnsavedChanges());
        QCOMPARE(recovered.size(), 0);

        // Once writing works again, one save writes both pending changes, emits saveRecovered once
        // and clears the failure text.
        blocked.unblock();
        QVERIFY(state.saveUnsavedEdits());
        QCOMPARE(recovered.size(), 1);
        QVERIFY(!state.hasUnsavedChanges());
        QVERIFY(state.saveFailure().isEmpty());
        const Page stored = w.storedProjects()[0].pages[0];
        QCOMPARE(stored.title, QStringLiteral("typed"));
        QCOMPARE(stored.status, PageStatus::shared);
    }

    // A store that is there but cannot be read: no projects shown, the reason kept for the user,
    // and every save refused (told once) so the file is never replaced by a shorter list.
    void storeThatCannotBeReadIsNeverReplaced()
    {
        World w;
        QVERIFY(QDir().mkpath(w.prefs.folder()));
        // A symbolic link pointing to itself, so reading the preferences fails.
        QVERIFY(QFile::link(w.prefs.path(), w.prefs.path())); // unreadable, even for root
        w.prefs.reopenInPlace();
        AppState& state = w.start();
        QVERIFY(state.projects().isEmpty());
        QVERIFY2(state.loadFailure().contains(w.prefs.path()), qPrintable(state.loadFailure()));
        // The load failure text carries both the path and the preferences' own read failure.
        QVERIFY2(state.loadFailure().contains(w.prefs.get().readFailure()), qPrintable(state.loadFailure()));
        QSignalSpy failed(&state, &AppState::saveFailed);

        // Both saves are refused, only the first refusal is announced, and the edits stay unsaved.
        state.createProject(QStringLiteral("New"));
        state.createProject(QStringLiteral("Newer"));
        QCOMPARE(failed.size(), 1);
        QVERIFY(state.hasUnsavedChanges());
        QVERIFY(!state.saveUnsavedEdits());
        // The link is still there and the folder holds nothing else, so no save replaced the
        // store.
        QVERIFY(QFileInfo(w.prefs.path()).isSymLink());
        QCOMPARE(QDir(w.prefs.folder()).entryList(QDir::Files | QDir::System), QStringList { "Tavix.conf" });
    }

    // The road out must not take a write still running in the background for a finished one.
    void savingOnTheWayOutWaitsForTheBackgroundWrite()
    {
        World w;
        const Page page = w.startWithOnePage();
        AppState& state = *w.state;
        BlockedFile blocked(w.prefs.path());
        QVERIFY(state.setPageTitle(page.projectID, page.id, QStringLiteral("typed")));
        state.saveUnsavedEditsInBackground();
        QVERIFY(!state.saveUnsavedEdits());
        QVERIFY(state.hasUnsavedChanges());
        QVERIFY(!state.saveFailure().isEmpty());

        blocked.unblock();
        state.saveUnsavedEditsInBackground();
        QVERIFY(state.saveUnsavedEdits());
        QVERIFY(!state.hasUnsavedChanges());
        QCOMPARE(w.storedProjects()[0].pages[0].title, QStringLiteral("typed"));
    }

    // EditAutosave saves after typing pauses, not on the keystroke; QTRY_COMPARE_WITH_TIMEOUT runs
    // the event loop for up to 60 seconds so its timer can fire.
    void editsAreSavedWhenTypingPauses()
    {
        World w;
        const Page page = w.startWithOnePage();
        AppState& state = *w.state;
        const QUuid projectId = page.projectID;
        EditAutosave autosave(state, w.clock);
        const auto storedTitle = [&] { return w.storedProjects()[0].pages[0].title; };

        state.setPageTitle(projectId, page.id, QStringLiteral("a"));
        QCOMPARE(storedTitle(), QString()); // not on the keystroke itself
        QTRY_COMPARE_WITH_TIMEOUT(storedTitle(), QStringLiteral("a"), 60000);

        // Typing that never pauses is still saved every few seconds. The keys come faster than
        // the pause (no event is handled between them), and the clock moves on with each.
        const Timestamp typingBegan = w.clock.time;
        QString key;
        // longestWaitMs is in milliseconds and the clock in seconds, hence the division; the loop
        // stops once the fake clock has run that long since typing began.
        for (int count = 0; w.clock.time - typingBegan < EditAutosave::longestWaitMs / 1000.0; ++count) {
            key = QStringLiteral("key %1").arg(count);
            state.setPageTitle(projectId, page.id, key);
            // Each key restarts the wait for a pause, so a save is still pending.
            QVERIFY2(autosave.isPending(), qPrintable(key)); // not saved yet: waiting for a pause
            // A quarter of the pause per key keeps the keys coming faster than the pause; about
            // four times longestWaitMs divided by pauseMs keys are typed.
            w.clock.time += EditAutosave::pauseMs / 4 / 1000.0;
        }
        key = QStringLiteral("the key after the longest wait");
        state.setPageTitle(projectId, page.id, key);
        // Past the longest wait, the next key saves at once instead of waiting.
        QVERIFY(!autosave.isPending()); // saving now, without waiting for a pause
        QTRY_COMPARE_WITH_TIMEOUT(storedTitle(), key, 60000);
    }

    // After the first save the preferences file must be readable and writable by the owner only
    // (0600) and its folder owner only (0700).
    void privateFileModes()
    {
        World w;
        w.start().createProject(QStringLiteral("A"));
        struct stat file {}, folder {};
        QCOMPARE(stat(QFile::encodeName(w.prefs.path()).constData(), &file), 0);
        QCOMPARE(stat(QFile::encodeName(w.prefs.folder()).constData(), &folder), 0);
        QCOMPARE(file.st_mode & 0777, 0600u);
        QCOMPARE(folder.st_mode & 0777, 0700u);
        // The file is replaced on every save; its mode stays.
        w.state->createProject(QStringLiteral("B"));
        QCOMPARE(stat(QFile::encodeName(w.prefs.path()).constData(), &file), 0);
        QCOMPARE(file.st_mode & 0777, 0600u);
    }

    // Starting hands the update checker a callback, and each trackUsage call reaches the usage
    // tracker.
    void servicesAreReached()
    {
        World w;
        AppState& state = w.start();
        QVERIFY(w.updates.callback);
        state.trackUsage();
        state.trackUsage();
        QCOMPARE(w.usage.uses, 2);

        QSignalSpy available(&state, &AppState::updateAvailableChanged);
        bool availableWhenVersionSet = false;
        // Captures updateAvailable at the moment latestVersionChanged fires, to check the two are
        // already consistent when the signal arrives.
        connect(&state, &AppState::latestVersionChanged, this, [&] { availableWhenVersionSet = state.updateAvailable(); });
        // Reporting "2.0" through the stored callback must emit updateAvailableChanged once and
        // make it the latest version.
        w.updates.callback(QStringLiteral("2.0"));
        QCOMPARE(available.count(), 1);
        QVERIFY(availableWhenVersionSet);
        QCOMPARE(state.latestVersion(), std::optional<QString>(QStringLiteral("2.0")));
    }
};

// The suite runs with a QCoreApplication only, without a GUI application.
QTEST_GUILESS_MAIN(TestAppState)
#include "test_app_state.moc"
