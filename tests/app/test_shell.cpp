/*
 * Qt Test cases for the application shell: font registration and its console lines, how the root
 * view layers the project browser, workspace, update banner and notice bar, the quit confirmation
 * and save-failure alerts, and the per-user single-instance socket. Before each test, init makes a
 * fresh temporary home that holds the preferences file and the runtime folder. The helpers build a
 * TavixApp whose console lines collect in m_lines and whose terminate hook only counts into
 * m_terminations. Stored state is seeded and reread through separate AppState objects on the same
 * preferences path, so what a test checks is what reached the disk.
 */
#include "app/AppState.h"
#include "app/ShowingProjectsList.h"
#include "app/StoreKeys.h"
#include "app/shell/FontRegistration.h"
#include "app/shell/MainWindow.h"
#include "app/shell/RootView.h"
#include "app/shell/SingleInstance.h"
#include "app/shell/TavixApp.h"
#include "app/shell/WindowDelegate.h"
#include "platform/Preferences.h"
#include "platform/PrivateFolder.h"
#include "workspace/NoticeBar.h"
#include "workspace/UpdateBanner.h"
#include "workspace/WorkspaceAlert.h"

#include <QApplication>
#include <QDir>
#include <QToolButton>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLabel>
#include <QPushButton>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Hands the newer version back when the test says so.
class ManualUpdateChecker final : public UpdateChecker {
public:
    // The callback is kept, not called, so a test decides when a newer version is announced.
    // announce stays empty until checkForUpdates runs, which lets a test see that a check was
    // requested.
    void checkForUpdates(std::function<void(const QString&)> onNewerVersion) override { announce = std::move(onNewerVersion); }
    std::function<void(const QString&)> announce;
};

// A file that cannot be opened gives an empty array, so a missing file and an empty file compare
// equal here.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class ShellTest : public QObject {
    Q_OBJECT
private slots:
    // init runs before every test function and every data row, so each one gets its own store and
    // runtime folder, an empty line list and a zero termination count.
    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        m_lines.clear();
        m_terminations = 0;
    }

    // The app goes first so its folder still exists while it is torn down. Destroying the
    // QTemporaryDir then removes the folder and everything in it.
    void cleanup()
    {
        m_app.reset();
        m_home.reset();
    }

    // ---- fonts ----

    void fontsRegisterInOrderWithTheirConsoleLines_data()
    {
        // missing names a font whose file is left out, corrupt names one written with junk bytes,
        // lines is the expected console output in order, and aside picks the threaded registration
        // path.
        QTest::addColumn<QString>("missing");
        QTest::addColumn<QString>("corrupt");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("aside");
        const QString ok = QStringLiteral("✅ Successfully registered font: ");
        // Each of the three cases is added once per path, which gives six rows. The threaded rows
        // get the suffix in their names.
        for (const bool aside : { false, true }) {
            const char* where = aside ? " (on a thread of its own)" : "";
            QTest::addRow("all four%s", where)
                << QString() << QString()
                << QStringList { ok + "Lexend-Regular", ok + "Lexend-Bold", ok + "AtkinsonHyperlegible-Regular",
                       ok + "AtkinsonHyperlegible-Bold" }
                << aside;
            QTest::addRow("one missing%s", where)
                << "Lexend-Bold" << QString()
                << QStringList { ok + "Lexend-Regular", "⚠️ Failed to find font: Lexend-Bold.ttf",
                       ok + "AtkinsonHyperlegible-Regular", ok + "AtkinsonHyperlegible-Bold" }
                << aside;
            QTest::addRow("one unreadable%s", where)
                << QString() << "AtkinsonHyperlegible-Regular"
                << QStringList { ok + "Lexend-Regular", ok + "Lexend-Bold",
                       "⚠️ Failed to load font data: AtkinsonHyperlegible-Regular.ttf", ok + "AtkinsonHyperlegible-Bold" }
                << aside;
        }
    }

    void fontsRegisterInOrderWithTheirConsoleLines()
    {
        QFETCH(QString, missing);
        QFETCH(QString, corrupt);
        QFETCH(QStringList, lines);
        QFETCH(bool, aside);
        // Every font is copied out of the resources into the temporary home unless its row leaves
        // it out or replaces it with junk. Registration then reads from that folder.
        for (const QString& name : FontRegistration::fontNames()) {
            const QString target = m_home->filePath(name + ".ttf");
            if (name == missing)
                continue;
            if (name == corrupt) {
                QFile file(target);
                QVERIFY(file.open(QIODevice::WriteOnly));
                file.write("not a font at all");
                continue;
            }
            QVERIFY2(QFile::copy(":/fonts/" + name + ".ttf", target), qPrintable(name));
        }
        // On the threaded path the lines come back through the returned object's get(), which
        // waits for the result, instead of going through the console sink.
        if (aside)
            m_lines = FontRegistration::registerFontsAside(m_home->path()).get();
        else
            FontRegistration::registerFonts(collector(), m_home->path());
        // QStringList comparison is element by element, so this also checks that the fonts are
        // reported in the order of fontNames(). Each failure takes the place of that font's
        // success line.
        QCOMPARE(m_lines, lines);
        // What the views ask for is there.
        QVERIFY(QFontDatabase::families().contains(QStringLiteral("Lexend")));
    }

    // ---- window and layering ----

    void windowAndLayering()
    {
        // No projects are stored, so the app starts with nothing current.
        makeApp();
        MainWindow& window = m_app->window();
        // The window opens at 1200 by 800 with the system frame.
        QCOMPARE(window.size(), QSize(1200, 800));
        QCOMPARE(window.windowTitle(), QStringLiteral("Tavix"));
        QVERIFY(!(window.windowFlags() & Qt::FramelessWindowHint));

        RootView& root = m_app->rootView();
        AppState& state = m_app->appState();
        ShowingProjectsList& flag = m_app->showingProjectsList();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // No project at all: the browser, whatever the flag says.
        QVERIFY(root.projectBrowser()->isVisible());
        // With no project at all, clearing the flag does not hide the browser.
        flag.set(false);
        QVERIFY(root.projectBrowser()->isVisible());

        // Creating a project makes it current, which hides the browser and shows the workspace.
        state.createProject(QStringLiteral("Alpha"));
        QVERIFY(state.currentProject());
        QVERIFY(!root.projectBrowser()->isVisible());
        QVERIFY(root.workspace()->isVisible());

        // Setting the flag brings the browser back while a project is current.
        flag.set(true);
        QVERIFY(root.projectBrowser()->isVisible());
        // Over the workspace, filling the same place.
        QCOMPARE(root.projectBrowser()->geometry(), root.workspace()->geometry());
        flag.set(false);
        QVERIFY(!root.projectBrowser()->isVisible());

        // Deleting the only project brings the browser back even though the flag is false.
        state.deleteProject(state.currentProject()->id);
        QVERIFY(root.projectBrowser()->isVisible());
    }

    void storedCurrentProjectShowsTheWorkspace()
    {
        {
            // The inner scope ends the preferences and state objects before makeApp opens the same
            // file. The test relies on the project being on disk by then.
            Preferences preferences(preferencesPath());
            AppState state(preferences);
            state.createProject(QStringLiteral("Stored"));
        }
        makeApp();
        m_app->window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_app->window()));
        QVERIFY(!m_app->rootView().projectBrowser()->isVisible());
        QVERIFY(m_app->rootView().workspace()->isVisible());
    }

    // The browser is made when it is first shown, not while a current project keeps it hidden.
    void hiddenBrowserIsMadeWhenFirstShown()
    {
        // A bare RootView, without TavixApp, lets the browser factory be counted directly.
        Preferences preferences(preferencesPath());
        AppStateServices services;
        services.homeDirectory = m_home->path();
        AppState state(preferences, services);
        state.createProject(QStringLiteral("Alpha"));
        ShowingProjectsList flag;
        RootView root(state, flag);
        root.setWorkspace(new QWidget);
        int made = 0;
        // setProjectBrowser takes a factory here, while setWorkspace takes a ready widget.
        root.setProjectBrowser([&made] {
            ++made;
            return new QWidget;
        });
        root.resize(1200, 800);
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        // While a current project keeps the browser hidden, the factory has not run and
        // projectBrowser() is null.
        QCOMPARE(made, 0);
        QVERIFY(!root.projectBrowser());
        QVERIFY(root.workspace()->isVisible());

        flag.set(true);
        QCOMPARE(made, 1);
        QVERIFY(root.projectBrowser()->isVisible());
        QCOMPARE(root.projectBrowser()->geometry(), root.workspace()->geometry());
        flag.set(false);
        QVERIFY(!root.projectBrowser()->isVisible());
        // Showing the browser again reuses the widget it made, so made stays at 1.
        flag.set(true);
        QCOMPARE(made, 1);

        // With no project at all it is shown, and so made, at once.
        RootView empty(state, flag);
        // Deleting the project shows the first view's browser, which already exists, so made stays
        // 1. The new view then runs its factory as soon as it is set, which brings made to 2.
        flag.set(false);
        state.deleteProject(state.currentProject()->id);
        empty.setProjectBrowser([&made] {
            ++made;
            return new QWidget;
        });
        QCOMPARE(made, 2);
        QVERIFY(empty.projectBrowser());
    }

    void bannerAppearsAboveTheStackWithoutAGap()
    {
        Preferences preferences(preferencesPath());
        ManualUpdateChecker checker;
        AppStateServices services;
        services.homeDirectory = m_home->path();
        services.updateChecker = &checker;
        AppState state(preferences, services);
        ShowingProjectsList flag;
        RootView root(state, flag);
        root.setWorkspace(new QWidget);
        root.setProjectBrowser(new QWidget);
        root.resize(1200, 800);
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        // There is no banner before a newer version has been announced.
        QVERIFY(!root.updateBanner());

        QVERIFY(checker.announce);
        // Markup in the version goes through as given: "2.0 <b>beta</b>" becomes the title "Update
        // available (v2.0 <b>beta</b>)".
        checker.announce(QStringLiteral("2.0 <b>beta</b>"));
        UpdateBanner* banner = root.updateBanner();
        QVERIFY(banner);
        QTRY_VERIFY(banner->isVisible());
        QCOMPARE(banner->titleText(), QStringLiteral("Update available (v2.0 <b>beta</b>)"));
        QWidget* layers = root.findChild<QWidget*>(QStringLiteral("rootLayers"));
        // QTRY waits for the layout to settle before the banner's geometry is read.
        QTRY_COMPARE(banner->geometry().top(), 0);
        QCOMPARE(banner->width(), root.width());
        // QRect::bottom is top + height - 1, so the layer widget starting at bottom + 1 means
        // there is no gap and no overlap. For a 40-pixel banner at 0, the layers start at 40.
        QCOMPARE(layers->geometry().top(), banner->geometry().bottom() + 1);
        // The layers reach the last row of the root, which is height - 1.
        QCOMPARE(layers->geometry().bottom(), root.height() - 1);
    }

    // ---- quit confirmation ----

    void confirmationCancelChangesNothing()
    {
        // One stored project with a page marked shared in this run.
        makeAppWithSharedPages(1);
        MainWindow& window = m_app->window();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The file is read before the close, so the test can show that cancelling writes nothing.
        const QByteArray before = fileBytes(preferencesPath());

        // Closing the window opens the confirmation instead of closing.
        window.close();
        WorkspaceAlert* box = m_app->windowDelegate().openConfirmation();
        QVERIFY(box);
        QVERIFY(box->isVisible());
        QCOMPARE(box->title(), QStringLiteral("Close Tavix?"));
        QCOMPARE(box->message(),
            QStringLiteral("Your pages and projects are saved. Terminal session data will be lost when you close the app."));
        // It looks like the window's other alerts: a bold heading over the message.
        auto* heading = box->findChild<QLabel*>(QStringLiteral("alertTitle"));
        QVERIFY(heading && heading->isVisible());
        QVERIFY(heading->font().bold());
        QCOMPARE(box->buttonTexts(), (QStringList { QStringLiteral("Close"), QStringLiteral("Cancel") }));
        // Close is the default button, so Enter confirms.
        QVERIFY(box->button(QStringLiteral("Close"))->isDefault());

        // Closing again while it is open does not stack a second confirmation.
        window.close();
        // A second close returns the same open box.
        QCOMPARE(m_app->windowDelegate().openConfirmation(), box);

        // Escape counts as Cancel.
        QTest::keyClick(box, Qt::Key_Escape);
        QTRY_VERIFY(!m_app->windowDelegate().openConfirmation());
        QVERIFY(window.isVisible());
        QCOMPARE(m_terminations, 0);
        QCOMPARE(fileBytes(preferencesPath()), before);
        // The page keeps its shared status, so its terminal context survives a cancel.
        QCOMPARE(m_app->appState().projects().first().pages.first().status, PageStatus::shared);
    }

    void confirmationCloseLosesSharedContextSavesAndEnds()
    {
        makeAppWithSharedPages(2);
        MainWindow& window = m_app->window();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // An edit not yet written goes out with the rest.
        const Project first = m_app->appState().projects().first();
        // The edit exists only in memory until a save, so it shows whether Close writes pending
        // edits.
        QVERIFY(m_app->appState().setPageTitle(first.id, first.pages.first().id, QStringLiteral("Edited title")));

        window.close();
        WorkspaceAlert* box = m_app->windowDelegate().openConfirmation();
        QVERIFY(box);
        // Clicking Close calls the terminate hook once and hides the window. The loop is never
        // entered here.
        box->button(QStringLiteral("Close"))->click();
        QCOMPARE(m_terminations, 1);
        QVERIFY(!window.isVisible());

        // Both pages come back marked contextLost with no sharedAt, because their terminals end
        // with the app.
        const QList<Project> stored = storedProjects();
        QCOMPARE(stored.size(), 2);
        for (const Project& project : stored) {
            QCOMPARE(project.pages.size(), 1);
            QCOMPARE(project.pages.first().status, PageStatus::contextLost);
            QVERIFY(!project.pages.first().sharedAt);
        }
        QCOMPARE(stored.first().pages.first().title, QStringLiteral("Edited title"));
    }

    void confirmationCloseWithNoProjectsWritesNoProjects()
    {
        // With no stored projects, the app is shown and closed right away.
        makeApp();
        m_app->window().show();
        m_app->window().close();
        WorkspaceAlert* box = m_app->windowDelegate().openConfirmation();
        QVERIFY(box);
        box->button(QStringLiteral("Close"))->click();
        QCOMPARE(m_terminations, 1);
        Preferences reread(preferencesPath());
        // A run with no projects leaves the projects key out of the store entirely, rather than
        // writing an empty list.
        QVERIFY(!reread.contains(StoreKeys::projects));
    }

    // However the last run ended (Ctrl+Q, a signal, a crash), its terminals are gone.
    void startLosesTheContextOfPagesSharedInAnEarlierRun()
    {
        // The seeded pages are stored as shared, and only starting the app runs here, with no quit
        // path.
        storeProjectsWithSharedPages(2);
        makeApp();
        // Both the in-memory list and a fresh read of the disk must show every shared page turned
        // into contextLost.
        for (const QList<Project>& projects : { m_app->appState().projects(), storedProjects() }) {
            QCOMPARE(projects.size(), 2);
            for (const Project& project : projects) {
                QCOMPARE(project.pages.first().status, PageStatus::contextLost);
                QVERIFY(!project.pages.first().sharedAt);
            }
        }
    }

    void ctrlQQuitsAtOnceAndKeepsUnsavedEdits()
    {
        makeAppWithSharedPages(1);
        MainWindow& window = m_app->window();
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        const Project project = m_app->appState().projects().first();
        QVERIFY(m_app->appState().setPageTitle(project.id, project.pages.first().id, QStringLiteral("Not yet saved")));

        bool confirmationSeen = false;
        // A zero-delay timer sends Ctrl+Q from inside exec, so the shortcut is handled with the
        // event loop running.
        QTimer::singleShot(0, &window, [&] {
            QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
            confirmationSeen = m_app->windowDelegate().openConfirmation() != nullptr;
        });
        // A stuck loop fails the test instead of hanging it.
        QTimer::singleShot(5000, qApp, [] { QCoreApplication::exit(3); });
        // exec returning 0 means the app ended the loop itself. The guard timer would give 3.
        QCOMPARE(QApplication::exec(), 0);
        QVERIFY(!confirmationSeen);
        // The Ctrl+Q path ends the loop without calling the terminate hook and without asking for
        // confirmation.
        QCOMPARE(m_terminations, 0);

        const QList<Project> stored = storedProjects();
        QCOMPARE(stored.first().pages.first().title, QStringLiteral("Not yet saved"));
        // Unlike Close, Ctrl+Q leaves the page stored as shared. The next start turns it into
        // contextLost.
        QCOMPARE(stored.first().pages.first().status, PageStatus::shared);
    }

    void editsReachTheDiskSoonAfterTypingStops()
    {
        makeAppWithSharedPages(1);
        const Project project = m_app->appState().projects().first();
        // The title is changed and nothing else is done, so only a delayed save can bring it to
        // the disk within the 30-second wait.
        QVERIFY(m_app->appState().setPageTitle(project.id, project.pages.first().id, QStringLiteral("typed")));
        // What is on disk is all a kill would leave; no quit road runs here.
        QTRY_COMPARE_WITH_TIMEOUT(storedProjects().first().pages.first().title, QStringLiteral("typed"), 30000);
    }

    void failedSaveShowsTheBarAndIsRetriedAtQuit()
    {
        makeAppWithSharedPages(1);
        MainWindow& window = m_app->window();
        window.show();
        AppState& state = m_app->appState();
        const Project project = state.projects().first();
        // Nothing to tell yet: the bar is not even made.
        QVERIFY(!m_app->rootView().noticeBar());

        QFile::remove(preferencesPath());
        // A directory with the file's name makes every later save fail.
        QVERIFY(QDir().mkdir(preferencesPath())); // the file cannot be written from here on
        QVERIFY(state.setPageTitle(project.id, project.pages.first().id, QStringLiteral("typed")));
        // Adding a page triggers a save. Its failure is what brings up the bar.
        state.addPage(state.makePage(project.id), project.id); // a save point
        NoticeBar* bar = m_app->rootView().noticeBar();
        QVERIFY(bar);
        QVERIFY(bar->isVisible());
        QCOMPARE(bar->title(), RootView::saveFailedTitle());
        QVERIFY2(bar->detail().contains(preferencesPath()), qPrintable(bar->detail()));
        // The bar's last row must not fall below the workspace's top, measured in root view
        // coordinates.
        QVERIFY(bar->geometry().bottom() < m_app->rootView().workspace()->mapTo(&m_app->rootView(), QPoint(0, 0)).y() + 1);

        // Removing the directory lets the next save succeed.
        QVERIFY(QDir().rmdir(preferencesPath()));
        // A successful save hides the bar and writes both edits. That gives the new title and two
        // pages: the seeded page plus the added one.
        m_app->saveUnsavedEdits(); // the road out of the application
        QVERIFY(!bar->isVisible());
        const QList<Project> stored = storedProjects();
        QCOMPARE(stored.first().pages.first().title, QStringLiteral("typed"));
        QCOMPARE(stored.first().pages.size(), 2);
    }

    // A store that is there but cannot be read is not "no projects": the window says so, and the
    // first save does not write an empty list over it.
    void storeThatCannotBeReadIsShownAndNeverReplaced()
    {
        // A link pointing to itself exists as a name but cannot be opened.
        QVERIFY(QFile::link(preferencesPath(), preferencesPath())); // a link to itself: unreadable, even for root
        makeApp();
        m_app->window().show();
        NoticeBar* bar = m_app->rootView().noticeBar();
        QVERIFY2(bar && bar->isVisible(), "nothing tells the user");
        QCOMPARE(bar->title(), QStringLiteral("Your projects could not be read"));
        QVERIFY2(bar->detail().contains(preferencesPath()), qPrintable(bar->detail()));
        // loadFailure holds the text for stderr, and it names the path.
        QVERIFY2(m_app->appState().loadFailure().contains(preferencesPath()), "no line for stderr");

        // Creating a project triggers a save. That save refuses to replace the unreadable store,
        // so the link survives and the bar switches to the save-failure title.
        m_app->appState().createProject(QStringLiteral("New"));
        QVERIFY(QFileInfo(preferencesPath()).isSymLink());
        QCOMPARE(bar->title(), RootView::saveFailedTitle());
        m_app->saveUnsavedEdits(); // the road out of the application
        // Even an explicit save leaves the edits marked as unsaved and the link untouched.
        QVERIFY(m_app->appState().hasUnsavedChanges());
        QVERIFY(QFileInfo(preferencesPath()).isSymLink());
    }

    // Ctrl+Q and "Close" save first; when that fails the user is asked before anything is lost.
    void leavingWhenTheSaveFailsAsksFirst_data()
    {
        QTest::addColumn<bool>("byClose"); // else Ctrl+Q
        QTest::addColumn<bool>("failedBefore"); // a save point failed before the user leaves
        QTest::addColumn<QString>("answer");
        // The Cancel rows have a failed save before leaving and the Quit Anyway rows do not, so
        // the Close rows cover both confirmation wordings.
        QTest::newRow("Ctrl+Q, Cancel") << false << true << QStringLiteral("Cancel");
        QTest::newRow("Ctrl+Q, Quit Anyway") << false << false << QStringLiteral("Quit Anyway");
        QTest::newRow("Close, Cancel") << true << true << QStringLiteral("Cancel");
        QTest::newRow("Close, Quit Anyway") << true << false << QStringLiteral("Quit Anyway");
    }

    void leavingWhenTheSaveFailsAsksFirst()
    {
        QFETCH(bool, byClose);
        QFETCH(bool, failedBefore);
        QFETCH(QString, answer);
        // Only the answer ends the loop here, not the window going away.
        QGuiApplication::setQuitOnLastWindowClosed(false);
        // The scope guard restores quitting on last window close even when a failed check returns
        // early.
        const auto restore = qScopeGuard([] { QGuiApplication::setQuitOnLastWindowClosed(true); });
        makeAppWithSharedPages(1);
        MainWindow& window = m_app->window();
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        AppState& state = m_app->appState();
        const Project project = state.projects().first();

        QFile::remove(preferencesPath());
        QVERIFY(QDir().mkdir(preferencesPath())); // the file cannot be written from here on
        QVERIFY(state.setPageTitle(project.id, project.pages.first().id, QStringLiteral("typed")));
        // An early failed save makes the confirmation's wording change before the user leaves.
        if (failedBefore)
            QVERIFY(!state.saveUnsavedEdits());

        QString confirmationText;
        QString alertTitle;
        QString alertMessage;
        QStringList alertButtons;
        bool cancelIsDefault = false;
        // Everything here runs inside exec. Close or Ctrl+Q first tries to save, and that save
        // fails, so a save-failure alert is expected next.
        QTimer::singleShot(0, &window, [&] {
            if (byClose) {
                window.close();
                WorkspaceAlert* box = m_app->windowDelegate().openConfirmation();
                confirmationText = box->message();
                box->button(QStringLiteral("Close"))->click();
            } else {
                QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
            }
            // If no alert appears, exit code 4 makes the status check below fail instead of
            // hanging.
            WorkspaceAlert* alert = m_app->windowDelegate().openSaveFailedAlert();
            if (!alert) {
                QCoreApplication::exit(4);
                return;
            }
            alertTitle = alert->title();
            alertMessage = alert->message();
            alertButtons = alert->buttonTexts();
            cancelIsDefault = alert->button(QStringLiteral("Cancel"))->isDefault();
            if (answer == QLatin1String("Cancel"))
                QTest::keyClick(alert, Qt::Key_Escape);
            else
                alert->button(answer)->click();
            // Still running when nothing ended the loop.
            QTimer::singleShot(0, &window, [] { QCoreApplication::exit(7); });
        });
        QTimer::singleShot(5000, &window, [] { QCoreApplication::exit(3); });
        const int status = QApplication::exec();

        const bool quit = answer == QLatin1String("Quit Anyway");
        // Worked cases: Ctrl+Q with Quit Anyway ends the loop itself and returns 0. Close with
        // Quit Anyway calls the terminate hook, so the fallback 7 ends the loop. Cancel leaves the
        // app running, which also gives 7.
        QCOMPARE(status, quit && !byClose ? 0 : 7);
        // Only Close followed by Quit Anyway reaches the terminate hook, once.
        QCOMPARE(m_terminations, quit && byClose ? 1 : 0);
        QCOMPARE(alertTitle, QStringLiteral("Your changes could not be saved"));
        QVERIFY2(alertMessage.contains(preferencesPath()), qPrintable(alertMessage));
        QCOMPARE(alertButtons, (QStringList { QStringLiteral("Quit Anyway"), QStringLiteral("Cancel") }));
        // Cancel is the default, so a stray Enter keeps the unsaved data.
        QVERIFY(cancelIsDefault);
        // The alert may close only after further event processing, hence the QTRY.
        QTRY_VERIFY(!m_app->windowDelegate().openSaveFailedAlert());
        if (byClose) {
            // Only what is true is claimed.
            QCOMPARE(confirmationText.contains(QLatin1String("are saved")), !failedBefore);
            QCOMPARE(confirmationText.contains(QLatin1String("could not be saved")), failedBefore);
        }
        if (quit)
            return;
        QVERIFY(window.isVisible());
        QVERIFY(m_app->rootView().noticeBar()->isVisible());
        QVERIFY(state.hasUnsavedChanges());
        // After Cancel, the edit is still pending and the page keeps its shared status.
        QCOMPARE(state.projects().first().pages.first().status, PageStatus::shared);

        // Once the file can be written again, the next try stores the edit.
        QVERIFY(QDir().rmdir(preferencesPath()));
        QVERIFY(state.saveUnsavedEdits());
        QCOMPARE(storedProjects().first().pages.first().title, QStringLiteral("typed"));
    }

    void noticeBarCloses()
    {
        makeApp();
        m_app->window().show();
        // tellUser creates the bar and shows it with the given title and detail.
        m_app->appState().tellUser(QStringLiteral("Something"), QStringLiteral("went wrong"));
        NoticeBar* bar = m_app->rootView().noticeBar();
        QVERIFY(bar->isVisible());
        bar->closeButton()->click();
        QVERIFY(!bar->isVisible());
    }

    // ---- one process per user ----

    void secondInstanceAsksTheFirstToRaise()
    {
        const QString folder = m_home->filePath(QStringLiteral("runtime"));
        // The first claim on the folder becomes Primary and listens on the socket.
        auto first = std::make_unique<SingleInstance>(folder);
        QCOMPARE(first->claim(), SingleInstance::Role::Primary);
        QSignalSpy raised(first.get(), &SingleInstance::raiseRequested);

        SingleInstance second(folder);
        // A second claim on the same folder becomes Secondary and sends a raise, which gives
        // exactly one raiseRequested on the first.
        QCOMPARE(second.claim(), SingleInstance::Role::Secondary);
        QVERIFY(raised.wait(5000));
        QCOMPARE(raised.size(), 1);

        struct stat info {};
        // lstat does not follow links. The folder must be 0700 and the socket 0600.
        QCOMPARE(::lstat(QFile::encodeName(folder).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, mode_t(0700));
        QCOMPARE(::lstat(QFile::encodeName(SingleInstance::socketPath(folder)).constData(), &info), 0);
        QVERIFY(S_ISSOCK(info.st_mode));
        QCOMPARE(info.st_mode & 0777, mode_t(0600));

        // Once the first is gone, the next launch is the one Tavix again.
        first.reset();
        SingleInstance third(folder);
        QCOMPARE(third.claim(), SingleInstance::Role::Primary);
    }

    void onlyTheRaiseMessageRaises_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<bool>("raises");
        // Only the exact line "raise\n" counts. Other text, a missing newline, an empty message
        // and 4096 bytes with no newline all do not.
        QTest::newRow("raise") << QByteArray("raise\n") << true;
        QTest::newRow("another line") << QByteArray("quit\n") << false;
        QTest::newRow("no line end") << QByteArray("raise") << false;
        QTest::newRow("nothing") << QByteArray() << false;
        QTest::newRow("endless") << QByteArray(4096, 'r') << false;
    }

    void onlyTheRaiseMessageRaises()
    {
        QFETCH(QByteArray, message);
        QFETCH(bool, raises);
        const QString folder = m_home->filePath(QStringLiteral("runtime"));
        SingleInstance first(folder);
        QCOMPARE(first.claim(), SingleInstance::Role::Primary);
        QSignalSpy raised(&first, &SingleInstance::raiseRequested);
        // Children beyond this baseline are taken as open connections. The wait below ends only
        // when the count is back to it.
        const qsizetype listening = first.children().size();

        const auto call = [&](const QByteArray& bytes) {
            // A raw POSIX client, so any bytes can be sent. The zeroed address keeps sun_path
            // NUL-terminated after the copy. MSG_NOSIGNAL turns a closed peer into an error
            // instead of SIGPIPE.
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address {};
            address.sun_family = AF_UNIX;
            const QByteArray path = QFile::encodeName(SingleInstance::socketPath(folder));
            std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
            const bool sent = fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0
                && ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == ssize_t(bytes.size());
            ::close(fd);
            // true only when both connect and the full send succeed.
            return sent;
        };
        QVERIFY(call(message));
        // A raise sent after it is accepted after it: once that one has been heard and every
        // caller is gone, what the first one said has been heard too.
        QVERIFY(call("raise\n"));
        QTRY_VERIFY_WITH_TIMEOUT(!raised.isEmpty() && first.children().size() == listening, 60000);
        // The second call always raises once, so the "raise\n" row expects 2 signals and every
        // other row expects 1.
        QCOMPARE(raised.size(), raises ? 2 : 1);
    }

    void runtimeFolderMustBePrivate()
    {
        const QString real = m_home->filePath(QStringLiteral("real"));
        QVERIFY(QDir().mkdir(real));
        const QString link = m_home->filePath(QStringLiteral("link"));
        QVERIFY(QFile::link(real, link));
        // prepare refuses a path that is a symbolic link, and the claim falls back to Alone.
        QVERIFY(!PrivateFolder::prepare(link));
        SingleInstance throughLink(link);
        QCOMPARE(throughLink.claim(), SingleInstance::Role::Alone);

        // A folder of ours that others could enter is closed up.
        QVERIFY(QFile::setPermissions(real, QFileDevice::Permissions(0x7777)));
        // prepare accepts a real folder and narrows it to 0700.
        QVERIFY(PrivateFolder::prepare(real));
        struct stat info {};
        QCOMPARE(::lstat(QFile::encodeName(real).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, mode_t(0700));
    }

private:
    // The store lives inside the per-test home, so tests never share it.
    QString preferencesPath() const { return m_home->filePath(QStringLiteral("Tavix.conf")); }

    ConsoleSink collector()
    {
        // Each console line is appended to m_lines in the order it is emitted.
        return [this](const QString& line) { m_lines.append(line); };
    }

    void makeApp()
    {
        TavixAppOptions options;
        options.preferencesPath = preferencesPath();
        options.console = collector();
        // Counting terminations keeps the test process alive and makes each quit path observable.
        options.terminate = [this] { ++m_terminations; };
        m_app = std::make_unique<TavixApp>(options);
    }

    // Projects, each with one page shared in this run.
    void makeAppWithSharedPages(int projectCount)
    {
        storeProjectsWithSharedPages(projectCount);
        makeApp();
        // Starting the app marks stored shared pages as contextLost, so each first page is set
        // shared again with the timestamp 1000.0 to stand for sharing in this run.
        QCOMPARE(m_app->appState().projects().size(), projectCount);
        for (const Project& project : m_app->appState().projects())
            m_app->appState().setPageStatus(project.pages.first().id, PageStatus::shared, 1000.0);
    }

    // Projects, each with one shared page, stored before the application starts.
    void storeProjectsWithSharedPages(int projectCount)
    {
        {
            Preferences preferences(preferencesPath());
            AppStateServices services;
            services.homeDirectory = m_home->path();
            AppState state(preferences, services);
            for (int i = 0; i < projectCount; ++i) {
                // createProject adds no page, so after addPage each project holds exactly one
                // page.
                state.createProject(QStringLiteral("Project %1").arg(i));
                // last() is the project just created.
                const QUuid projectId = state.projects().last().id;
                Page page = state.makePage(projectId);
                page.title = QStringLiteral("Page %1").arg(i);
                state.addPage(page, projectId);
                state.setPageStatus(page.id, PageStatus::shared, 1000.0);
            }
        }
    }

    QList<Project> storedProjects() const
    {
        Preferences reread(preferencesPath());
        AppStateServices services;
        services.homeDirectory = m_home->path();
        // A fresh AppState on the file shows only what reached the disk, not the running app's
        // memory. It keeps stored statuses as they are: the Ctrl+Q test still reads shared back.
        AppState state(reread, services);
        return state.projects();
    }

    // Recreated in init. It is destroyed after m_app in cleanup.
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<TavixApp> m_app;
    QStringList m_lines;
    int m_terminations = 0;
};

// QTEST_MAIN builds a QApplication because widgets are used, and runs every private slot as a
// test.
QTEST_MAIN(ShellTest)
#include "test_shell.moc"
