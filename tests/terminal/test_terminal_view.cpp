/*
 * Widget tests for TerminalView, the pane that stacks a header, a collapsible setup-help box, the
 * terminal and a message composer. PaneFixture builds an AppState of its own with two projects of
 * three pages each. This lets a clear be checked against shared, context-lost and unshared pages,
 * and against the other project. SteppedAnimations takes over the animation clock so the help box
 * can be seen part way through its slide. The clear tests run real shells, read their process ids
 * through the wrapper, and use kill(pid, 0) to tell whether an old shell has exited.
 */
#include "TestPreferences.h"

#include "app/AppState.h"
#include "app/Color.h"
#include "terminal/ClaudeCodeHelpPanel.h"
#include "terminal/DraggableTerminalView.h"
#include "terminal/PaneWidgets.h"
#include "terminal/TerminalState.h"
#include "terminal/TerminalView.h"
#include "terminal/TerminalWrapper.h"
#include "terminal/composer/MessageInputField.h"
#include "terminal/composer/TerminalMessageEditor.h"
#include "workspace/WorkspaceAlert.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

#include <csignal>
#include <cerrno>

// While it lives, animations move only when the test steps them, so a test sees them part way
// however busy the machine is.
class SteppedAnimations final : public QAnimationDriver {
public:
    // Installing makes this the driver that animations advance by, and uninstalling in the
    // destructor hands control back, so each instance should be scoped to one test.
    SteppedAnimations() { install(); }
    ~SteppedAnimations() override { uninstall(); }
    // Moves them on by `milliseconds` at a time, letting the widgets follow, until `done` holds.
    template <typename Condition>
    bool stepUntil(Condition done, int milliseconds)
    {
        // Gives up after a minute of wall-clock time, so a condition that never holds fails the
        // test instead of hanging it.
        const QDeadlineTimer deadline(60000);
        while (!done()) {
            if (deadline.hasExpired())
                return false;
            // Animation time moves only here, by a fixed step, so smaller steps give more chances
            // to catch an in-between state.
            m_elapsed += milliseconds;
            advance();
            // Lets layouts and widget geometry react to the advanced animations before `done` is
            // checked again.
            QTest::qWait(1);
        }
        return true;
    }
    // Animations read time from here instead of a real clock.
    qint64 elapsed() const override { return m_elapsed; }

protected:
    // Counted from each start, as the driver it replaces counts.
    void start() override
    {
        m_elapsed = 0;
        QAnimationDriver::start();
    }

private:
    // Milliseconds since the last start; only start and stepUntil change it.
    qint64 m_elapsed = 0;
};

// A project with one shared, one context-lost and one unshared page, in an AppState of its own.
class PaneFixture {
public:
    // Each project gets three pages in the order shared, context-lost, unshared. Only the shared
    // one gets a shared-at timestamp, 500. The expected lists in the clear tests rely on this
    // order.
    PaneFixture()
    {
        AppStateServices services;
        // A fake clock and the temp directory replace the real clock and home directory.
        services.clock = &clock;
        services.homeDirectory = QDir::tempPath();
        appState = std::make_unique<AppState>(preferences.get(), services);
        appState->createProject(QStringLiteral("Alpha"));
        appState->createProject(QStringLiteral("Beta"));
        for (const Project& project : appState->projects()) {
            for (PageStatus status : { PageStatus::shared, PageStatus::contextLost, PageStatus::notShared }) {
                const Page page = appState->makePage(project.id);
                appState->addPage(page, project.id);
                appState->setPageStatus(page.id, status,
                                        status == PageStatus::shared ? std::optional<Timestamp>(500) : std::nullopt);
            }
        }
    }

    const Project& project(int index) const { return appState->projects()[index]; }
    // Page statuses in page order, for comparing before and after a clear.
    QList<PageStatus> statuses(int index) const
    {
        QList<PageStatus> result;
        for (const Page& page : project(index).pages)
            result << page.status;
        return result;
    }
    // The pane is built on the project's own terminal state, so tests can drive the channel and
    // read the running flag through the fixture.
    std::unique_ptr<TerminalView> makePane(int index) const
    {
        auto pane = std::make_unique<TerminalView>(*appState, project(index).terminalState, project(index).id);
        pane->resize(700, 600);
        return pane;
    }

    // Declared before appState, so preferences and clock are built first and destroyed after the
    // AppState that uses them.
    TestPreferences preferences;
    FakeClock clock;
    std::unique_ptr<AppState> appState;
};

// The shell's process id as the emulator view reports it. It is not above 0 until the shell has
// started, so tests wait for > 0 first.
static qint64 shellPid(const TerminalView& pane)
{
    return pane.terminalWrapper()->terminalView()->processId();
}

static bool processGone(qint64 pid)
{
    // Signal 0 only probes the process, and ESRCH means no such process exists. Any other result,
    // including success, counts as not gone.
    return ::kill(static_cast<pid_t>(pid), 0) == -1 && errno == ESRCH;
}


class TestTerminalView : public QObject {
    Q_OBJECT
    QTemporaryDir m_home;
private slots:
    void initTestCase();
    void newPaneShowsHeaderHelpTerminalAndComposer();
    void hidingAndShowingTheSetupHelp();
    void clearAlertShowsItsTextsAndCancelChangesNothing();
    void clearRestartsTheShellAndMarksSharedPagesContextLost();
    void clearFromTheComposerMarksPagesButKeepsTheShell();
    void clearingOneProjectLeavesTheOtherAlone();
};

void TestTerminalView::initTestCase()
{
    // A home of our own: the shell reads no personal start-up files and writes no history there.
    QVERIFY(m_home.isValid());
    qputenv("HOME", m_home.path().toLocal8Bit());
    // The clear test uses arithmetic expansion and reads the result, so it needs a real shell.
    qputenv("SHELL", "/bin/bash");
}

// Checks layout order and geometry right after showing the pane; the help is visible by default.
void TestTerminalView::newPaneShowsHeaderHelpTerminalAndComposer()
{
    PaneFixture fixture;
    auto pane = fixture.makePane(0);
    pane->show();
    QVERIFY(QTest::qWaitForWindowExposed(pane.get()));

    // Top to bottom: header, help, terminal, composer; the terminal takes the spare height.
    auto* layout = qobject_cast<QVBoxLayout*>(pane->layout());
    QCOMPARE(layout->spacing(), 0);
    QCOMPARE(layout->indexOf(pane->headerBar()), 0);
    QCOMPARE(layout->indexOf(pane->setupHelpBox()), 1);
    QCOMPARE(pane->setupHelpBox()->content(), pane->setupHelp());
    QCOMPARE(layout->indexOf(pane->terminalWrapper()), 2);
    QCOMPARE(layout->indexOf(pane->composer()), 3);
    QVERIFY(qobject_cast<TerminalMessageEditor*>(pane->composer()));
    // Layout spacing is 0, so the composer sits flush with the pane's bottom and each part starts
    // one pixel below the one above.
    QCOMPARE(pane->composer()->geometry().bottom(), pane->rect().bottom());
    QCOMPARE(pane->terminalWrapper()->geometry().top(), pane->setupHelpBox()->geometry().bottom() + 1);
    // The help fills its clip box exactly.
    QCOMPARE(pane->setupHelp()->geometry(), pane->setupHelpBox()->rect());
    QCOMPARE(pane->terminalWrapper()->geometry().bottom() + 1, pane->composer()->geometry().top());

    QVERIFY(pane->showSetupHelp());
    QVERIFY(pane->setupHelp()->isVisible());
    QVERIFY(!pane->showSetupHelpButton()->isVisible());
    QVERIFY(!pane->showingClearConfirmation());
    QVERIFY(!pane->terminalKey().isNull());
    // The wrapper carries the pane's terminal key as its identity, and the clear test checks that
    // both change together.
    QCOMPARE(pane->terminalWrapper()->identity(), pane->terminalKey());

    QCOMPARE(pane->clearButton()->toolTip(), QStringLiteral("Clear terminal"));
    QCOMPARE(pane->clearButton()->size(), QSize(24, 24));
    // 24 for the button, plus 8 above and 8 below.
    QCOMPARE(pane->headerBar()->height(), 8 + 24 + 8);
    QCOMPARE(pane->headerBar()->palette().color(QPalette::Window), Color::fromHex(u"1C1E22"));
    QCOMPARE(pane->palette().color(QPalette::Window), Palette::appBackground());
    const auto labels = pane->showSetupHelpButton()->findChildren<QLabel*>();
    QVERIFY(std::any_of(labels.begin(), labels.end(), [](const QLabel* label) {
        return label->text() == QLatin1String("Show Setup Help")
            && label->palette().color(QPalette::WindowText) == Palette::appAccent()
            && label->font().pixelSize() == 12;
    }));
}

// Hides and shows the help under stepped animations so in-between heights can be observed.
void TestTerminalView::hidingAndShowingTheSetupHelp()
{
    PaneFixture fixture;
    auto pane = fixture.makePane(0);
    pane->show();
    QVERIFY(QTest::qWaitForWindowExposed(pane.get()));
    ClipBox* box = pane->setupHelpBox();
    ClaudeCodeHelpPanel* help = pane->setupHelp();
    const int terminalHeightWithHelp = pane->terminalWrapper()->height();
    const int helpHeight = box->height();
    QCOMPARE(help->height(), helpHeight);
    // Installed only after the first layout has settled, so only the slides below are stepped.
    SteppedAnimations animations;

    QTest::mouseClick(help->hideButton(), Qt::LeftButton);
    QVERIFY(!pane->showSetupHelp());
    QVERIFY(pane->showSetupHelpButton()->isVisible());
    // The help slides shut: part way it is still there but lower, cut off rather than squeezed.
    QVERIFY(animations.stepUntil([&] { return box->isVisible() && box->height() < helpHeight && box->height() > 0; }, 10));
    // Part way, the help keeps its full height at the top of the smaller box, so its lower part is
    // cut off.
    QCOMPARE(help->geometry(), QRect(0, 0, box->width(), helpHeight));
    // Larger steps finish the slide once the in-between state has been seen.
    QVERIFY(animations.stepUntil([&] { return !box->isVisible(); }, 50));
    QVERIFY(!help->isVisible());
    QCOMPARE(pane->terminalWrapper()->geometry().top(), pane->headerBar()->geometry().bottom() + 1);
    // The terminal takes over the freed height, to within 10 pixels.
    QVERIFY(pane->terminalWrapper()->height() > terminalHeightWithHelp + helpHeight - 10);

    QTest::mouseClick(pane->showSetupHelpButton(), Qt::LeftButton);
    QVERIFY(pane->showSetupHelp());
    QVERIFY(!pane->showSetupHelpButton()->isVisible());
    QVERIFY(animations.stepUntil([&] { return box->height() > 0 && box->height() < helpHeight; }, 10));
    QCOMPARE(help->height(), helpHeight);
    QVERIFY(animations.stepUntil([&] { return box->height() == helpHeight; }, 50));
    // QTRY, because the layout may move the terminal after the last animation step.
    QTRY_COMPARE(pane->terminalWrapper()->geometry().top(), box->geometry().bottom() + 1);
    QVERIFY(help->isVisible());

    // Turning back half way ends where it started.
    pane->setShowSetupHelp(false);
    // Stepping stops as soon as the box has shrunk at all, so the reversal starts mid-slide.
    QVERIFY(animations.stepUntil([&] { return box->height() < helpHeight; }, 10));
    pane->setShowSetupHelp(true);
    QVERIFY(animations.stepUntil([&] { return box->height() == helpHeight; }, 50));
    QVERIFY(help->isVisible());
    QCOMPARE(help->height(), helpHeight);
    QTRY_COMPARE(pane->terminalWrapper()->geometry().top(), box->geometry().bottom() + 1);

    // A narrower pane wraps the help's texts: box and help grow together.
    pane->resize(260, pane->height());
    // Narrower text wraps onto more lines, so the box grows past the height measured at 700 wide.
    QTRY_VERIFY(box->height() > helpHeight);
    QCOMPARE(help->geometry(), box->rect());
}

void TestTerminalView::clearAlertShowsItsTextsAndCancelChangesNothing()
{
    PaneFixture fixture;
    auto pane = fixture.makePane(0);
    pane->show();
    QVERIFY(QTest::qWaitForWindowExposed(pane.get()));
    // Waits for the shell to start so its pid can be compared after Cancel.
    QTRY_VERIFY(shellPid(*pane) > 0);
    const qint64 pid = shellPid(*pane);
    const QUuid key = pane->terminalKey();
    TerminalWrapper* wrapper = pane->terminalWrapper();
    const QList<PageStatus> before = fixture.statuses(0);

    QTest::mouseClick(pane->clearButton(), Qt::LeftButton);
    // The window's own alert, as for pages and projects, with its title shown whole.
    WorkspaceAlert* alert = pane->clearConfirmation();
    QVERIFY(alert);
    QVERIFY(pane->showingClearConfirmation());
    QVERIFY(alert->isVisible());
    QCOMPARE(alert->title(), QStringLiteral("Clear Terminal?"));
    QCOMPARE(alert->message(), QStringLiteral("This will clear the terminal output and restart the session."));
    QCOMPARE(alert->buttonTexts(), (QStringList{QStringLiteral("Cancel"), QStringLiteral("Clear")}));
    auto* title = alert->findChild<QLabel*>(QStringLiteral("alertTitle"));
    QVERIFY(title && title->isVisible());
    // The title label is at least as wide as its text, so the title is shown whole.
    QVERIFY(title->width() >= title->fontMetrics().horizontalAdvance(alert->title()));
    QPushButton* cancel = alert->button(QStringLiteral("Cancel"));
    // Cancel, not Clear, is the default button.
    QVERIFY(cancel->isDefault());

    cancel->click();
    // QTRY, since the alert may be removed later from the event loop.
    QTRY_VERIFY(!pane->clearConfirmation());
    QVERIFY(!pane->showingClearConfirmation());
    QCOMPARE(pane->terminalKey(), key);
    QCOMPARE(pane->terminalWrapper(), wrapper);
    // Same key, wrapper, process and page statuses as before: Cancel changes nothing.
    QCOMPARE(shellPid(*pane), pid);
    QVERIFY(!processGone(pid));
    QCOMPARE(fixture.statuses(0), before);
}

void TestTerminalView::clearRestartsTheShellAndMarksSharedPagesContextLost()
{
    PaneFixture fixture;
    auto pane = fixture.makePane(0);
    pane->show();
    QVERIFY(QTest::qWaitForWindowExposed(pane.get()));
    const std::shared_ptr<TerminalState> state = fixture.project(0).terminalState;
    QTRY_VERIFY(state->isRunning());
    const qint64 oldPid = shellPid(*pane);
    QVERIFY(oldPid > 0);
    // Hidden first, so the check below shows that a clear does not bring the help back.
    pane->setShowSetupHelp(false);

    // The typed command contains $((6*7)), not 42, so "before-42" can only appear as shell output
    // and not as the echoed input.
    state->sendWithDelayedReturn(QStringLiteral("echo before-$((6*7))"));
    QTRY_VERIFY_WITH_TIMEOUT(pane->terminalWrapper()->terminalView()->visibleText().contains("before-42"), 10000);

    const QUuid oldKey = pane->terminalKey();
    QTest::mouseClick(pane->clearButton(), Qt::LeftButton);
    QVERIFY(pane->clearConfirmation());
    pane->clearConfirmation()->button(QStringLiteral("Clear"))->click();

    // Marked and saved before the terminal restarts; not running until the new shell starts.
    QCOMPARE(fixture.statuses(0),
             (QList<PageStatus> { PageStatus::contextLost, PageStatus::contextLost, PageStatus::notShared }));
    // The shared-at timestamp is cleared along with the status.
    for (const Page& page : fixture.project(0).pages)
        QVERIFY(!page.sharedAt);
    {
        // Loading a second AppState from reopened preferences shows the statuses were saved, not
        // only held in memory; project 1 still has its shared page.
        auto storedPreferences = fixture.preferences.reopen();
        const AppState stored(*storedPreferences, AppStateServices { &fixture.clock, QDir::tempPath() });
        QCOMPARE(stored.projects()[0].pages[0].status, PageStatus::contextLost);
        QCOMPARE(stored.projects()[1].pages[0].status, PageStatus::shared);
    }
    // Checked straight after the click, before the event loop has had a chance to start the new
    // shell.
    QVERIFY(!state->isRunning());
    QVERIFY(!pane->showingClearConfirmation());
    QVERIFY(!pane->showSetupHelp()); // a clear leaves the help as it was

    QVERIFY(pane->terminalKey() != oldKey);
    QCOMPARE(pane->terminalWrapper()->identity(), pane->terminalKey());
    QTRY_VERIFY(state->isRunning());
    const qint64 newPid = shellPid(*pane);
    QVERIFY(newPid > 0);
    QVERIFY(newPid != oldPid);
    // The old shell may take a while to exit once hung up, hence the long wait.
    QTRY_VERIFY_WITH_TIMEOUT(processGone(oldPid), 30000);
    // The new terminal starts with none of the old output.
    QVERIFY(!pane->terminalWrapper()->terminalView()->visibleText().contains("before-42"));

    // The new shell takes the channel.
    state->sendWithDelayedReturn(QStringLiteral("echo after-$((6*7))"));
    QTRY_VERIFY_WITH_TIMEOUT(pane->terminalWrapper()->terminalView()->visibleText().contains("after-42"), 10000);
}

void TestTerminalView::clearFromTheComposerMarksPagesButKeepsTheShell()
{
    PaneFixture fixture;
    auto pane = fixture.makePane(0);
    pane->show();
    QVERIFY(QTest::qWaitForWindowExposed(pane.get()));
    QTRY_VERIFY(shellPid(*pane) > 0);
    const qint64 pid = shellPid(*pane);
    const QUuid key = pane->terminalKey();

    auto* composer = qobject_cast<TerminalMessageEditor*>(pane->composer());
    // Sending /clear from the composer marks pages the same way the clear button does, but does
    // not replace the terminal.
    composer->inputField()->setText(QStringLiteral("/clear"));
    composer->sendMessage();

    QCOMPARE(fixture.statuses(0),
             (QList<PageStatus> { PageStatus::contextLost, PageStatus::contextLost, PageStatus::notShared }));
    QCOMPARE(pane->terminalKey(), key);
    QCOMPARE(shellPid(*pane), pid);
    // "/clear" itself went to the shell like any other message.
    QTRY_VERIFY_WITH_TIMEOUT(pane->terminalWrapper()->terminalView()->visibleText().contains("/clear"), 10000);
}

void TestTerminalView::clearingOneProjectLeavesTheOtherAlone()
{
    PaneFixture fixture;
    auto alpha = fixture.makePane(0);
    auto beta = fixture.makePane(1);
    alpha->show();
    beta->show();
    QTRY_VERIFY(fixture.project(0).terminalState->isRunning() && fixture.project(1).terminalState->isRunning());
    QVERIFY(shellPid(*alpha) > 0 && shellPid(*beta) > 0);
    const qint64 betaPid = shellPid(*beta);
    const QUuid betaKey = beta->terminalKey();
    const QList<PageStatus> betaStatuses = fixture.statuses(1);

    // Called directly, without going through the button or the alert.
    alpha->clearTerminal();

    QCOMPARE(beta->terminalKey(), betaKey);
    QCOMPARE(shellPid(*beta), betaPid);
    QCOMPARE(fixture.statuses(1), betaStatuses);
    QVERIFY(fixture.project(1).terminalState->isRunning());
    // Gives any hang-up sent to Beta's shell time to take effect before checking that it is still
    // alive.
    QTest::qWait(100);
    QVERIFY(!processGone(betaPid));
}

// A full application, since these tests show widgets.
QTEST_MAIN(TestTerminalView)
#include "test_terminal_view.moc"
