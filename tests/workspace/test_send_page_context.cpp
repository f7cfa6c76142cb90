/*
 * Tests how MainContentView::sendPageContext turns a page into text and delivers it to the current
 * project's terminal. Each test builds a SendFixture, which is a private AppState with two
 * projects, a FakeClock and a counting usage tracker. The test adds a page, then watches the
 * project's TerminalState channel through a ChannelRecorder. A successful send types the composed
 * text first and a lone carriage return later, marks the page shared with the clock's time and
 * counts usage once. Pictures are written out as PNG files and listed under an Images heading. An
 * ended shell, a missing current project or a shell sitting at its bare prompt each hold the send
 * back.
 */
#include "TestPreferences.h"

#include "app/AppState.h"
#include "app/ShowingProjectsList.h"
#include "editor/PageEditorPanel.h"
#include "editor/PageStatusBadge.h"
#include "platform/AttributedText.h"
#include "platform/KeyedArchive.h"
#include "terminal/DraggableTerminalView.h"
#include "terminal/TerminalState.h"
#include "terminal/TerminalView.h"
#include "workspace/MainContentView.h"
#include "workspace/TerminalPanel.h"
#include "workspace/WorkspaceAlert.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Counts trackUsage calls, so a test can expect exactly one per completed send and none when the
// send is held back.
class CountingUsageTracker final : public UsageTracker {
public:
    // Each call adds one. The fixture hands this object to AppState through AppStateServices.
    void trackUsage() override { ++count; }
    int count = 0;
};

// Encodes a solid image of the given size as PNG bytes in memory. Tests only read the written file
// back and compare its size, so the fill colour plays no part in any check.
QByteArray png(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The buffer is the only sink, so the returned bytes are exactly the encoded PNG.
    image.save(&buffer, "PNG");
    return bytes;
}

// Body-style attributes that carry the bytes as an attachment. The other two TextAttachment
// members are left empty.
TextAttributes picture(const QByteArray& bytes)
{
    TextAttributes attributes = TextAttributes::bodyStyle();
    attributes.attachment = TextAttachment { bytes, {}, {} };
    return attributes;
}

// A page archive: `text` in the body style, then one picture per size, in order.
QByteArray archive(const QString& text, const QList<QSize>& pictures = {})
{
    // Each picture is appended as one U+FFFC character whose attributes hold the PNG. So
    // archive("", {a, b}) has two characters and no other text, and its pictures come back in the
    // order given.
    AttributedText content(text, TextAttributes::bodyStyle());
    for (const QSize& size : pictures)
        content.append(QStringLiteral("\uFFFC"), picture(png(size.width(), size.height())));
    return KeyedArchive::encode(content);
}

// Every value assigned to a terminal's channel, in order.
class ChannelRecorder {
public:
    explicit ChannelRecorder(const std::shared_ptr<TerminalState>& terminal)
    {
        // The callback appends every value in order, including the empty strings the channel is
        // reset to between sends; tests remove those before counting.
        terminal->subscribeTextToSend(&m_context, [this](const QString& value) { values << value; });
        values.clear(); // the value held at subscription
    }
    // True once a lone carriage return was assigned, which is how the delayed Enter key reaches
    // the terminal.
    bool sawReturn() const { return values.contains(QStringLiteral("\r")); }
    QStringList values;

private:
    // Owned context object for the subscription; it lives exactly as long as the recorder does.
    QObject m_context;
};

} // namespace

// A workspace over an AppState of its own with two projects, each with a fake shell.
class SendFixture {
public:
    // Time and usage are injected, so tests can stamp a send with a chosen time and count usage.
    // The workspace is sized but not shown, except where a test shows it.
    SendFixture()
    {
        AppStateServices services;
        services.clock = &clock;
        services.homeDirectory = QDir::tempPath();
        services.usageTracker = &usage;
        // Built after preferences, clock and usage, which it receives as pointers; the member
        // order further down keeps those alive longer.
        appState = std::make_unique<AppState>(preferences.get(), services);
        appState->createProject(QStringLiteral("A"));
        appState->createProject(QStringLiteral("B"));
        // Project 0 ("A") is made current, because sendPageContext targets the current project's
        // terminal.
        appState->setCurrentProject(appState->projects()[0]);
        // The workspace reads the same clock, so moving clock.time moves both the send stamp and
        // the badge's idea of now.
        workspace = std::make_unique<MainContentView>(*appState, showing, clock);
        workspace->resize(1200, 800);
    }

    // Index 0 is the project the constructor made current, and index 1 is the other one.
    const Project& project(int index) const { return appState->projects()[index]; }

    // Makes a page in project 0 with the given title and raw content bytes and stores it. The
    // returned copy does not track later changes, so tests read the status through storedPage.
    Page addPage(const QString& title, const QByteArray& content)
    {
        Page page = appState->makePage(project(0).id);
        page.title = title;
        page.content = content;
        appState->addPage(page, project(0).id);
        return page;
    }

    // Dereferences without a check, so the page must exist in project 0.
    const Page& storedPage(const QUuid& id) const
    {
        return *appState->page(project(0).id, id);
    }

    // Starts the current project's shell (the workspace is never shown here, so none runs).
    TerminalWrapper* startShell() const
    {
        // Each project has its own pane, found by project id. The wrapper is returned so a test
        // can type into the terminal and ask whether the shell holds the foreground.
        TerminalView* pane = workspace->terminalPanel()->pane(project(0).id);
        pane->startShell();
        return pane->terminalWrapper();
    }

    // Declared before appState and workspace, so these members are destroyed after the objects
    // that point to them.
    TestPreferences preferences;
    FakeClock clock;
    CountingUsageTracker usage;
    ShowingProjectsList showing;
    std::unique_ptr<AppState> appState;
    std::unique_ptr<MainContentView> workspace;
};

class SendPageContextTest : public QObject {
    Q_OBJECT
private slots:
    // Sets the environment for every shell a test starts: HOME in the temporary directory, SHELL
    // pointing to the fake shell, and a log file for it.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        qputenv("HOME", m_dir.path().toLocal8Bit());
        qputenv("SHELL", TAVIX_FAKE_SHELL);
        qputenv("FAKE_SHELL_LOG", (m_dir.path() + "/shells.log").toLocal8Bit());
        // A runtime directory with owner-only permissions, as XDG_RUNTIME_DIR expects. The picture
        // files are written under it, and picturesThatCouldNotBeWrittenAreToldOf blocks a folder
        // inside it.
        QDir(m_dir.path()).mkdir("run");
        QFile::setPermissions(m_dir.path() + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", (m_dir.path() + "/run").toLocal8Bit());
    }

    // The open page's badge follows the workspace's clock, the one that stamped the sending, for
    // as long as the page stays open.
    void sharedBadgeCountsOnWhileThePageStaysOpen()
    {
        SendFixture f;
        const Page page = f.addPage(QStringLiteral("Notes"), QByteArray("Some text"));
        // Set before sending, so the page is stamped 4242. Adding 180 later gives "3m". Adding
        // another 3600 gives 3780 s, which is 63 minutes and is shown as "1h".
        f.clock.time = 4242;
        // The page is selected first, so an editor for it exists when the workspace is shown.
        f.workspace->onSelectPage(page.id);
        f.workspace->show();
        auto* editor = f.workspace->findChild<PageEditorPanel*>();
        QVERIFY(editor);
        f.workspace->sendPageContext(page);
        // The badge text updates on its own timer rather than at the send, so it is polled for up
        // to ten seconds.
        QTRY_COMPARE_WITH_TIMEOUT(editor->statusBadge()->text(), QStringLiteral("Context shared less than 1 min ago"), 10000);
        f.clock.time += 180;
        QTRY_COMPARE_WITH_TIMEOUT(editor->statusBadge()->text(), QStringLiteral("Context shared 3m ago"), 10000);
        f.clock.time += 3600;
        QTRY_COMPARE_WITH_TIMEOUT(editor->statusBadge()->text(), QStringLiteral("Context shared 1h ago"), 10000);
        // The same editor object is still there, so neither the send nor the clock changes rebuilt
        // it.
        QCOMPARE(f.workspace->findChild<PageEditorPanel*>(), editor);
    }

    // Every row starts with a raw byte string or an archive and gives the exact text typed plus
    // the sizes of the pictures listed after it, in order.
    void composedText_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("expectedText");
        QTest::addColumn<QList<QSize>>("expectedPictures");
        const QList<QSize> none;
        // Runs of whitespace collapse to single spaces: two spaces and a tab both become one
        // space. The title becomes a "# " heading followed by a blank line.
        QTest::newRow("title and text") << "Title" << QByteArray("Some  text\twith tab") << "# Title\n\nSome text with tab" << none;
        // An empty title adds no heading at all.
        QTest::newRow("empty title") << "" << QByteArray("Some text") << "Some text" << none;
        // A title with no body still ends in the blank line after the heading.
        QTest::newRow("title without text") << "Title" << QByteArray() << "# Title\n\n" << none;
        // A title made only of spaces still counts and is kept as it stands after "# ".
        QTest::newRow("title of spaces counts") << "  " << QByteArray("x") << "#   \n\nx" << none;
        QTest::newRow("emoji title kept verbatim") << "Plan 👩‍💻" << QByteArray("x") << "# Plan 👩‍💻\n\nx" << none;
        // A bullet tab becomes "- ", an empty box tab becomes "[ ] " and a ticked box tab becomes
        // "[x] ". The trailing line feed and the attachment character do not appear in the text.
        QTest::newRow("lists and a picture") << "Title" << archive("•\titem\n☐\ttask\n☑\tdone\n", { QSize(7, 3) })
                                            << "# Title\n\n- item\n[ ] task\n[x] done" << QList<QSize> { QSize(7, 3) };
        // With no text, the sent string starts with the images heading, so the index found is 0
        // and sent.left(0) is the empty expected text.
        QTest::newRow("two pictures only") << "" << archive("", { QSize(7, 3), QSize(40, 20) }) << ""
                                          << QList<QSize> { QSize(7, 3), QSize(40, 20) };
        // Nothing at all is typed as an empty string, so only the return is recorded in the end.
        QTest::newRow("completely empty") << "" << QByteArray() << "" << none;
    }

    void composedText()
    {
        QFETCH(QString, title);
        QFETCH(QByteArray, content);
        QFETCH(QString, expectedText);
        QFETCH(QList<QSize>, expectedPictures);
        SendFixture f;
        const Page page = f.addPage(title, content);
        // Subscribed before the send, so the first recorded value is the send's own text.
        ChannelRecorder channel(f.project(0).terminalState);
        f.clock.time = 4242;

        f.workspace->sendPageContext(page);

        QVERIFY(!channel.values.isEmpty());
        // The whole composed page arrives as one assignment, not in pieces.
        const QString sent = channel.values.first();
        // Shared at once, before the return is typed.
        QVERIFY(!channel.sawReturn());
        // The status, the stamp and the usage are all in place while the return is still pending.
        QCOMPARE(f.storedPage(page.id).status, PageStatus::shared);
        QCOMPARE(f.storedPage(page.id).sharedAt, std::optional<Timestamp>(4242));
        QCOMPARE(f.usage.count, 1);

        // The images section starts after a blank line that separates it from the text.
        const QString imagesHeading = QStringLiteral("\n\n## Images\n");
        if (expectedPictures.isEmpty()) {
            QCOMPARE(sent, expectedText);
        } else {
            const qsizetype at = sent.indexOf(imagesHeading);
            QCOMPARE(sent.left(at), expectedText);
            // Each line after the heading is "- " plus a file path. Because every line ends in a
            // line feed, the split leaves a final empty element.
            QStringList lines = sent.mid(at + imagesHeading.size()).split('\n');
            QCOMPARE(lines.takeLast(), QString()); // every line ends in a line feed
            QCOMPARE(lines.size(), expectedPictures.size());
            for (int i = 0; i < lines.size(); ++i) {
                // mid(2) drops the "- ", which leaves an absolute path that must end in .png.
                QVERIFY2(lines[i].startsWith("- /") && lines[i].endsWith(".png"), qPrintable(lines[i]));
                // The file on disk must decode to the size of the picture at the same position in
                // the page.
                QCOMPARE(QImage(lines[i].mid(2), "PNG").size(), expectedPictures[i]);
            }
        }
        // The return comes later than the text, so it is waited for.
        QTRY_VERIFY(channel.sawReturn());
        // Nothing else was typed: the text, then the return (the channel empties itself between).
        channel.values.removeAll(QString());
        // After the empties are removed, the list holds the text and "\r", or only "\r" when the
        // text was empty as in "completely empty". "two pictures only" still sends its images
        // section.
        QCOMPARE(channel.values.size(), sent.isEmpty() ? 1 : 2);
        QCOMPARE(channel.values.back(), QStringLiteral("\r"));
    }

    // A plain file sits where the pictures' folder should be, so the folder cannot be made. The
    // text is still sent without an images section, and a single notice names the folder.
    void picturesThatCouldNotBeWrittenAreToldOf()
    {
        SendFixture f;
        const Page page = f.addPage("Title", archive("text", { QSize(7, 3) }));
        QSignalSpy notices(f.appState.get(), &AppState::noticePosted);
        const QString folder = m_dir.path() + "/run/tavix-images";
        // Whatever earlier tests left there is cleared first, so the plain file can take the
        // folder's name.
        QDir(folder).removeRecursively();
        QFile blocker(folder); // a file where the pictures' folder goes
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        ChannelRecorder channel(f.project(0).terminalState);

        f.workspace->sendPageContext(page);
        // The blocking file is removed at once, so later sends can create the folder again.
        QFile::remove(folder);
        QCOMPARE(channel.values.first(), QStringLiteral("# Title\n\ntext"));
        QCOMPARE(notices.size(), 1);
        // The second argument of noticePosted is the message text, and it must mention the folder
        // that failed.
        QVERIFY2(notices[0][1].toString().contains(folder), qPrintable(notices[0][1].toString()));

        // A page without pictures writes no files, so the notice count stays at one.
        f.workspace->sendPageContext(f.addPage("Plain", "no pictures"));
        QCOMPARE(notices.size(), 1);
    }

    // Once the shell has ended, the send types nothing, leaves the page not shared, counts no
    // usage and posts one notice that says "not sent".
    void aPageForAnEndedShellIsNotMarkedSent()
    {
        SendFixture f;
        const Page page = f.addPage("Title", "text");
        QSignalSpy notices(f.appState.get(), &AppState::noticePosted);
        ChannelRecorder channel(f.project(0).terminalState);
        f.project(0).terminalState->setShellEnded(true);

        f.workspace->sendPageContext(page);
        // Gives any delayed return time to show up before the checks that nothing was typed.
        QTest::qWait(100);
        QCOMPARE(channel.values, QStringList());
        QCOMPARE(f.storedPage(page.id).status, PageStatus::notShared);
        QCOMPARE(f.usage.count, 0);
        QCOMPARE(notices.size(), 1);
        QVERIFY(notices[0][1].toString().contains(QStringLiteral("not sent")));
    }

    // Without a current project, no terminal gets anything and the page stays not shared.
    void noCurrentProjectChangesNothing()
    {
        SendFixture f;
        const Page page = f.addPage("Title", "text");
        ChannelRecorder a(f.project(0).terminalState);
        ChannelRecorder b(f.project(1).terminalState);
        f.appState->setCurrentProject(std::nullopt);

        f.workspace->sendPageContext(page);
        QTest::qWait(100);
        QCOMPARE(a.values, QStringList());
        QCOMPARE(b.values, QStringList());
        QCOMPARE(f.usage.count, 0);
        QCOMPARE(f.storedPage(page.id).status, PageStatus::notShared);
    }

    // Switching the current project right after the send does not redirect the delayed return. It
    // still goes to A, and B gets nothing but empty resets.
    void returnFollowsTheTerminalThatGotTheText()
    {
        SendFixture f;
        const Page page = f.addPage("Title", "text");
        ChannelRecorder a(f.project(0).terminalState);
        ChannelRecorder b(f.project(1).terminalState);

        f.workspace->sendPageContext(page);
        f.appState->setCurrentProject(f.project(1));
        QTRY_VERIFY(a.sawReturn());
        QTest::qWait(100);
        QVERIFY(!b.values.contains(QStringLiteral("\r")));
        // Empty strings are removed so that only typed values are compared.
        b.values.removeAll(QString());
        QCOMPARE(b.values, QStringList());
    }

    // With only the shell in the terminal, each line of the page would run as a command: the user
    // is asked first. With a program in front of the shell, the page goes at once.
    void sendsAtOnceOnlyWhenAProgramRunsInFrontOfTheShell_data()
    {
        QTest::addColumn<QString>("shell");
        QTest::addColumn<QString>("typedFirst");
        QTest::addColumn<bool>("asks");
        // "cat\r" starts cat, which then holds the terminal, so the page goes without a question.
        QTest::newRow("bash at its prompt") << "/bin/bash" << "" << true;
        QTest::newRow("bash running cat") << "/bin/bash" << "cat\r" << false;
        QTest::newRow("the recording stand-in shell") << TAVIX_FAKE_SHELL << "" << true;
    }

    // SHELL is set for this row before the fixture starts the shell and is put back right after,
    // so later fixtures start the fake shell again.
    void sendsAtOnceOnlyWhenAProgramRunsInFrontOfTheShell()
    {
        QFETCH(QString, shell);
        QFETCH(QString, typedFirst);
        QFETCH(bool, asks);
        qputenv("SHELL", shell.toLocal8Bit());
        SendFixture f;
        TerminalWrapper* terminal = f.startShell();
        qputenv("SHELL", TAVIX_FAKE_SHELL);
        if (!typedFirst.isEmpty()) {
            terminal->terminalView()->send(typedFirst);
            // Waits up to 20 s for cat to take the foreground from bash.
            QTRY_VERIFY_WITH_TIMEOUT(!terminal->isShellInForeground(), 20000);
        }
        // The content is a command line, which is exactly what must not reach a shell prompt
        // unasked.
        const Page page = f.addPage("Title", "rm -rf build");
        ChannelRecorder channel(f.project(0).terminalState);

        f.workspace->sendPageContext(page);
        // bareShellConfirmation is non-null exactly when the question was asked.
        QCOMPARE(bool(f.workspace->bareShellConfirmation()), asks);
        // While the question is open, nothing is typed, the status is unchanged and no usage is
        // counted.
        QCOMPARE(channel.values, asks ? QStringList() : QStringList { QStringLiteral("# Title\n\nrm -rf build") });
        QCOMPARE(f.storedPage(page.id).status, asks ? PageStatus::notShared : PageStatus::shared);
        QCOMPARE(f.usage.count, asks ? 0 : 1);
    }

    void bareShellAlertSendsOnlyOnSendAnyway_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("sends");
        // "" stands for pressing Escape and "\r" for pressing Return. Only the "Send Anyway"
        // button sends.
        QTest::newRow("Send Anyway") << "Send Anyway" << true;
        QTest::newRow("Cancel") << "Cancel" << false;
        QTest::newRow("Escape") << "" << false;
        // Cancel is the default button, so Return answers Cancel.
        QTest::newRow("Return presses Cancel") << "\r" << false;
    }

    void bareShellAlertSendsOnlyOnSendAnyway()
    {
        QFETCH(QString, answer);
        QFETCH(bool, sends);
        SendFixture f;
        // The fake shell sits at its prompt, so every send here asks first.
        f.startShell();
        const Page page = f.addPage("Title", "touch x");
        ChannelRecorder channel(f.project(0).terminalState);

        f.workspace->sendPageContext(page);
        WorkspaceAlert* alert = f.workspace->bareShellConfirmation();
        QVERIFY(alert);
        QCOMPARE(alert->title(), QStringLiteral("Nothing is running in the terminal"));
        QCOMPARE(alert->message(), QStringLiteral("The shell would run each line of the page as a command."));
        QCOMPARE(alert->buttonTexts(), (QStringList { "Send Anyway", "Cancel" }));
        QVERIFY(alert->button("Cancel")->isDefault());
        // A second press while the question is open asks nothing more.
        f.workspace->sendPageContext(page);
        // The open alert is the same object as before; no second alert is made.
        QCOMPARE(f.workspace->bareShellConfirmation(), alert);
        QCOMPARE(channel.values, QStringList());

        // An empty answer becomes an Escape key press, "\r" becomes a Return key press, and any
        // other text clicks the button with that label.
        if (answer.isEmpty())
            QTest::keyClick(alert, Qt::Key_Escape);
        else if (answer == "\r")
            QTest::keyClick(alert, Qt::Key_Return);
        else
            alert->button(answer)->click();
        // Every answer closes the question.
        QVERIFY(!f.workspace->bareShellConfirmation());
        QCOMPARE(f.storedPage(page.id).status, sends ? PageStatus::shared : PageStatus::notShared);
        QCOMPARE(f.usage.count, sends ? 1 : 0);
        if (sends) {
            // After "Send Anyway", the send goes on as a normal one: the text first, then the
            // return.
            QCOMPARE(channel.values.first(), QStringLiteral("# Title\n\ntouch x"));
            QTRY_VERIFY(channel.sawReturn());
        } else {
            QCOMPARE(channel.values, QStringList());
        }
    }

private:
    // Temporary directory used as HOME, log location and runtime directory. It lives as long as
    // the test object.
    QTemporaryDir m_dir;
};

QTEST_MAIN(SendPageContextTest)
#include "test_send_page_context.moc"
