/*
 * Tests TerminalWrapper, which starts a login shell in a DraggableTerminalView and types a
 * TerminalState channel's values into it. Most tests run a recording fake shell: SHELL names the
 * program, and FAKE_SHELL_LOG gives the path where it logs. FakeShellLog reads that log back, and
 * FakeShellTerminal waits on it for readiness or received bytes. Writes to the shell keep their
 * order, so receivedBeforeMarker sends a marker after an action and treats everything before it as
 * what that action typed, which also shows when nothing was typed. Environment variables are read
 * when a wrapper is built, so tests set them just before construction and may restore them
 * straight after.
 */
#include "FakeShellLog.h"
#include "HangUpGrace.h"

#include "terminal/DraggableTerminalView.h"
#include "terminal/TerminalState.h"
#include "terminal/TerminalWrapper.h"
#include "terminal/emulator/TerminalEmulator.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QMimeData>
#include <QTemporaryDir>
#include <QtTest>

// A wrapper running the recording fake shell, with the log it writes.
class FakeShellTerminal {
public:
    // Defaults to a fresh state in the home directory. Passing an existing state lets a second
    // terminal subscribe to the same channel, as a clear does.
    explicit FakeShellTerminal(std::shared_ptr<TerminalState> terminalState = std::make_shared<TerminalState>(QDir::homePath()))
        : state(std::move(terminalState))
    {
        logPath = directory.filePath(QStringLiteral("shell.log"));
        // Set before the wrapper is made, so the shell it starts inherits this log path.
        qputenv("FAKE_SHELL_LOG", logPath.toLocal8Bit());
        wrapper = std::make_unique<TerminalWrapper>(state, QUuid::createUuid());
        wrapper->resize(640, 400);
    }

    DraggableTerminalView* view() const { return wrapper->terminalView(); }
    FakeShellLog waitUntilReady() const
    {
        // Blocks until the fake shell has logged that it is ready for input.
        return FakeShellLog::waitFor(logPath, [](const FakeShellLog& log) { return log.ready; });
    }
    FakeShellLog waitForReceived(const QByteArray& bytes) const
    {
        // Matches the end of everything received, so these bytes must be the latest the shell got.
        return FakeShellLog::waitFor(logPath, [&](const FakeShellLog& log) { return log.received.endsWith(bytes); });
    }
    // Everything the shell got up to a marker sent after the action under test; the write queue
    // keeps order, so nothing sent before the marker can arrive after it.
    QByteArray receivedBeforeMarker() const
    {
        // Sent straight to the view, bypassing the channel.
        view()->send(QStringLiteral("#END#"));
        const QByteArray received = waitForReceived("#END#").received;
        // Drops the five marker bytes: "xx#END#" becomes "xx".
        return received.left(received.size() - 5);
    }

    // Declared first so it is destroyed last, after the wrapper and its shell.
    QTemporaryDir directory;
    QString logPath;
    std::shared_ptr<TerminalState> state;
    std::unique_ptr<TerminalWrapper> wrapper;
};

// Collects the value of every NAME=value entry. A variable set twice gives two values, so the
// single-element comparisons also prove each variable appears once.
static QStringList valuesOf(const QStringList& environment, const QString& name)
{
    QStringList values;
    for (const QString& entry : environment)
        if (entry.startsWith(name + QLatin1Char('=')))
            values << entry.mid(name.size() + 1);
    return values;
}

// Sends a drag-enter, then a drop with the same URLs at the same point, and reports whether each
// was accepted; the drop is sent even when the enter was refused.
static bool sendDrop(QWidget* view, const QList<QUrl>& urls, bool* enterAccepted = nullptr)
{
    QMimeData mime;
    mime.setUrls(urls);
    const QPoint at(20, 20);
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::LinkAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &enter);
    if (enterAccepted)
        *enterAccepted = enter.isAccepted();
    QDropEvent drop(at, Qt::CopyAction | Qt::LinkAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &drop);
    return drop.isAccepted();
}

class TestTerminalWrapper : public QObject {
    Q_OBJECT
    QTemporaryDir m_home;
private slots:
    void initTestCase();
    void startsTheLoginShellWithItsArgumentsAndEnvironment();
    void typesEachNonEmptyChannelValueThenEmptiesTheChannel();
    void aValueWaitingBeforeTheTerminalExistsIsDropped();
    void aDiscardedTerminalHangsUpItsShellAndTypesNoMore();
    void theEndOfTheShellIsKnownUntilANewOneStarts();
    void aShellThatCannotStartIsNamedInThePaneAndTheNotice();
    void dropTypesShellQuotedPaths_data();
    void dropTypesShellQuotedPaths();
    void dragBorderFollowsAnAcceptableDrag();
    void ctrlCInterruptsCtrlShiftCCopies_data();
    void ctrlCInterruptsCtrlShiftCCopies();
    void realShellRunsWithTheTerminalType();
};

// PATH and the marker are set here so the tests can tell which inherited values the shell gets
// replaced and which it gets unchanged.
void TestTerminalWrapper::initTestCase()
{
    // A home of our own: the shell reads no personal start-up files and writes no history there.
    QVERIFY(m_home.isValid());
    qputenv("HOME", m_home.path().toLocal8Bit());
    qputenv("SHELL", TAVIX_FAKE_SHELL);
    qputenv("PATH", "/inherited/bin:/usr/bin:/bin");
    qputenv("TAVIX_TEST_MARKER", "kept as it was");
    // Unset so the fake shell neither echoes nor prints unless a test sets these around
    // construction.
    qunsetenv("FAKE_SHELL_ECHO");
    qunsetenv("FAKE_SHELL_OUTPUT");
}

void TestTerminalWrapper::startsTheLoginShellWithItsArgumentsAndEnvironment()
{
    FakeShellTerminal terminal;
    // Not running straight after construction; the flag is set later from the event loop.
    QVERIFY(!terminal.state->isRunning());
    const FakeShellLog log = terminal.waitUntilReady();
    QVERIFY(log.ready);

    // Argument zero is logged as "shell", and -l asks for a login shell.
    QCOMPARE(log.arguments, (QStringList { QStringLiteral("shell"), QStringLiteral("-l") }));
    const QString home = QDir::homePath();
    QCOMPARE(valuesOf(log.environment, "TERM"), QStringList { "xterm-256color" });
    QCOMPARE(valuesOf(log.environment, "LANG"), QStringList { "en_US.UTF-8" });
    QCOMPARE(valuesOf(log.environment, "HOME"), QStringList { home });
    // The inherited PATH is replaced, not extended: /inherited/bin from initTestCase is absent.
    QCOMPARE(valuesOf(log.environment, "PATH"),
             QStringList { home + "/.local/bin:/usr/local/bin:/opt/homebrew/bin:/usr/bin:/bin:/usr/sbin:/sbin" });
    QCOMPARE(valuesOf(log.environment, "PS1"), QStringList { " " });
    // Other inherited variables pass through unchanged.
    QCOMPARE(valuesOf(log.environment, "TAVIX_TEST_MARKER"), QStringList { "kept as it was" });
    QCOMPARE(valuesOf(log.environment, "SHELL"), QStringList { TAVIX_FAKE_SHELL });
    // The shell starts where the application runs, not in the project's folder.
    QCOMPARE(QDir(log.workingDirectory).canonicalPath(), QDir::current().canonicalPath());
    QVERIFY(terminal.view()->processId() > 0);
    QTRY_VERIFY(terminal.state->isRunning());
}

void TestTerminalWrapper::typesEachNonEmptyChannelValueThenEmptiesTheChannel()
{
    FakeShellTerminal terminal;
    QVERIFY(terminal.waitUntilReady().ready);
    // Accents, a symbol, emoji, quotes, a dollar sign and a tab must all arrive as their UTF-8
    // bytes, neither expanded nor escaped.
    const QString text = QStringLiteral("héllo ✓ 👩‍💻 \"quoted\" $HOME\t");

    terminal.state->setTextToSend(text);
    QCOMPARE(terminal.state->textToSend(), text); // held for one turn of the event loop
    // After typing a value, the wrapper empties the channel.
    QTRY_COMPARE(terminal.state->textToSend(), QString());
    QCOMPARE(terminal.waitForReceived(text.toUtf8()).received, text.toUtf8());

    // Each assignment is typed, also a repeat before the reset ran; empty values type nothing.
    terminal.state->setTextToSend(QStringLiteral("x"));
    terminal.state->setTextToSend(QString());
    terminal.state->setTextToSend(QStringLiteral("x"));
    // Both x values arrive, and the empty value between them types nothing.
    QCOMPARE(terminal.receivedBeforeMarker(), text.toUtf8() + "xx");

    terminal.state->sendWithDelayedReturn(QStringLiteral("ls"));
    // The marker sent earlier sits before ls, and the delayed return follows it.
    QCOMPARE(terminal.waitForReceived("ls\r").received, text.toUtf8() + "xx#END#ls\r");

    // A value typed while the user reads the history brings the view back to the prompt.
    QByteArray lines;
    for (int i = 0; i < 100; ++i)
        lines += "line " + QByteArray::number(i) + "\r\n";
    // Feeding 100 lines straight to the emulator fills the scrollback, so the view can be scrolled
    // away from the prompt.
    terminal.view()->emulator().feed(lines);
    terminal.view()->scrollBy(20);
    QVERIFY(terminal.view()->scrollbackOffset() > 0);
    terminal.state->setTextToSend(QStringLiteral("y"));
    // No wait is needed: the scroll reset happens during setTextToSend's delivery.
    QCOMPARE(terminal.view()->scrollbackOffset(), 0);
}

// A value set before any subscriber is handed to the wrapper when it subscribes, and the wrapper
// must drop it rather than type it.
void TestTerminalWrapper::aValueWaitingBeforeTheTerminalExistsIsDropped()
{
    auto state = std::make_shared<TerminalState>(QDir::homePath());
    state->setTextToSend(QStringLiteral("typed too early"));

    FakeShellTerminal terminal(state);
    QVERIFY(terminal.waitUntilReady().ready);
    QTRY_COMPARE(state->textToSend(), QString());
    state->setTextToSend(QStringLiteral("on time"));
    QCOMPARE(terminal.receivedBeforeMarker(), QByteArray("on time"));
}

void TestTerminalWrapper::aDiscardedTerminalHangsUpItsShellAndTypesNoMore()
{
    const HangUpGrace grace;
    FakeShellTerminal terminal;
    QVERIFY(terminal.waitUntilReady().ready);
    terminal.state->setTextToSend(QStringLiteral("last words"));
    terminal.wrapper.reset(); // before the reset of the channel has run

    // The fake shell logs when it is hung up.
    const FakeShellLog log = FakeShellLog::waitFor(terminal.logPath, [](const FakeShellLog& log) { return log.hungUp; });
    QVERIFY(log.hungUp);
    // The channel is still emptied even though its terminal is gone.
    QTRY_COMPARE(terminal.state->textToSend(), QString());

    // Nobody listens now: the value stays until the next terminal subscribes, which drops it.
    terminal.state->setTextToSend(QStringLiteral("orphan"));
    QTest::qWait(20);
    QCOMPARE(terminal.state->textToSend(), QStringLiteral("orphan"));
    FakeShellTerminal next(terminal.state);
    QVERIFY(next.waitUntilReady().ready);
    QTRY_COMPARE(terminal.state->textToSend(), QString());
    // The new terminal types nothing, so the orphaned value was dropped.
    QCOMPARE(next.receivedBeforeMarker(), QByteArray());
}

void TestTerminalWrapper::theEndOfTheShellIsKnownUntilANewOneStarts()
{
    FakeShellTerminal terminal;
    QVERIFY(terminal.waitUntilReady().ready);
    QVERIFY(!terminal.state->hasShellEnded());
    terminal.view()->send(QStringLiteral("\x04")); // the fake shell leaves on Ctrl+D
    QTRY_VERIFY(terminal.state->hasShellEnded());

    // Clearing gives the pane a new terminal on the same state; the old one hanging up its shell
    // afterwards does not mark the new shell as ended.
    FakeShellTerminal next(terminal.state);
    // Building a new terminal on the state clears the ended flag at once, before its shell is even
    // ready.
    QVERIFY(!terminal.state->hasShellEnded());
    QVERIFY(next.waitUntilReady().ready);
    FakeShellTerminal third(terminal.state);
    QVERIFY(third.waitUntilReady().ready);
    // Discarding next hangs up its shell while third's is still running, and the flag must stay
    // false.
    next.wrapper.reset();
    QTest::qWait(100);
    QVERIFY(!terminal.state->hasShellEnded());

    // A shell that cannot start counts as ended.
    qputenv("SHELL", "/nonexistent/shell");
    FakeShellTerminal missing(terminal.state);
    // Restored at once, since SHELL is read only while the wrapper is built.
    qputenv("SHELL", TAVIX_FAKE_SHELL);
    QTRY_VERIFY(terminal.state->hasShellEnded());
}

// Clearing would start the same program again: the pane says which program could not start and
// why, and the notice for a message sent to it says so instead of advising a clear.
void TestTerminalWrapper::aShellThatCannotStartIsNamedInThePaneAndTheNotice()
{
    qputenv("SHELL", "/nonexistent/shell");
    FakeShellTerminal missing;
    qputenv("SHELL", TAVIX_FAKE_SHELL);
    QTRY_VERIFY(missing.state->hasShellEnded());
    QVERIFY(missing.state->shellCouldNotStart());
    // The pane's first text names the program and the system error.
    QVERIFY2(missing.view()->visibleText().startsWith(
                 QStringLiteral("Could not start /nonexistent/shell: No such file or directory")),
             qPrintable(missing.view()->visibleText()));
    QCOMPARE(missing.state->shellEndedTitle(), QStringLiteral("The terminal's shell could not start"));
    QVERIFY(missing.state->shellEndedAdvice().contains(QStringLiteral("/nonexistent/shell")));
    QVERIFY(!missing.state->shellEndedAdvice().contains(QStringLiteral("Clear the terminal")));

    // A shell that ran and ended is told apart, and keeps the advice to clear.
    FakeShellTerminal ended;
    QVERIFY(ended.waitUntilReady().ready);
    ended.view()->send(QStringLiteral("\x04"));
    QTRY_VERIFY(ended.state->hasShellEnded());
    QVERIFY(!ended.state->shellCouldNotStart());
    QCOMPARE(ended.state->shellEndedTitle(), QStringLiteral("The terminal's shell has ended"));
    QCOMPARE(ended.state->shellEndedAdvice(),
             QStringLiteral("Clear the terminal to start a new shell, then send it again."));
}

void TestTerminalWrapper::dropTypesShellQuotedPaths_data()
{
    QTest::addColumn<QList<QUrl>>("urls");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QByteArray>("typed");

    const auto file = [](const QString& path) { return QUrl::fromLocalFile(path); };
    // A path with a special character is wrapped in single quotes.
    QTest::newRow("a space is quoted") << QList<QUrl> { file("/tmp/a b.txt") } << true << QByteArray("'/tmp/a b.txt'");
    QTest::newRow("two files, one space between")
        << QList<QUrl> { file("/tmp/a b.txt"), file("/tmp/c.png") } << true << QByteArray("'/tmp/a b.txt' /tmp/c.png");
    // These punctuation characters need no quoting, so the path is typed bare.
    QTest::newRow("plain characters stay bare")
        << QList<QUrl> { file("/srv/x_1@2%3+4=5:6,7.8-9/Z") } << true << QByteArray("/srv/x_1@2%3+4=5:6,7.8-9/Z");
    // A single quote ends the quoting, adds an escaped quote and reopens: it's becomes 'it'\''s'.
    QTest::newRow("a quote inside") << QList<QUrl> { file("/tmp/it's") } << true << QByteArray("'/tmp/it'\\''s'");
    // Inside single quotes the shell expands nothing, so $(...), backticks and glob characters
    // arrive as plain text.
    QTest::newRow("command substitution stays text")
        << QList<QUrl> { file("/tmp/$(touch x);`id`&|*?") } << true << QByteArray("'/tmp/$(touch x);`id`&|*?'");
    QTest::newRow("non-ASCII is quoted") << QList<QUrl> { file("/tmp/café.txt") } << true
                                         << QByteArray("'/tmp/caf\xc3\xa9.txt'");
    // The URL's %20 is decoded to a space before quoting.
    QTest::newRow("percent escapes decoded") << QList<QUrl> { QUrl("file:///tmp/a%20b") } << true
                                             << QByteArray("'/tmp/a b'");
    // A non-file URL is skipped while a file remains, and the drop is still accepted.
    QTest::newRow("web link beside a file is left out")
        << QList<QUrl> { QUrl("https://example.com/x"), file("/tmp/c.png") } << true << QByteArray("/tmp/c.png");
    // One name with a newline refuses the whole drop, including the harmless file beside it.
    QTest::newRow("newline in a name is refused")
        << QList<QUrl> { file("/tmp/ok.txt"), file("/tmp/a\nrm -rf ~\n") } << false << QByteArray();
    QTest::newRow("escape sequence in a name is refused") << QList<QUrl> { file("/tmp/\x1b[31mred") } << false
                                                          << QByteArray();
    QTest::newRow("web link only is refused") << QList<QUrl> { QUrl("https://example.com/a b") } << false
                                              << QByteArray();
}

void TestTerminalWrapper::dropTypesShellQuotedPaths()
{
    QFETCH(QList<QUrl>, urls);
    QFETCH(bool, accepted);
    QFETCH(QByteArray, typed);

    FakeShellTerminal terminal;
    QVERIFY(terminal.waitUntilReady().ready);
    bool enterAccepted = false;
    QCOMPARE(sendDrop(terminal.view(), urls, &enterAccepted), accepted);
    QCOMPARE(enterAccepted, accepted);
    // The drop clears the drag highlight.
    QVERIFY(!terminal.view()->isDragOver());
    // Straight to the shell: not through the channel, and no return after it.
    QCOMPARE(terminal.receivedBeforeMarker(), typed);
    QCOMPARE(terminal.state->textToSend(), QString());
}

void TestTerminalWrapper::dragBorderFollowsAnAcceptableDrag()
{
    FakeShellTerminal terminal;
    DraggableTerminalView* view = terminal.view();
    terminal.wrapper->show();
    // No border before any drag.
    QCOMPARE(view->dragBorderWidth(), 0);

    QMimeData link;
    link.setUrls({ QUrl("https://example.com/") });
    QDragEnterEvent linkEnter(QPoint(5, 5), Qt::CopyAction, &link, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &linkEnter);
    QVERIFY(!linkEnter.isAccepted());
    QCOMPARE(view->dragBorderWidth(), 0);

    QMimeData files;
    files.setUrls({ QUrl::fromLocalFile("/tmp/a b.txt") });
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &enter);
    QVERIFY(enter.isAccepted());
    // Of the offered actions, copy is chosen over move.
    QCOMPARE(enter.dropAction(), Qt::CopyAction);
    QVERIFY(view->isDragOver());
    QCOMPARE(view->dragBorderWidth(), 2);
    QCOMPARE(view->dragBorderColor(), QColor(4, 89, 254));

    // The border is drawn over the terminal's own painting.
    const QImage image = view->grab().toImage();
    // With a 2-pixel border, pixels 0 and 1 from the edge have the border colour and pixel 2 does
    // not.
    QCOMPARE(QColor(image.pixel(0, image.height() / 2)), QColor(4, 89, 254));
    QCOMPARE(QColor(image.pixel(image.width() / 2, 1)), QColor(4, 89, 254));
    QVERIFY(QColor(image.pixel(image.width() / 2, 2)) != QColor(4, 89, 254));

    QDragLeaveEvent leave;
    QApplication::sendEvent(view, &leave);
    QVERIFY(!view->isDragOver());
    QCOMPARE(view->dragBorderWidth(), 0);
    // Reuses the first image's height, since the view has not changed size.
    QVERIFY(QColor(view->grab().toImage().pixel(0, image.height() / 2)) != QColor(4, 89, 254));
}

void TestTerminalWrapper::ctrlCInterruptsCtrlShiftCCopies_data()
{
    QTest::addColumn<bool>("select");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("copies");
    QTest::addColumn<QByteArray>("sent");

    // Stored as int for the data column and turned back into modifiers in the test.
    const int ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier;
    // Ctrl+C sends byte 3 to the shell and copies nothing, even over a selection.
    QTest::newRow("selection, Ctrl+C interrupts") << true << ctrl << false << QByteArray("\x03");
    QTest::newRow("no selection, Ctrl+C interrupts") << false << ctrl << false << QByteArray("\x03");
    QTest::newRow("selection, Ctrl+Shift+C copies") << true << (ctrl | shift) << true << QByteArray();
    QTest::newRow("no selection, Ctrl+Shift+C does nothing") << false << (ctrl | shift) << false << QByteArray();
}

void TestTerminalWrapper::ctrlCInterruptsCtrlShiftCCopies()
{
    QFETCH(bool, select);
    QFETCH(int, modifiers);
    QFETCH(bool, copies);
    QFETCH(QByteArray, sent);
    // Makes the fake shell print this line so there is text to select; it is unset once the
    // wrapper is built.
    qputenv("FAKE_SHELL_OUTPUT", "select me please");
    FakeShellTerminal terminal;
    qunsetenv("FAKE_SHELL_OUTPUT");
    DraggableTerminalView* view = terminal.view();
    terminal.wrapper->show();
    QVERIFY(QTest::qWaitForWindowExposed(terminal.wrapper.get()));
    QTRY_VERIFY_WITH_TIMEOUT(view->visibleText().startsWith(QStringLiteral("select me please")), 10000);

    // Drags from the first cell to the tenth on the first row.
    if (select) {
        const QSize cell = view->cellSize();
        const int y = cell.height() / 2;
        QTest::mousePress(view, Qt::LeftButton, {}, QPoint(1, y));
        // The move carries the held left button, so the view extends the selection.
        QMouseEvent move(QEvent::MouseMove, QPointF(cell.width() * 9 + 1, y), view->mapToGlobal(QPointF(cell.width() * 9 + 1, y)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &move);
        QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(cell.width() * 9 + 1, y));
        QVERIFY(view->selectedText().has_value());
        QVERIFY(view->selectedText()->startsWith(QStringLiteral("select")));
    }
    // Seeded so that copying and not copying can be told apart.
    QGuiApplication::clipboard()->setText(QStringLiteral("previous contents"));

    // Captured before the key press so the clipboard can be compared with it.
    const std::optional<QString> selection = view->selectedText();
    QTest::keyClick(view, Qt::Key_C, Qt::KeyboardModifiers(modifiers));

    QCOMPARE(QGuiApplication::clipboard()->text(), copies ? *selection : QStringLiteral("previous contents"));
    QCOMPARE(terminal.receivedBeforeMarker(), sent);
}

void TestTerminalWrapper::realShellRunsWithTheTerminalType()
{
    if (!QFileInfo(QStringLiteral("/bin/bash")).isExecutable())
        QSKIP("needs /bin/bash");
    qputenv("SHELL", "/bin/bash");
    auto state = std::make_shared<TerminalState>(QDir::homePath());
    TerminalWrapper wrapper(state, QUuid::createUuid());
    // Restored after construction, since the wrapper has already started the shell.
    qputenv("SHELL", TAVIX_FAKE_SHELL);
    wrapper.resize(640, 400);
    wrapper.show();

    // The command text contains $TERM and $LANG, not their values, so the newlines and angle
    // brackets in the match can only come from the shell's output lines.
    state->sendWithDelayedReturn(QStringLiteral("echo $TERM; echo \"<$LANG>\""));
    QTRY_VERIFY_WITH_TIMEOUT(wrapper.terminalView()->visibleText().contains(QStringLiteral("\nxterm-256color\n<en_US.UTF-8>")),
                             10000);
}

// A full application, needed for widgets and the clipboard.
QTEST_MAIN(TestTerminalWrapper)
#include "test_terminal_wrapper.moc"
