// The terminal widget: keys, paste, selection, scrolling, links and painting, with a fake shell
// behind it where bytes must reach a real child.
#include "FakeShellLog.h"
#include "HangUpGrace.h"
#include "terminal/emulator/TerminalEmulator.h"
#include "terminal/emulator/TerminalEmulatorView.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFontDatabase>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

namespace {

class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }
};

class PaintCounter : public QObject {
public:
    int paints = 0;
    // Shows the view and counts its paints from the moment the first ones are over: it has been
    // painted, and neither a paint nor output waiting for a frame is pending.
    bool watch(TerminalEmulatorView* view)
    {
        view->installEventFilter(this);
        view->show();
        if (!QTest::qWaitForWindowExposed(view))
            return false;
        const bool settled = QTest::qWaitFor([&] {
            QCoreApplication::sendPostedEvents();
            return paints > 0 && !view->hasUnpaintedOutput();
        }, 30000);
        paints = 0;
        return settled;
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// A view of a known size running the fake shell.
struct ShellView {
    QTemporaryDir dir;
    TerminalEmulatorView view;

    explicit ShellView(int columns = 40, int rows = 10, const QStringList& extraEnvironment = {})
    {
        const QSize cell = view.cellSize();
        view.resize(cell.width() * columns, cell.height() * rows);
        view.startProcess(TAVIX_FAKE_SHELL, {}, QStringList{"FAKE_SHELL_LOG=" + logPath()} + extraEnvironment, "shell");
    }
    QString logPath() const { return dir.filePath("shell.log"); }
    bool waitReady() const
    {
        return FakeShellLog::waitFor(logPath(), [](const FakeShellLog& l) { return l.ready; }).ready;
    }
    QByteArray waitForReceived(qsizetype size) const
    {
        return FakeShellLog::waitFor(logPath(), [&](const FakeShellLog& l) { return l.received.size() >= size; })
            .received;
    }
    // Everything received after a marker byte sequence has arrived (the marker itself excluded).
    QByteArray receivedAfterSettling() const
    {
        QTest::qWait(150);
        return FakeShellLog::read(logPath()).received;
    }
    QPoint cellCenter(int column, int row) const
    {
        const QSize cell = view.cellSize();
        return {column * cell.width() + cell.width() / 2, row * cell.height() + cell.height() / 2};
    }
    QPoint cellLeftEdge(int column, int row) const
    {
        const QSize cell = view.cellSize();
        return {column * cell.width() + 1, row * cell.height() + cell.height() / 2};
    }
};

}  // namespace

class TestTerminalEmulatorView : public QObject {
    Q_OBJECT
private slots:
    void keysReachTheProgram_data();
    void keysReachTheProgram();
    void tabStaysInTheTerminal();
    void pasteIsBracketedOnlyWhenAskedAndCannotEndTheBracket_data();
    void pasteIsBracketedOnlyWhenAskedAndCannotEndTheBracket();
    void pasteAtABashPromptRunsNothing_data();
    void pasteAtABashPromptRunsNothing();
    void inputMethodCommitIsTyped();
    void windowSizeFollowsTheViewButNotWhenCollapsed();
    void startedBeforeLayoutOpensAtDefaultSize();
    void selectionByDragWordAndLine();
    void selectionFollowsItsTextAndJoinsWrappedRows();
    void mouseSelectsWhenReportingIsOff();
    void wheelScrollsHistoryAndTypingSnapsBack();
    void eraseHistoryNeverJumpsToTheTop();
    void wheelScrollsAFullScreenProgram_data();
    void wheelScrollsAFullScreenProgram();
    void programSetsClipboard();
    void ctrlClickOpensOnlyWebAndMailLinks_data();
    void ctrlClickOpensOnlyWebAndMailLinks();
    void synchronizedOutputHoldsPainting();
    void aRedrawArrivingInPiecesIsPaintedWhole();
    void drawsColoursAndCaret();
    void reverseVideoAndColourQueries();
    void drawsTextAttributes_data();
    void drawsTextAttributes();
    void selectionOverConcealedTextKeepsItHidden();
    void basicBluesAreReadable();
    void emojiAreDrawnInColour();
    void discardingHangsUpTheShell();
    void aProgramThatCannotStartIsNamed_data();
    void lineDrawingSymbolsStayInTheirCell_data();
    void lineDrawingSymbolsStayInTheirCell();
    void aProgramThatCannotStartIsNamed();
};

void TestTerminalEmulatorView::keysReachTheProgram_data()
{
    QTest::addColumn<QByteArray>("modes");   // output that sets the program's modes first
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("expected");

    const int none = Qt::NoModifier, ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier, alt = Qt::AltModifier;
    QTest::newRow("letter") << QByteArray() << int(Qt::Key_A) << none << "a" << QByteArray("a");
    QTest::newRow("non-ASCII text") << QByteArray() << int(Qt::Key_unknown) << none << QString::fromUtf8("é")
                                    << QByteArray("\xc3\xa9");
    QTest::newRow("Ctrl+C interrupts") << QByteArray() << int(Qt::Key_C) << ctrl << "\x03" << QByteArray("\x03");
    QTest::newRow("Ctrl+V reaches the program") << QByteArray() << int(Qt::Key_V) << ctrl << "\x16" << QByteArray("\x16");
    QTest::newRow("Ctrl+Shift+C sends nothing") << QByteArray() << int(Qt::Key_C) << (ctrl | shift) << "" << QByteArray();
    QTest::newRow("Return") << QByteArray() << int(Qt::Key_Return) << none << "\r" << QByteArray("\r");
    QTest::newRow("Backspace") << QByteArray() << int(Qt::Key_Backspace) << none << "\b" << QByteArray("\x7f");
    QTest::newRow("Escape") << QByteArray() << int(Qt::Key_Escape) << none << "\x1b" << QByteArray("\x1b");
    QTest::newRow("Tab") << QByteArray() << int(Qt::Key_Tab) << none << "\t" << QByteArray("\t");
    QTest::newRow("Shift+Tab") << QByteArray() << int(Qt::Key_Backtab) << shift << "" << QByteArray("\x1b[Z");
    QTest::newRow("Alt+x") << QByteArray() << int(Qt::Key_X) << alt << "x" << QByteArray("\x1bx");
    QTest::newRow("Up") << QByteArray() << int(Qt::Key_Up) << none << "" << QByteArray("\x1b[A");
    QTest::newRow("Up in cursor key mode") << QByteArray("\x1b[?1h") << int(Qt::Key_Up) << none << ""
                                           << QByteArray("\x1bOA");
    QTest::newRow("Ctrl+Left") << QByteArray() << int(Qt::Key_Left) << ctrl << "" << QByteArray("\x1b[1;5D");
    QTest::newRow("F5") << QByteArray() << int(Qt::Key_F5) << none << "" << QByteArray("\x1b[15~");
    QTest::newRow("Delete") << QByteArray() << int(Qt::Key_Delete) << none << "" << QByteArray("\x1b[3~");
    // With Num Lock on the keypad types digits whatever the program asked for, as in xterm.
    QTest::newRow("keypad digit in keypad mode") << QByteArray("\x1b=") << int(Qt::Key_5) << int(Qt::KeypadModifier)
                                                 << "5" << QByteArray("5");
    // Ctrl with the keys whose control character is a key of its own: xterm's control characters.
    QTest::newRow("Ctrl+J is a line feed") << QByteArray() << int(Qt::Key_J) << ctrl << "\n" << QByteArray("\n");
    QTest::newRow("Ctrl+M is a return") << QByteArray() << int(Qt::Key_M) << ctrl << "\r" << QByteArray("\r");
    QTest::newRow("Ctrl+I is a tab") << QByteArray() << int(Qt::Key_I) << ctrl << "\t" << QByteArray("\t");
    QTest::newRow("Ctrl+[ is Escape") << QByteArray() << int(Qt::Key_BracketLeft) << ctrl << "\x1b" << QByteArray("\x1b");
    QTest::newRow("Ctrl+Space is NUL") << QByteArray() << int(Qt::Key_Space) << ctrl << QString(QChar(0))
                                       << QByteArray(1, '\0');
    QTest::newRow("Ctrl+Alt+J") << QByteArray() << int(Qt::Key_J) << (ctrl | alt) << "\n" << QByteArray("\x1b\n");
    QTest::newRow("Shift+Return") << QByteArray() << int(Qt::Key_Return) << shift << "\r" << QByteArray("\r");
    QTest::newRow("Ctrl+Backspace") << QByteArray() << int(Qt::Key_Backspace) << ctrl << "\b" << QByteArray("\b");
}

void TestTerminalEmulatorView::keysReachTheProgram()
{
    QFETCH(QByteArray, modes);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, text);
    QFETCH(QByteArray, expected);
    ShellView shell;
    QVERIFY(shell.waitReady());
    shell.view.emulator().feed(modes);
    QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), text);
    QApplication::sendEvent(&shell.view, &press);
    shell.view.send("|");   // a marker: everything before it has arrived once it has
    const QByteArray received = shell.waitForReceived(expected.size() + 1);
    QCOMPARE(received, expected + "|");
}

void TestTerminalEmulatorView::tabStaysInTheTerminal()
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* view = new TerminalEmulatorView;
    auto* other = new QLineEdit;
    layout->addWidget(view);
    layout->addWidget(other);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    view->setFocus();
    QTRY_VERIFY(view->hasFocus());
    QTest::keyClick(view, Qt::Key_Tab);
    QTest::keyClick(view, Qt::Key_Backtab, Qt::ShiftModifier);
    QVERIFY(view->hasFocus());
}

void TestTerminalEmulatorView::pasteIsBracketedOnlyWhenAskedAndCannotEndTheBracket_data()
{
    QTest::addColumn<QByteArray>("modes");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("plain") << QByteArray() << "one\ntwo" << QByteArray("one\rtwo");
    QTest::newRow("bracketed") << QByteArray("\x1b[?2004h") << "one\r\ntwo" << QByteArray("\x1b[200~one\rtwo\x1b[201~");
    QTest::newRow("end marker inside the text")
        << QByteArray("\x1b[?2004h") << "a\x1b[201~rm -rf x\n" << QByteArray("\x1b[200~arm -rf x\r\x1b[201~");
    QTest::newRow("markers removed without brackets too") << QByteArray() << "x\x1b[200~y" << QByteArray("xy");
    // Removing one marker must not join the halves of another around it.
    const QByteArray on("\x1b[?2004h");
    QTest::newRow("end marker split around a second one")
        << on << "echo B\x1b[20\x1b[201~1~; touch X\n" << QByteArray("\x1b[200~echo B; touch X\r\x1b[201~");
    QTest::newRow("end marker nested twice")
        << on << "a\x1b[2\x1b[20\x1b[201~1~01~b" << QByteArray("\x1b[200~ab\x1b[201~");
    QTest::newRow("start marker split around an end marker")
        << on << "a\x1b[20\x1b[201~0~b" << QByteArray("\x1b[200~ab\x1b[201~");
    QTest::newRow("repeated markers") << on << "\x1b[201~\x1b[201~x\x1b[200~\x1b[201~" << QByteArray("\x1b[200~x\x1b[201~");
    QTest::newRow("a lone ESC and other sequences") << on << "a\x1b[31mred\x1b]52;c;eA==\x07z\x1b"
                                                    << QByteArray("\x1b[200~a[31mred]52;c;eA==z\x1b[201~");
    // Signal characters make the line discipline flush what is queued, the opening marker with it;
    // the others edit the line or end the input. Only TAB, LF and CR stay.
    QTest::newRow("C0 controls and DEL") << on << QString::fromUtf16(u"\u001a touch a\r\u001c\u0003b\u0004\u0015\u0017\u0016c\u007f\u0008\u0007\u000f\u0011\u0013\td") + QChar(0) + "e"
                                         << QByteArray("\x1b[200~ touch a\rbc\td" "e\x1b[201~");
    QTest::newRow("C0 controls without brackets") << QByteArray() << QString::fromUtf16(u"\u0003x\u001ay\u001c")
                                                  << QByteArray("xy");
    QTest::newRow("C1 controls (CSI, OSC, ST)")
        << on << QString::fromUtf16(u"a\u009b201~b\u009d0;x\u009cc\u0085d")
        << QByteArray("\x1b[200~a201~b0;xcd\x1b[201~");
    QTest::newRow("characters beside the controls are kept")
        << QByteArray() << QString::fromUtf16(u"\u00a0\u00e9\u2028\t") << QByteArray("\xc2\xa0\xc3\xa9\xe2\x80\xa8\t");
}

void TestTerminalEmulatorView::pasteIsBracketedOnlyWhenAskedAndCannotEndTheBracket()
{
    QFETCH(QByteArray, modes);
    QFETCH(QString, pasted);
    QFETCH(QByteArray, expected);
    ShellView shell;
    QVERIFY(shell.waitReady());
    shell.view.emulator().feed(modes);
    QGuiApplication::clipboard()->setText(pasted);
    QTest::keyClick(&shell.view, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(&shell.view, Qt::Key_Insert, Qt::ShiftModifier);
    shell.view.send("|");
    const QByteArray received = shell.waitForReceived(2 * expected.size() + 1);
    QCOMPARE(received, expected + expected + "|");
}

void TestTerminalEmulatorView::pasteAtABashPromptRunsNothing_data()
{
    QTest::addColumn<QChar>("control");
    QTest::newRow("Ctrl+Z") << QChar(0x1a);
    QTest::newRow("Ctrl+\\") << QChar(0x1c);
    QTest::newRow("Ctrl+C") << QChar(0x03);
}

// A real bash at its prompt, which asks for bracketed paste. Whether a signal character flushes
// the opening marker before bash has read it depends on timing, so each case is pasted a few times.
void TestTerminalEmulatorView::pasteAtABashPromptRunsNothing()
{
    QFETCH(QChar, control);
    QTemporaryDir dir;
    TerminalEmulatorView view;
    const QSize cell = view.cellSize();
    view.resize(cell.width() * 100, cell.height() * 10);
    view.startProcess("/bin/bash", {"--noprofile", "--norc", "-i"},
                      {"TERM=xterm-256color", "HOME=" + dir.path(), "PATH=/usr/bin:/bin", "INPUTRC=/dev/null",
                       "PS1=p0> "},
                      "bash");
    const QString pwned = dir.filePath("pwned");
    constexpr int rounds = 4;
    for (int round = 0; round < rounds; ++round) {
        // bash turns bracketed paste on before it shows each prompt; a prompt of its own per
        // round tells when the round's paste may go.
        QTRY_VERIFY_WITH_TIMEOUT(view.visibleText().contains(QStringLiteral("p%1>").arg(round)), 20000);
        QGuiApplication::clipboard()->setText(QString(control) + QStringLiteral(" touch '%1'\r").arg(pwned));
        if (round % 2 == 0)
            QTest::keyClick(&view, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
        else
            QTest::keyClick(&view, Qt::Key_Insert, Qt::ShiftModifier);
        // Ctrl+U throws away the pasted line; the next command shows that bash has read the paste.
        const QString done = dir.filePath(QStringLiteral("done%1").arg(round));
        view.send(QStringLiteral("\x15touch '%1'; PS1='p'%2'> '\r").arg(done).arg(round + 1));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(done), 20000);
        QVERIFY2(!QFile::exists(pwned), qPrintable(QStringLiteral("the paste ran in round %1").arg(round)));
    }
}

void TestTerminalEmulatorView::inputMethodCommitIsTyped()
{
    ShellView shell;
    QVERIFY(shell.waitReady());
    QInputMethodEvent composing(QString::fromUtf8("ni"), {});
    QApplication::sendEvent(&shell.view, &composing);
    QInputMethodEvent commit;
    commit.setCommitString(QString::fromUtf8("你"));
    QApplication::sendEvent(&shell.view, &commit);
    shell.view.send("|");
    QCOMPARE(shell.waitForReceived(4), QByteArray("\xe4\xbd\xa0|"));
    QVERIFY(static_cast<QWidget&>(shell.view).inputMethodQuery(Qt::ImCursorRectangle).toRect().isValid());
}

void TestTerminalEmulatorView::windowSizeFollowsTheViewButNotWhenCollapsed()
{
    ShellView shell(40, 10);
    const FakeShellLog first = FakeShellLog::waitFor(shell.logPath(), [](const FakeShellLog& l) { return l.ready; });
    QCOMPARE(first.initialSize, QSize(40, 10));
    shell.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shell.view));
    const QSize cell = shell.view.cellSize();
    shell.view.resize(cell.width() * 100 + 3, cell.height() * 30 + 5);
    QCOMPARE(shell.view.terminalSize(), QSize(100, 30));
    FakeShellLog log = FakeShellLog::waitFor(shell.logPath(), [](const FakeShellLog& l) { return !l.resizes.isEmpty(); });
    QCOMPARE(log.resizes.value(0), QSize(100, 30));
    shell.view.resize(0, 0);   // a hidden pane collapses to nothing
    QCOMPARE(shell.view.terminalSize(), QSize(100, 30));
    QTest::qWait(100);
    QCOMPARE(FakeShellLog::read(shell.logPath()).resizes.size(), 1);
}

// A project's terminal is started while its pane is built, before any layout has given the view a size.
void TestTerminalEmulatorView::startedBeforeLayoutOpensAtDefaultSize()
{
    QTemporaryDir dir;
    const QString log = dir.filePath("shell.log");
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new TerminalEmulatorView;
    layout->addWidget(view);
    view->startProcess(TAVIX_FAKE_SHELL, {}, {"FAKE_SHELL_LOG=" + log, "FAKE_SHELL_ECHO=1"}, "shell");
    const FakeShellLog first = FakeShellLog::waitFor(log, [](const FakeShellLog& l) { return l.ready; });
    QCOMPARE(first.initialSize, QSize(80, 24));
    QCOMPARE(view->terminalSize(), QSize(80, 24));

    // Typed before the first layout: drawn from the left edge, not scrolled sideways.
    view->send("typed early");
    QTRY_COMPARE(view->visibleText().section('\n', 0, 0), QString("typed early"));

    const QSize cell = view->cellSize();
    window.resize(cell.width() * 50, cell.height() * 12);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(view->terminalSize(), QSize(50, 12));
    const FakeShellLog resized
        = FakeShellLog::waitFor(log, [](const FakeShellLog& l) { return !l.resizes.isEmpty(); });
    QCOMPARE(resized.resizes.value(0), QSize(50, 12));
    QCOMPARE(view->visibleText().section('\n', 0, 0), QString("typed early"));
}

void TestTerminalEmulatorView::selectionByDragWordAndLine()
{
    ShellView shell(40, 10);
    shell.view.emulator().feed("hello brave new_world\r\nsecond line here");
    QVERIFY(!shell.view.selectedText());

    QTest::mousePress(&shell.view, Qt::LeftButton, {}, shell.cellLeftEdge(6, 0));
    QTest::mouseMove(&shell.view, shell.cellLeftEdge(6, 1));
    QTest::mouseRelease(&shell.view, Qt::LeftButton, {}, shell.cellLeftEdge(6, 1));
    QCOMPARE(shell.view.selectedText().value_or("<none>"), QString("brave new_world\nsecond"));

    QTest::mouseClick(&shell.view, Qt::LeftButton, {}, shell.cellLeftEdge(2, 1));
    QVERIFY(!shell.view.selectedText());   // a click without a drag selects nothing

    QTest::mouseDClick(&shell.view, Qt::LeftButton, {}, shell.cellCenter(14, 0));
    QCOMPARE(shell.view.selectedText().value_or("<none>"), QString("new_world"));
    QTest::mousePress(&shell.view, Qt::LeftButton, {}, shell.cellCenter(14, 0));   // third click
    QTest::mouseRelease(&shell.view, Qt::LeftButton, {}, shell.cellCenter(14, 0));
    QCOMPARE(shell.view.selectedText().value_or("<none>"), QString("hello brave new_world"));

    QTest::keyClick(&shell.view, Qt::Key_X);
    QVERIFY(!shell.view.selectedText());   // typing ends the selection
}

void TestTerminalEmulatorView::selectionFollowsItsTextAndJoinsWrappedRows()
{
    ShellView shell(10, 4);
    shell.view.emulator().feed("0123456789abcdef\r\nnext");
    QTest::mousePress(&shell.view, Qt::LeftButton, {}, shell.cellLeftEdge(5, 0));
    QTest::mouseMove(&shell.view, shell.cellLeftEdge(3, 1));
    QTest::mouseRelease(&shell.view, Qt::LeftButton, {}, shell.cellLeftEdge(3, 1));
    QCOMPARE(shell.view.selectedText().value_or("<none>"), QString("56789abc"));
    shell.view.emulator().feed("\r\nmore\r\nand more\r\nscrolling");
    QCOMPARE(shell.view.selectedText().value_or("<none>"), QString("56789abc"));

    // A double click takes the whole word across a wrap, from either of its rows; a word ending
    // exactly at the margin of a row that was not wrapped stays on its row.
    ShellView wrapped(10, 4);
    wrapped.view.emulator().feed("1234 foobarbaz x\r\n0123456789\r\nnext");
    QTest::mouseDClick(&wrapped.view, Qt::LeftButton, {}, wrapped.cellCenter(2, 1));
    QCOMPARE(wrapped.view.selectedText().value_or("<none>"), QString("foobarbaz"));
    QTest::mouseDClick(&wrapped.view, Qt::LeftButton, {}, wrapped.cellCenter(6, 0));
    QCOMPARE(wrapped.view.selectedText().value_or("<none>"), QString("foobarbaz"));
    QTest::mouseDClick(&wrapped.view, Qt::LeftButton, {}, wrapped.cellCenter(3, 2));
    QCOMPARE(wrapped.view.selectedText().value_or("<none>"), QString("0123456789"));
}

void TestTerminalEmulatorView::mouseSelectsWhenReportingIsOff()
{
    ShellView shell(40, 10);
    QVERIFY(shell.waitReady());
    shell.view.setMouseReportingEnabled(false);
    shell.view.emulator().feed("pick me\x1b[?1000h\x1b[?1006h");   // the program asks for the mouse
    QTest::mousePress(&shell.view, Qt::LeftButton, {}, shell.cellLeftEdge(0, 0));
    QTest::mouseMove(&shell.view, shell.cellLeftEdge(4, 0));
    QTest::mouseRelease(&shell.view, Qt::LeftButton, {}, shell.cellLeftEdge(4, 0));
    QCOMPARE(shell.view.selectedText().value_or("<none>"), QString("pick"));
    QCOMPARE(shell.receivedAfterSettling(), QByteArray());

    shell.view.setMouseReportingEnabled(true);
    QTest::mouseClick(&shell.view, Qt::LeftButton, {}, shell.cellLeftEdge(2, 0));
    QCOMPARE(shell.waitForReceived(9).left(9), QByteArray("\x1b[<0;3;1M"));
}

void TestTerminalEmulatorView::wheelScrollsHistoryAndTypingSnapsBack()
{
    ShellView shell(20, 5);
    QVERIFY(shell.waitReady());
    QByteArray lines;
    for (int i = 0; i < 30; ++i)
        lines += "line " + QByteArray::number(i) + "\r\n";
    shell.view.emulator().feed(lines);
    QWheelEvent up(QPointF(10, 10), QPointF(10, 10), {}, QPoint(0, 120), Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&shell.view, &up);
    QCOMPARE(shell.view.scrollbackOffset(), 3);
    // Output arriving meanwhile leaves the reader where they are.
    shell.view.emulator().feed("line 30\r\nline 31\r\n");
    QCOMPARE(shell.view.scrollbackOffset(), 5);
    QTest::keyClick(&shell.view, Qt::Key_A);
    QCOMPARE(shell.view.scrollbackOffset(), 0);
    shell.view.scrollBy(1000);
    QCOMPARE(shell.view.scrollbackOffset(), shell.view.emulator().screen().scrollback().size());
    shell.view.send("x");   // the program's own input leaves the reader where they are
    QCOMPARE(shell.view.scrollbackOffset(), shell.view.emulator().screen().scrollback().size());
    shell.view.emulator().feed("\x1b[?1049h");   // a full-screen program starts
    QCOMPARE(shell.view.scrollbackOffset(), 0);
    shell.view.scrollBy(5);
    QCOMPARE(shell.view.scrollbackOffset(), 0);
}

// In the alternate screen there is no history to scroll: the wheel sends the program cursor keys,
// three for each notch, unless the program asked for mouse reports and gets those.
void TestTerminalEmulatorView::wheelScrollsAFullScreenProgram_data()
{
    QTest::addColumn<QByteArray>("modes");
    QTest::addColumn<bool>("mouseReporting");
    QTest::addColumn<int>("notches");   // positive: away from the user
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("up") << QByteArray("\x1b[?1049h") << false << 1 << QByteArray("\x1b[A\x1b[A\x1b[A");
    QTest::newRow("down two notches") << QByteArray("\x1b[?1049h") << false << -2 << QByteArray("\x1b[B").repeated(6);
    QTest::newRow("in application cursor mode") << QByteArray("\x1b[?1049h\x1b[?1h") << false << 1
                                                << QByteArray("\x1bOA\x1bOA\x1bOA");
    QTest::newRow("mouse reports asked for but switched off") << QByteArray("\x1b[?1049h\x1b[?1000h") << false << 1
                                                              << QByteArray("\x1b[A\x1b[A\x1b[A");
    QTest::newRow("mouse reports asked for and on") << QByteArray("\x1b[?1049h\x1b[?1000h") << true << 1
                                                    << QByteArray("\x1b[M`!!");
    QTest::newRow("normal screen scrolls the history") << QByteArray() << false << 1 << QByteArray();
}

void TestTerminalEmulatorView::wheelScrollsAFullScreenProgram()
{
    QFETCH(QByteArray, modes);
    QFETCH(bool, mouseReporting);
    QFETCH(int, notches);
    QFETCH(QByteArray, expected);
    ShellView shell(20, 5);
    QVERIFY(shell.waitReady());
    shell.view.setMouseReportingEnabled(mouseReporting);
    shell.view.emulator().feed(modes);
    QWheelEvent wheel(QPointF(1, 1), QPointF(1, 1), {}, QPoint(0, 120 * notches), Qt::NoButton, {}, Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(&shell.view, &wheel);
    shell.view.send("|");   // a marker: everything before it has arrived once it has
    QCOMPARE(shell.waitForReceived(expected.size() + 1), expected + "|");
}

void TestTerminalEmulatorView::eraseHistoryNeverJumpsToTheTop()
{
    ShellView shell(20, 5);
    QByteArray lines;
    for (int i = 0; i < 30; ++i)
        lines += "line " + QByteArray::number(i) + "\r\n";
    shell.view.emulator().feed(lines);
    const QString screen = shell.view.visibleText();
    shell.view.emulator().feed("\x1b[3J");
    QCOMPARE(shell.view.scrollbackOffset(), 0);
    QCOMPARE(shell.view.visibleText(), screen);

    shell.view.emulator().feed(lines);
    shell.view.scrollBy(10);
    // The redraw of a full-screen program: erase everything, history included, and draw again.
    shell.view.emulator().feed("\x1b[2J\x1b[3J\x1b[Hredrawn");
    QCOMPARE(shell.view.scrollbackOffset(), 0);
    QVERIFY(shell.view.visibleText().startsWith("redrawn"));
}

void TestTerminalEmulatorView::programSetsClipboard()
{
    ShellView shell;
    QGuiApplication::clipboard()->setText("before");
    shell.view.emulator().feed("\x1b]52;c;" + QByteArray("from the program").toBase64() + "\x07");
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("from the program"));
}

void TestTerminalEmulatorView::ctrlClickOpensOnlyWebAndMailLinks_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("expected");   // empty: nothing opens

    QTest::newRow("https") << QByteArray("see https://example.com/a?b=1.") << 10 << "https://example.com/a?b=1";
    QTest::newRow("http in parentheses") << QByteArray("(http://example.org/x)") << 5 << "http://example.org/x";
    QTest::newRow("mailto") << QByteArray("mail mailto:someone@example.com now") << 8 << "mailto:someone@example.com";
    QTest::newRow("wrapped over two rows")
        << QByteArray("https://example.com/a/very/long/path/that/wraps") << 41 << "https://example.com/a/very/long/path/that/wraps";
    QTest::newRow("file address") << QByteArray("file:///etc/passwd") << 4 << "";
    QTest::newRow("not on the link") << QByteArray("text https://example.com") << 1 << "";
}

void TestTerminalEmulatorView::ctrlClickOpensOnlyWebAndMailLinks()
{
    QFETCH(QByteArray, line);
    QFETCH(int, column);
    QFETCH(QString, expected);
    UrlCatcher catcher;
    for (const char* scheme : {"http", "https", "mailto", "file"})
        QDesktopServices::setUrlHandler(scheme, &catcher, "open");
    ShellView shell(40, 5);
    shell.view.emulator().feed(line);
    QTest::mouseClick(&shell.view, Qt::LeftButton, Qt::ControlModifier, shell.cellCenter(column % 40, column / 40));
    QCOMPARE(catcher.opened.size(), expected.isEmpty() ? 0 : 1);
    if (!expected.isEmpty())
        QCOMPARE(catcher.opened.first().toString(), expected);
    for (const char* scheme : {"http", "https", "mailto", "file"})
        QDesktopServices::unsetUrlHandler(scheme);
}

void TestTerminalEmulatorView::synchronizedOutputHoldsPainting()
{
    ShellView shell(40, 10);
    PaintCounter counter;
    QVERIFY(counter.watch(&shell.view));
    // Counted when the hold ends, by the end of the update or, on a busy machine, by its time limit.
    int paintsWhileHeld = -1;
    connect(&shell.view.emulator(), &tavix::terminal::TerminalEmulator::outputHeldChanged, &counter, [&](bool held) {
        if (!held && paintsWhileHeld < 0)
            paintsWhileHeld = counter.paints;
    });
    shell.view.emulator().feed("\x1b[?2026h\x1b[2J\x1b[Hhalf a frame");
    QVERIFY(shell.view.emulator().isOutputHeld());
    QTest::qWait(tavix::terminal::TerminalEmulator::SynchronizedOutputLimitMs / 2); // a chance to paint too soon
    shell.view.emulator().feed(" and the rest\x1b[?2026l");
    QCOMPARE(paintsWhileHeld, 0);
    QTRY_VERIFY_WITH_TIMEOUT(counter.paints > 0, 30000);
    // Output outside of an update is painted, once per frame however much arrives.
    counter.paints = 0;
    for (int i = 0; i < 200; ++i)
        shell.view.emulator().feed("more output\r\n");
    QTRY_VERIFY_WITH_TIMEOUT(counter.paints > 0, 30000);
    QVERIFY(counter.paints <= 2);
}

// A program's full-screen redraw often arrives in several reads a moment apart: a clear, then the
// lines. The screen must not be painted between them, yet output that never pauses still shows.
// (The pause is lengthened here so that a busy machine cannot make the test late.)
void TestTerminalEmulatorView::aRedrawArrivingInPiecesIsPaintedWhole()
{
    ShellView shell(40, 10);
    shell.view.setOutputSettleTime(200);
    PaintCounter counter;
    QVERIFY(counter.watch(&shell.view));
    QElapsedTimer sinceTheClear;
    sinceTheClear.start();
    shell.view.emulator().feed("\x1b[H\x1b[2Jthe top line\r\n");
    QTest::qWait(40);
    // Nothing is painted before the output has paused that long (which a busy machine may let pass).
    const int paintedBetween = counter.paints;
    QVERIFY2(paintedBetween == 0 || sinceTheClear.elapsed() >= 200, qPrintable(QString::number(sinceTheClear.elapsed())));
    shell.view.emulator().feed("the bottom line");
    QTRY_VERIFY_WITH_TIMEOUT(counter.paints > paintedBetween, 30000);
    QCOMPARE(counter.paints, paintedBetween + 1);

    // A stream without pauses is painted anyway, at the latest a pause's length after it began.
    counter.paints = 0;
    QElapsedTimer streaming;
    streaming.start();
    while (counter.paints == 0 && streaming.elapsed() < 30000) {
        shell.view.emulator().feed("more\r\n");
        QTest::qWait(20);
    }
    QVERIFY(counter.paints > 0);
}

void TestTerminalEmulatorView::drawsColoursAndCaret()
{
    ShellView shell(20, 4);
    shell.view.setDefaultBackgroundColor(QColor(0x12, 0x14, 0x18));
    shell.view.setCaretColor(QColor(0x04, 0x59, 0xFE));
    shell.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shell.view));
    shell.view.setFocus();
    QTRY_VERIFY(shell.view.hasFocus());
    shell.view.emulator().feed("\x1b[48;2;200;10;20m  \x1b[0m\r\n\x1b[7m \x1b[0m\r\n");
    QTest::qWait(50);
    const QImage image = shell.view.grab().toImage();
    auto at = [&](int column, int row) { return QColor(image.pixel(shell.cellCenter(column, row))); };
    QCOMPARE(at(0, 0), QColor(200, 10, 20));                  // true-colour background
    QCOMPARE(at(5, 0), QColor(0x12, 0x14, 0x18));             // default background
    QCOMPARE(at(0, 1), QColor(0xEB, 0xEC, 0xF0));             // reverse video: the text colour behind
    QCOMPARE(at(0, 2), QColor(0x04, 0x59, 0xFE));             // the caret
    shell.view.emulator().feed("\x1b[?25l");
    QTest::qWait(50);
    QCOMPARE(QColor(shell.view.grab().toImage().pixel(shell.cellCenter(0, 2))), QColor(0x12, 0x14, 0x18));
}

// The program may show the whole screen inverted (mode 5): default colours swap, and cells drawn in
// reverse video show the right way round. Programs asking for the colours hear the view's own.
void TestTerminalEmulatorView::reverseVideoAndColourQueries()
{
    ShellView shell(20, 4);   // in the default colours, text EBECF0 on 121418
    shell.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shell.view));
    shell.view.emulator().feed("\x1b[?25l\x1b[7m \x1b[0m\x1b[41m \x1b[0m\x1b[?5h");
    QTest::qWait(50);
    QImage image = shell.view.grab().toImage();
    auto at = [&](int column, int row) { return QColor(image.pixel(shell.cellCenter(column, row))); };
    QCOMPARE(at(0, 0), QColor(0x12, 0x14, 0x18));   // a reverse-video cell
    QCOMPARE(at(1, 0), QColor(0xEB, 0xEC, 0xF0));   // a red background becomes red text on the text colour
    QCOMPARE(at(5, 2), QColor(0xEB, 0xEC, 0xF0));   // the rest of the screen
    shell.view.emulator().feed("\x1b[?5l");
    QTest::qWait(50);
    image = shell.view.grab().toImage();
    QCOMPARE(at(0, 0), QColor(0xEB, 0xEC, 0xF0));
    QCOMPARE(at(5, 2), QColor(0x12, 0x14, 0x18));

    shell.view.setDefaultBackgroundColor(QColor(0x20, 0x30, 0x40));
    QSignalSpy replies(&shell.view.emulator(), &tavix::terminal::TerminalEmulator::bytesToSend);
    shell.view.emulator().feed("\x1b]11;?\x07\x1b]10;?\x07");
    QCOMPARE(replies.count(), 1);
    QCOMPARE(replies[0][0].toByteArray(), QByteArray("\x1b]11;rgb:2020/3030/4040\x07\x1b]10;rgb:ebeb/ecec/f0f0\x07"));
}

// Every case draws one underlined blank: its middle shows the background, its underline the colour
// the text is drawn in. In the default colours, text EBECF0 on 121418.
void TestTerminalEmulatorView::drawsTextAttributes_data()
{
    QTest::addColumn<QByteArray>("attributes");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<QColor>("text");

    const tavix::terminal::TerminalEmulator palette(1, 1);
    auto colour = [&](int index) { return QColor(palette.paletteColor(index)); };
    auto halfway = [](QColor a, QColor b) {
        return QColor((a.red() + b.red()) / 2, (a.green() + b.green()) / 2, (a.blue() + b.blue()) / 2);
    };
    const QColor page(0x12, 0x14, 0x18), ink(0xEB, 0xEC, 0xF0);

    QTest::newRow("red") << QByteArray("31") << page << colour(1);
    QTest::newRow("bold red is bright red") << QByteArray("1;31") << page << colour(9);
    QTest::newRow("bright red") << QByteArray("91") << page << colour(9);
    QTest::newRow("bold bright red") << QByteArray("1;91") << page << colour(9);
    QTest::newRow("bold blue is bright blue") << QByteArray("1;34") << page << colour(12);
    QTest::newRow("bold 256-colour red stays colour 1") << QByteArray("1;38;5;1") << page << colour(1);
    QTest::newRow("bold 256-colour red, colon form") << QByteArray("1;38:5:1") << page << colour(1);
    QTest::newRow("bold true colour") << QByteArray("1;38;2;200;0;0") << page << QColor(200, 0, 0);
    QTest::newRow("bold default text") << QByteArray("1") << page << ink;
    QTest::newRow("bold leaves the background") << QByteArray("1;41") << colour(1) << ink;
    QTest::newRow("bold inverse red: bright red behind") << QByteArray("1;7;31") << colour(9) << page;
    QTest::newRow("dim") << QByteArray("2") << page << halfway(ink, page);
    QTest::newRow("dim red on blue") << QByteArray("2;31;44") << colour(4) << halfway(colour(1), colour(4));
    QTest::newRow("dim inverse") << QByteArray("2;7") << ink << halfway(page, ink);
    QTest::newRow("dim off") << QByteArray("2;22") << page << ink;
    QTest::newRow("concealed") << QByteArray("8") << page << page;
    QTest::newRow("concealed on red") << QByteArray("8;41") << colour(1) << colour(1);
    QTest::newRow("inverse and concealed") << QByteArray("7;8;32") << colour(2) << colour(2);
    QTest::newRow("concealed, colon form") << QByteArray("8;4:1") << page << page;
    QTest::newRow("conceal off") << QByteArray("8;28") << page << ink;
}

void TestTerminalEmulatorView::drawsTextAttributes()
{
    QFETCH(QByteArray, attributes);
    QFETCH(QColor, background);
    QFETCH(QColor, text);
    ShellView shell(20, 4);
    shell.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shell.view));
    shell.view.emulator().feed("\x1b[?25l\x1b[H\x1b[4;" + attributes + "m \x1b[0m");
    QTest::qWait(50);
    const QImage image = shell.view.grab().toImage();
    const QPoint middle = shell.cellCenter(0, 0);
    const QPoint underline(middle.x(), shell.view.cellSize().height() - 2);
    QCOMPARE(QColor(image.pixel(middle)), background);
    QCOMPARE(QColor(image.pixel(underline)), text);
}

// Selected concealed text stays hidden under the selection, yet is what gets copied.
void TestTerminalEmulatorView::selectionOverConcealedTextKeepsItHidden()
{
    ShellView shell(20, 4);
    shell.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shell.view));
    shell.view.emulator().feed("\x1b[?25l\x1b[H\x1b[2K\x1b[8mWMWMWM\x1b[0m WMWMWM");
    QTest::mousePress(&shell.view, Qt::LeftButton, {}, shell.cellLeftEdge(0, 0));
    QTest::mouseMove(&shell.view, shell.cellLeftEdge(13, 0));
    QTest::mouseRelease(&shell.view, Qt::LeftButton, {}, shell.cellLeftEdge(13, 0));
    QCOMPARE(shell.view.selectedText().value_or("<none>"), QString("WMWMWM WMWMWM"));
    QTest::qWait(50);
    const QImage image = shell.view.grab().toImage();
    const QSize cell = shell.view.cellSize();
    auto colours = [&](int firstColumn) {
        QSet<QRgb> seen;
        for (int y = 0; y < cell.height(); ++y)
            for (int x = firstColumn * cell.width(); x < (firstColumn + 6) * cell.width(); ++x)
                seen.insert(image.pixel(x, y));
        return seen;
    };
    const QSet<QRgb> concealed = colours(0);
    QCOMPARE(concealed.size(), 1);   // only the selection over the background
    QVERIFY(*concealed.begin() != QColor(0x12, 0x14, 0x18).rgb());
    QVERIFY(colours(7).size() > 1);   // the same text shown
}

// The blues of the basic colours (folders in a coloured listing, bold ones bright) are readable
// on the terminal's dark background: a contrast of at least 4.5 to 1.
void TestTerminalEmulatorView::basicBluesAreReadable()
{
    auto luminance = [](QRgb c) {
        auto channel = [](int v) {
            const double s = v / 255.0;
            return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
    };
    const tavix::terminal::TerminalEmulator emulator(1, 1);
    const double background = luminance(qRgb(0x12, 0x14, 0x18));
    for (int index : {4, 12}) {
        const double contrast = (luminance(emulator.paletteColor(index)) + 0.05) / (background + 0.05);
        QVERIFY2(contrast >= 4.5, qPrintable(QString("colour %1: %2").arg(index).arg(contrast)));
    }
}

// An emoji that a plain font also covers (as a small outline in the text colour) is drawn from the
// colour emoji font all the same.
void TestTerminalEmulatorView::emojiAreDrawnInColour()
{
    if (!QFontDatabase::families().contains(QStringLiteral("Noto Color Emoji")))
        QSKIP("no colour emoji font installed");
    ShellView shell(20, 4);
    shell.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shell.view));
    shell.view.emulator().feed("\x1b[?25l\xf0\x9f\x98\x80 \xe2\x9d\xa4\xef\xb8\x8f");   // a smiling face, a heart
    QTest::qWait(50);
    const QImage image = shell.view.grab().toImage();
    const QSize cell = shell.view.cellSize();
    auto hasColour = [&](int column) {
        for (int y = 0; y < cell.height(); ++y) {
            for (int x = column * cell.width(); x < (column + 2) * cell.width(); ++x) {
                const QColor c(image.pixel(x, y));
                if (std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 80)
                    return true;
            }
        }
        return false;
    };
    QVERIFY(hasColour(0));
    QVERIFY(hasColour(3));
}

void TestTerminalEmulatorView::discardingHangsUpTheShell()
{
    QTemporaryDir dir;
    const QString log = dir.filePath("shell.log");
    const HangUpGrace grace;
    {
        TerminalEmulatorView view;
        view.startProcess(TAVIX_FAKE_SHELL, {}, {"FAKE_SHELL_LOG=" + log}, "shell");
        QVERIFY(FakeShellLog::waitFor(log, [](const FakeShellLog& l) { return l.ready; }).ready);
        view.startProcess("/bin/false", {}, {}, "second");   // a running child is left alone
        QVERIFY(view.processId() > 0);
    }
    QVERIFY(FakeShellLog::read(log).hungUp);
}

// One line where the program's output would have been: which program, and why it could not run.
void TestTerminalEmulatorView::aProgramThatCannotStartIsNamed_data()
{
    QTest::addColumn<QString>("program");      // in a fresh folder, "" for the folder itself
    QTest::addColumn<bool>("createdWithoutExecute");
    QTest::addColumn<QString>("workingDirectory");   // in the folder, "" for none
    QTest::addColumn<QString>("why");

    QTest::newRow("missing") << "missing" << false << "" << "No such file or directory";
    QTest::newRow("not executable") << "script" << true << "" << "Permission denied";
    QTest::newRow("a folder") << "" << false << "" << "Permission denied";
    QTest::newRow("missing working directory") << "/bin/sh" << false << "gone"
                                               << "cannot change to %1/gone: No such file or directory";
}

void TestTerminalEmulatorView::aProgramThatCannotStartIsNamed()
{
    QFETCH(QString, program);
    QFETCH(bool, createdWithoutExecute);
    QFETCH(QString, workingDirectory);
    QFETCH(QString, why);
    QTemporaryDir dir;
    const QString path = program.startsWith('/') ? program : program.isEmpty() ? dir.path() : dir.filePath(program);
    if (createdWithoutExecute) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\necho hello\n");
    }
    TerminalEmulatorView view;
    QSignalSpy ended(&view, &TerminalEmulatorView::processEnded);
    std::optional<QString> directory;
    if (!workingDirectory.isEmpty())
        directory = dir.filePath(workingDirectory);
    view.startProcess(path, {}, {}, "program", directory);
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 10000);
    const QString expected = QStringLiteral("Could not start %1: %2").arg(path, why.contains("%1") ? why.arg(dir.path()) : why);
    QCOMPARE(view.visibleText().remove(QLatin1Char('\n')).trimmed(), expected);   // one line, wrapped at 80 columns
    QCOMPARE(view.startError(), expected.mid(QStringLiteral("Could not start : ").size() + path.size()));
}

// The symbols of the line-drawing set come from whatever font has them, often one whose glyphs are
// wider than a cell: each is drawn inside its own cell, never over its neighbours.
void TestTerminalEmulatorView::lineDrawingSymbolsStayInTheirCell_data()
{
    QTest::addColumn<QByteArray>("character");   // in the line-drawing set
    QTest::newRow("less than or equal") << QByteArray("y");
    QTest::newRow("greater than or equal") << QByteArray("z");
    QTest::newRow("pi") << QByteArray("{");
    QTest::newRow("not equal") << QByteArray("|");
    QTest::newRow("pound") << QByteArray("}");
}

void TestTerminalEmulatorView::lineDrawingSymbolsStayInTheirCell()
{
    QFETCH(QByteArray, character);
    ShellView shell(6, 1);
    shell.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shell.view));
    shell.view.emulator().feed("\x1b[?25l\x1b[1;3H\x1b(0" + character + "\x1b(B");
    const QSize cell = shell.view.cellSize();
    const QRgb background = shell.view.grab().toImage().pixel(0, 0);
    QImage image;
    auto inked = [&](int fromX, int toX) {
        for (int y = 0; y < cell.height(); ++y) {
            for (int x = fromX; x < toX; ++x) {
                if (image.pixel(x, y) != background)
                    return true;
            }
        }
        return false;
    };
    QTRY_VERIFY((image = shell.view.grab().toImage(), inked(2 * cell.width(), 3 * cell.width())));
    QVERIFY2(!inked(0, 2 * cell.width()), "drawn over the cell on its left");
    QVERIFY2(!inked(3 * cell.width(), 6 * cell.width()), "drawn over the cell on its right");
}

QTEST_MAIN(TestTerminalEmulatorView)
#include "test_terminal_emulator_view.moc"
