// The pseudo-terminal layer against a recording fake shell.
#include "FakeShellLog.h"
#include "HangUpGrace.h"
#include "terminal/emulator/PtyProcess.h"

#include <QDir>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <pthread.h>
#include <memory>
#include <vector>
#include <fcntl.h>
#include <unistd.h>

using tavix::terminal::PtyProcess;

namespace {

// Gives each run its own temporary directory, removed when the ShellRun is destroyed, together
// with the path of the log the fake shell writes into it; the PtyProcess must not outlive it if
// the log is still wanted.
struct ShellRun {
    QTemporaryDir dir;
    QString logPath() const { return dir.filePath("shell.log"); }
    QStringList environment(const QStringList& extra = {}) const
    {
        // The log path reaches the fake shell only through FAKE_SHELL_LOG, placed first and
        // followed by any extra entries; tests that compare the logged environment with this list
        // depend on that exact order.
        return QStringList{"FAKE_SHELL_LOG=" + logPath()} + extra;
    }
    FakeShellLog waitReady() const
    {
        // Waits through FakeShellLog::waitFor until the log reports ready; callers still verify
        // `ready` on the result, so a wait that ends without it fails the test instead of passing
        // quietly.
        return FakeShellLog::waitFor(logPath(), [](const FakeShellLog& l) { return l.ready; });
    }
};

bool processGone(qint64 pid)
{
    // Signal 0 sends nothing and only checks the pid. ESRCH means no such process, and an unreaped
    // zombie still answers, so true also means the child was reaped. Any other error, such as
    // EPERM, counts as still present.
    return ::kill(pid_t(pid), 0) == -1 && errno == ESRCH;
}

}  // namespace

class TestPtyProcess : public QObject {
    Q_OBJECT
private slots:
    void childGetsExactlyArgumentsEnvironmentAndSize();
    void workingDirectory();
    void longTextThenReturnArriveWholeAndInOrder();
    void resizeReachesChild();
    void childEndIsNoticedAndLaterWritesAreDropped();
    void discardingHangsUpAndReaps();
    void discardingReapsAChildThatIgnoresHangUp();
    void startsOnlyOnce();
    void interruptReachesTheChildWhateverTheApplicationIgnores();
    void aProgramThatCannotRunEndsWith127();
    void hangingUpAllEndsEveryChildTogether_data();
    void hangingUpAllEndsEveryChildTogether();
    void foregroundTellsWhetherAProgramRunsInFrontOfTheShell();
};

void TestPtyProcess::childGetsExactlyArgumentsEnvironmentAndSize()
{
    ShellRun run;
    // A descriptor the application forgot to mark close-on-exec must not leak into the shell.
    int leaky = ::open("/dev/null", O_RDONLY);
    PtyProcess pty;
    // "PS1= " and a value holding a space and a second '=' check that each entry reaches the child
    // whole, neither split nor trimmed.
    const QStringList environment = run.environment({"TERM=xterm-256color", "PS1= ", "WITH_SPACE=a b=c"});
    // Arguments: program, argument list, environment, the name the child sees as its first
    // argument, no working directory, then 30 rows and 100 columns; the log gives size width
    // first, hence QSize(100, 30).
    QVERIFY(pty.start(TAVIX_FAKE_SHELL, {"-l", "two words"}, environment, "shell", std::nullopt, 30, 100));
    ::close(leaky);
    const FakeShellLog log = run.waitReady();
    QVERIFY(log.ready);
    QCOMPARE(log.arguments, (QStringList{"shell", "-l", "two words"}));
    QCOMPARE(log.environment, environment);
    // With no working directory given, the child starts in the test's current directory.
    QCOMPARE(log.workingDirectory, QDir::currentPath());
    QCOMPARE(log.initialSize, QSize(100, 30));
    QCOMPARE(log.inheritedDescriptors, QByteArray());
    QVERIFY(pty.processId() > 0);
}

void TestPtyProcess::workingDirectory()
{
    ShellRun run;
    QTemporaryDir work;
    PtyProcess pty;
    QVERIFY(pty.start(TAVIX_FAKE_SHELL, {}, run.environment(), "shell", work.path(), 24, 80));
    // Compared in canonical form, so a temporary directory reached through a symbolic link still
    // matches the path the child reports.
    QCOMPARE(run.waitReady().workingDirectory, QDir(work.path()).canonicalPath());
}

void TestPtyProcess::longTextThenReturnArriveWholeAndInOrder()
{
    ShellRun run;
    PtyProcess pty;
    QByteArray echoed;
    qsizetype largestRead = 0;
    // Collects every echoed byte and records the largest single delivery, which is later held
    // against MaxReadPerWakeUp.
    connect(&pty, &PtyProcess::dataReceived, this, [&](const QByteArray& bytes) {
        echoed += bytes;
        largestRead = std::max(largestRead, bytes.size());
    });
    QVERIFY(pty.start(TAVIX_FAKE_SHELL, {}, run.environment({"FAKE_SHELL_ECHO=1"}), "shell", std::nullopt, 24, 80));
    QVERIFY(run.waitReady().ready);

    // 300 KiB of printable ASCII: ' ' plus bounded(95) gives codes 32 to 126, so no control byte
    // such as Ctrl+C or Ctrl+D reaches the terminal and changes what the shell receives. Seed 7
    // makes the text the same on every run.
    QByteArray text(300 * 1024, Qt::Uninitialized);
    QRandomGenerator random(7);
    for (char& c : text)
        c = char(' ' + random.bounded(95));
    pty.write(text);
    // write returns while bytes are still queued, so the count is above zero right away.
    QVERIFY(pty.pendingWriteBytes() > 0);   // more than the terminal takes at once: the rest waits its turn
    // Queued behind the whole text; the comparison with text + "\r" shows it is not sent ahead of
    // the queue.
    pty.write("\r");
    const QByteArray expected = text + "\r";
    const FakeShellLog log = FakeShellLog::waitFor(
        run.logPath(), [&](const FakeShellLog& l) { return l.received.size() >= expected.size(); }, 20000);
    QCOMPARE(log.received.size(), expected.size());
    QVERIFY(log.received == expected);
    QTRY_COMPARE_WITH_TIMEOUT(echoed.size(), expected.size(), 20000);
    QVERIFY(echoed == expected);
    // However much is echoed, no single dataReceived delivery may exceed MaxReadPerWakeUp.
    QVERIFY(largestRead <= PtyProcess::MaxReadPerWakeUp);
    QCOMPARE(pty.pendingWriteBytes(), 0);
}

void TestPtyProcess::resizeReachesChild()
{
    ShellRun run;
    PtyProcess pty;
    QVERIFY(pty.start(TAVIX_FAKE_SHELL, {}, run.environment(), "shell", std::nullopt, 24, 80));
    QVERIFY(run.waitReady().ready);
    // setWindowSize takes rows then columns; the logged resize is width first, QSize(120, 40).
    pty.setWindowSize(40, 120);
    const FakeShellLog log = FakeShellLog::waitFor(run.logPath(), [](const FakeShellLog& l) { return !l.resizes.isEmpty(); });
    QCOMPARE(log.resizes.value(0), QSize(120, 40));
}

void TestPtyProcess::childEndIsNoticedAndLaterWritesAreDropped()
{
    ShellRun run;
    PtyProcess pty;
    QSignalSpy finished(&pty, &PtyProcess::finished);
    QByteArray output;
    connect(&pty, &PtyProcess::dataReceived, this, [&](const QByteArray& b) { output += b; });
    QVERIFY(pty.start(TAVIX_FAKE_SHELL, {}, run.environment({"FAKE_SHELL_OUTPUT=goodbye"}), "shell", std::nullopt,
                      24, 80));
    QVERIFY(run.waitReady().ready);
    // Ctrl+D (0x04) makes the fake shell end; finished then carries its exit status, 0 here.
    pty.write("\x04");
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
    // The first argument of the first finished emission is the exit status.
    QCOMPARE(finished.at(0).at(0).toInt(), 0);
    QVERIFY(!pty.isRunning());
    // Output the shell printed just before ending is delivered, not lost when the end is noticed.
    QVERIFY(output.contains("goodbye"));
    // Once the child has ended, a write is dropped rather than queued, so nothing stays pending.
    pty.write("too late\r");
    QCOMPARE(pty.pendingWriteBytes(), 0);
    QVERIFY(processGone(pty.processId()));
}

void TestPtyProcess::discardingHangsUpAndReaps()
{
    ShellRun run;
    const HangUpGrace grace;
    qint64 pid = -1;
    {
        PtyProcess pty;
        QVERIFY(pty.start(TAVIX_FAKE_SHELL, {}, run.environment(), "shell", std::nullopt, 24, 80));
        QVERIFY(run.waitReady().ready);
        pid = pty.processId();
    }
    QVERIFY(FakeShellLog::read(run.logPath()).hungUp);
    QVERIFY(processGone(pid));   // reaped: not even a zombie is left
}

void TestPtyProcess::discardingReapsAChildThatIgnoresHangUp()
{
    ShellRun run;
    qint64 pid = -1;
    {
        PtyProcess pty;
        // The shell ignores SIGHUP and exec keeps that disposition for sleep, so the hang-up alone
        // cannot end it; destroying the PtyProcess must still leave no process behind. The mark
        // file is written only after the trap is set.
        QVERIFY(pty.start("/bin/sh", {"-c", "trap '' HUP; echo started > \"$MARK\"; exec sleep 60"},
                          {"MARK=" + run.dir.filePath("mark")}, "sh", std::nullopt, 24, 80));
        // Waiting for the mark means the trap is in place before discarding; without it, the
        // hang-up could end the shell first and the test would pass trivially.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(run.dir.filePath("mark")), 10000);
        pid = pty.processId();
    }
    QVERIFY(processGone(pid));
}

void TestPtyProcess::startsOnlyOnce()
{
    ShellRun run;
    PtyProcess pty;
    QVERIFY(pty.start(TAVIX_FAKE_SHELL, {}, run.environment(), "shell", std::nullopt, 24, 80));
    const qint64 pid = pty.processId();
    // A second start on the same object fails and keeps the first child; the log still names it
    // "shell", not "other".
    QVERIFY(!pty.start(TAVIX_FAKE_SHELL, {}, run.environment(), "other", std::nullopt, 24, 80));
    QCOMPARE(pty.processId(), pid);
    QCOMPARE(run.waitReady().arguments.value(0), QString("shell"));
}

void TestPtyProcess::interruptReachesTheChildWhateverTheApplicationIgnores()
{
    // The application ignores and blocks signals of its own; the shell must start with the defaults,
    // in a session of its own with the terminal as its controlling terminal, so that Ctrl+C reaches it.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previousInterrupt {};
    ::sigaction(SIGINT, &ignore, &previousInterrupt);
    sigset_t terminate, previousMask;
    sigemptyset(&terminate);
    sigaddset(&terminate, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &terminate, &previousMask);

    PtyProcess pty;
    QSignalSpy finished(&pty, &PtyProcess::finished);
    QByteArray output;
    connect(&pty, &PtyProcess::dataReceived, this, [&](const QByteArray& b) { output += b; });
    // The script prints its own SigBlk and SigIgn lines from /proc, then "ready", then loops; its
    // INT trap prints "interrupted" and exits with 3.
    const bool started = pty.start("/bin/sh",
                                   {"-c", "trap 'echo interrupted; exit 3' INT; "
                                          "grep -E '^Sig(Blk|Ign)' /proc/$$/status; echo ready; "
                                          "while :; do sleep 0.05; done"},
                                   {"PATH=/usr/bin:/bin"}, "sh", std::nullopt, 24, 80);
    ::sigaction(SIGINT, &previousInterrupt, nullptr);
    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    QVERIFY(started);
    QTRY_VERIFY_WITH_TIMEOUT(output.contains("ready"), 10000);
    // The standard signals (1 to 31) are neither blocked nor ignored; the C library keeps the ones
    // above for itself, and whoever started the tests may ignore those.
    const auto standardSignals = [&](const char* field) {
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("%1:\\t([0-9a-f]+)").arg(QLatin1String(field))).match(QString::fromLatin1(output));
        // Each field is a hexadecimal mask with bit n-1 for signal n; the mask keeps signals 1 to
        // 31. If SIGINT (2) were ignored, SigIgn would end in 2, giving 2 after masking. A missing
        // field gives ~0, which fails the check.
        return match.hasMatch() ? match.captured(1).toULongLong(nullptr, 16) & 0x7fffffffULL : ~0ULL;
    };
    QVERIFY2(standardSignals("SigBlk") == 0, output.constData());
    QVERIFY2(standardSignals("SigIgn") == 0, output.constData());
    // Ctrl+C (0x03) becomes SIGINT from the terminal only for its foreground process group, which
    // only works when the shell's session has this terminal as its controlling terminal.
    pty.write("\x03");
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
    // 3 comes from the INT trap's exit.
    QCOMPARE(finished.at(0).at(0).toInt(), 3);
    QVERIFY(output.contains("interrupted"));
}

void TestPtyProcess::aProgramThatCannotRunEndsWith127()
{
    QTemporaryDir dir;
    PtyProcess pty;
    QSignalSpy finished(&pty, &PtyProcess::finished);
    // start returns true even though the file does not exist: the failure shows only as the child
    // ending with 127.
    QVERIFY(pty.start(dir.filePath("missing"), {}, {}, "missing", std::nullopt, 24, 80));
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
    QCOMPARE(finished.at(0).at(0).toInt(), 127);
    // The application goes on: the next start works.
    PtyProcess next;
    QSignalSpy nextFinished(&next, &PtyProcess::finished);
    // A plain exit status, 5, passes through unchanged from a child started after the failed one.
    QVERIFY(next.start("/bin/sh", {"-c", "exit 5"}, {}, "sh", std::nullopt, 24, 80));
    QTRY_COMPARE_WITH_TIMEOUT(nextFinished.count(), 1, 10000);
    QCOMPARE(nextFinished.at(0).at(0).toInt(), 5);
}

void TestPtyProcess::hangingUpAllEndsEveryChildTogether_data()
{
    QTest::addColumn<int>("shells");
    // Number of extra processes that ignore the hang-up, on top of `shells` fake shells; the last
    // row starts 12 + 3 = 15.
    QTest::addColumn<int>("ignoringHangUp");
    QTest::newRow("one shell") << 1 << 0;
    QTest::newRow("many shells") << 24 << 0;
    QTest::newRow("many shells, some ignore the hang-up") << 12 << 3;
}

// All are hung up before any is waited for: the ones that ignore the hang-up share one grace
// period and are killed after it, and nothing is left, not even a zombie or a process group.
void TestPtyProcess::hangingUpAllEndsEveryChildTogether()
{
    QFETCH(int, shells);
    QFETCH(int, ignoringHangUp);
    // Each PtyProcess and ShellRun is held by pointer, so growing the vectors never moves them and
    // the reference from runs.back() stays valid.
    std::vector<std::unique_ptr<ShellRun>> runs;
    std::vector<std::unique_ptr<PtyProcess>> ptys;
    // Every process gets a ShellRun; the ones that ignore the hang-up use only its directory, for
    // the mark file.
    for (int i = 0; i < shells + ignoringHangUp; ++i) {
        runs.push_back(std::make_unique<ShellRun>());
        ptys.push_back(std::make_unique<PtyProcess>());
        const ShellRun& run = *runs.back();
        if (i < shells) {
            QVERIFY(ptys.back()->start(TAVIX_FAKE_SHELL, {}, run.environment(), "shell", std::nullopt, 24, 80));
        } else {
            QVERIFY(ptys.back()->start("/bin/sh", {"-c", "trap '' HUP; echo started > \"$MARK\"; exec sleep 60"},
                                       {"MARK=" + run.dir.filePath("mark")}, "sh", std::nullopt, 24, 80));
        }
    }
    // Everything must be running, and the traps set, before the hang-up; otherwise a process still
    // starting could end for another reason.
    for (int i = 0; i < int(runs.size()); ++i) {
        if (i < shells)
            QVERIFY(runs[i]->waitReady().ready);
        else
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(runs[i]->dir.filePath("mark")), 60000);
    }
    std::vector<qint64> pids;
    // Taken before the hang-up so the processes can still be probed by number once they are gone.
    for (const auto& pty : ptys)
        pids.push_back(pty->processId());

    // The shells that honour the hang-up end long before it; the others are waited for all of it.
    const HangUpGrace grace(ignoringHangUp ? 5000 : 60000);
    // Static and acting on every live PtyProcess; the checks below do no waiting, so it returns
    // only after every child has been reaped.
    PtyProcess::hangUpAll();

    for (int i = 0; i < int(ptys.size()); ++i) {
        QVERIFY(!ptys[i]->isRunning());
        QVERIFY(processGone(pids[i]));
        // A negative pid probes the whole process group whose id is the child's pid; ESRCH means
        // no member of it is left.
        QVERIFY(::kill(-pid_t(pids[i]), 0) == -1 && errno == ESRCH);   // no process of its group is left
        if (i < shells)
            QVERIFY(FakeShellLog::read(runs[i]->logPath()).hungUp);
    }
    // Discarding them afterwards has nothing left to wait for; a write is dropped quietly.
    ptys.front()->write("late");
    ptys.clear();
}

// A real bash with job control: at its prompt the terminal's foreground is bash's own group; while
// it runs a program, that program's.
void TestPtyProcess::foregroundTellsWhetherAProgramRunsInFrontOfTheShell()
{
    PtyProcess pty;
    // With no child started, there is no foreground to report.
    QVERIFY(!pty.isChildInForeground());
    // --noprofile and --norc keep user startup files out; -i makes bash interactive, with job
    // control on the terminal.
    QVERIFY(pty.start("/bin/bash", {"--noprofile", "--norc", "-i"}, {"TERM=dumb", "PATH=/usr/bin:/bin", "PS1=$ "},
                      "bash", std::nullopt, 24, 80));
    // Asserted directly after start, with no wait.
    QVERIFY(pty.isChildInForeground());
    // bash runs cat in a process group of its own and hands it the terminal, so the foreground
    // stops being bash's while the child still runs.
    pty.write("cat\n");
    QTRY_VERIFY_WITH_TIMEOUT(!pty.isChildInForeground(), 20000);
    QVERIFY(pty.isRunning());
    pty.write("\x04");   // cat reads the end of its input and ends; bash takes the terminal back
    QTRY_VERIFY_WITH_TIMEOUT(pty.isChildInForeground(), 20000);
    pty.write("exit\n");
    // Once bash exits there is no child, so the foreground check is false again.
    QTRY_VERIFY_WITH_TIMEOUT(!pty.isRunning(), 20000);
    QVERIFY(!pty.isChildInForeground());
}

QTEST_GUILESS_MAIN(TestPtyProcess)
#include "test_pty_process.moc"
