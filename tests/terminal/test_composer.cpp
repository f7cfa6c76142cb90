/*
 * Drives a TerminalMessageEditor through its text view, its buttons and a fake dictation engine,
 * and checks what reaches the terminal. The Composer fixture builds preferences in a temporary
 * directory, an AppState with a counting usage tracker and a terminal. It records every non-empty
 * string the terminal is asked to send and every call of onClear. A sent message shows up in that
 * record as the trimmed text at once and as a separate "\r" later, so checks on the return poll
 * with QTRY or wait first. Several tests put data on the system clipboard and paste it, so they
 * replace whatever the clipboard held.
 */
#include "../platform/test_dictation_fake.h"

#include "app/AppState.h"
#include "platform/Preferences.h"
#include "platform/dictation/DictatedText.h"
#include "platform/dictation/DictationController.h"
#include "terminal/TerminalState.h"
#include "terminal/composer/ComposerButtons.h"
#include "terminal/composer/MessageInputField.h"
#include "terminal/composer/MessageTextView.h"
#include "terminal/composer/TerminalMessageEditor.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTest>

#include <memory>

namespace {

// Counts trackUsage calls, so a test can check that a sent message is tracked exactly once and a
// refused one not at all.
class CountingTracker final : public UsageTracker {
public:
    void trackUsage() override { ++count; }
    int count = 0;
};

// One composer on its own terminal, with everything typed into the terminal recorded.
class Composer {
public:
    // Members are built in declaration order, so directory and tracker already exist when
    // preferences and services() read them; a null engine makes the editor use this fixture's own
    // FakeDictation.
    explicit Composer(bool withOnClear = true, Dictation* engine = nullptr)
        : preferences(directory.filePath(QStringLiteral("Tavix.conf")))
        , appState(preferences, services())
        , terminal(std::make_shared<TerminalState>(QStringLiteral("/tmp")))
    {
        // Left empty when withOnClear is false, which lets the "/clear without onClear" row check
        // that /clear is still sent.
        std::function<void()> onClear;
        if (withOnClear)
            onClear = [this] { ++clears; };
        editor = std::make_unique<TerminalMessageEditor>(appState, terminal, onClear, nullptr,
                                                         engine ? engine : &dictation);
        // Empty strings are dropped, so typed holds only the message text and the separate "\r",
        // in the order they were sent.
        terminal->subscribeTextToSend(&receiver, [this](const QString& value) {
            if (!value.isEmpty())
                typed.append(value);
        });
    }

    MessageTextView* textView() const { return editor->inputField()->textView(); }
    // What the user has written, as if typed: the field's binding hears it.
    void write(const QString& text) const
    {
        textView()->setPlainText(text);
        // Putting the caret at the end makes later key clicks land after the written text, as if
        // the user had just typed it.
        textView()->moveCursor(QTextCursor::End);
    }

    // Holds the preferences file and serves as the home directory for AppState; it is removed when
    // the fixture is destroyed.
    QTemporaryDir directory;
    Preferences preferences;
    CountingTracker tracker;
    AppState appState;
    std::shared_ptr<TerminalState> terminal;
    FakeDictation dictation;
    std::unique_ptr<TerminalMessageEditor> editor;
    QObject receiver;
    // Every non-empty string sent to the terminal, in order; a normal send adds the message and
    // then "\r".
    QStringList typed;
    // Times onClear ran; stays 0 when the fixture was built without onClear.
    int clears = 0;

private:
    // Called from the constructor's initializer list, so it may only touch members declared before
    // appState: directory and tracker.
    AppStateServices services()
    {
        AppStateServices s;
        s.homeDirectory = directory.path();
        s.usageTracker = &tracker;
        return s;
    }
};

// Concatenates unit count times; for example repeated("ab", 3) gives "ababab", and a count of 0 or
// less gives an empty string.
QString repeated(const QString& unit, int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += unit;
    return text;
}

} // namespace

class TestComposer : public QObject {
    Q_OBJECT

private slots:
    void sendTable_data();
    void sendTable();
    void keyTable_data();
    void keyTable();
    void returnDelayFollowsLength_data();
    void returnDelayFollowsLength();
    void heightFollowsTheText();
    void pastedStyledTextArrivesPlain();
    void microphoneButtonFaces();
    void dictatedTextReachesTheMessage();
    void microphoneIsInertWithoutDevice();
    void textIsSentAsItStands_data();
    void textIsSentAsItStands();
    void lineBreaksSurviveEditingAroundThem();
    void aMessageForAnEndedShellIsKept();
    void onlyTheComposerHoldingTheEngineDictates();
    void longLinesStayWhole_data();
    void longLinesStayWhole();
    void editingWhereALongLineIsCut_data();
    void editingWhereALongLineIsCut();
};

// A null "sent" means the send button must be disabled and nothing reach the terminal; "clears" is
// how often onClear must run.
void TestComposer::sendTable_data()
{
    QTest::addColumn<QString>("written");
    QTest::addColumn<bool>("withOnClear");
    QTest::addColumn<bool>("viaButton");
    QTest::addColumn<QString>("sent"); // null: nothing is sent
    QTest::addColumn<int>("clears");

    QTest::newRow("spaces around a word") << "  hello  " << true << false << "hello" << 0;
    QTest::newRow("spaces around, by the button") << "  hello  " << true << true << "hello" << 0;
    // Trimming leaves nothing, so this counts as an empty message even though the field is not
    // empty.
    QTest::newRow("white space only") << " \n\t  \n " << true << false << QString() << 0;
    QTest::newRow("white space only, by the button") << "   " << true << true << QString() << 0;
    // Trimmed, "  /clear \n" becomes exactly "/clear", so onClear runs once and the trimmed text
    // is still sent.
    QTest::newRow("/clear calls onClear and is sent") << "  /clear \n" << true << false << "/clear" << 1;
    QTest::newRow("/clear by the button") << "/clear" << true << true << "/clear" << 1;
    // The match on /clear is case-sensitive and whole: "/Clear" and "/clear all" are only sent,
    // with no clear.
    QTest::newRow("/Clear is only sent") << "/Clear" << true << false << "/Clear" << 0;
    QTest::newRow("/clear with a further word") << "/clear all" << true << false << "/clear all" << 0;
    QTest::newRow("/clear without onClear") << "/clear" << false << false << "/clear" << 0;
    QTest::newRow("inner newlines are kept") << " first\nsecond\n" << true << false << "first\nsecond" << 0;
}

// Writes the text, checks the button's enabled state and opacity (0.5 when there is nothing to
// send, 1.0 otherwise), sends by key or button, then checks the terminal, the field and the
// tracker.
void TestComposer::sendTable()
{
    QFETCH(QString, written);
    QFETCH(bool, withOnClear);
    QFETCH(bool, viaButton);
    QFETCH(QString, sent);
    QFETCH(int, clears);

    Composer composer(withOnClear);
    composer.write(written);
    // The message text keeps the surrounding white space; trimming happens only on sending.
    QCOMPARE(composer.editor->messageText(), written);
    QCOMPARE(composer.editor->sendButton()->isEnabled(), !sent.isNull());
    QCOMPARE(composer.editor->sendButton()->drawnOpacity(), sent.isNull() ? 0.5 : 1.0);

    if (viaButton)
        QTest::mouseClick(composer.editor->sendButton(), Qt::LeftButton);
    else
        QTest::keyClick(composer.textView(), Qt::Key_Return);

    if (sent.isNull()) {
        // The wait gives any delayed send time to arrive, so an empty record here means nothing
        // was queued either.
        QTest::qWait(100);
        QVERIFY(composer.typed.isEmpty());
        QCOMPARE(composer.editor->messageText(), written);
        QCOMPARE(composer.textView()->toPlainText(), written);
        QCOMPARE(composer.tracker.count, 0);
        return;
    }
    // Typed at once, the field emptied at once, the return a moment later.
    QCOMPARE(composer.typed, QStringList{sent});
    QCOMPARE(composer.editor->messageText(), QString());
    QCOMPARE(composer.textView()->toPlainText(), QString());
    QVERIFY(!composer.editor->sendButton()->isEnabled());
    QCOMPARE(composer.clears, clears);
    QCOMPARE(composer.tracker.count, 1);
    // Polls until the delayed "\r" arrives after the message.
    QTRY_COMPARE(composer.typed, (QStringList{sent, QStringLiteral("\r")}));
}

// Return with no modifier, or with Ctrl, Alt or Meta, sends; Shift, with or without Ctrl, and the
// keypad Enter insert a line break instead, leaving "hi\n" in the field.
void TestComposer::keyTable_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("sends");
    QTest::addColumn<QString>("fieldAfter");

    QTest::newRow("Return") << int(Qt::Key_Return) << Qt::KeyboardModifiers() << true << "";
    QTest::newRow("Ctrl+Return") << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::ControlModifier) << true << "";
    QTest::newRow("Alt+Return") << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::AltModifier) << true << "";
    QTest::newRow("Meta+Return") << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::MetaModifier) << true << "";
    QTest::newRow("Shift+Return") << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::ShiftModifier) << false << "hi\n";
    QTest::newRow("Ctrl+Shift+Return")
        << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier) << false << "hi\n";
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier) << false << "hi\n";
}

// Presses one key on the text "hi" and checks whether it was sent or turned into a line break.
void TestComposer::keyTable()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, sends);
    QFETCH(QString, fieldAfter);

    Composer composer;
    composer.write(QStringLiteral("hi"));
    QTest::keyClick(composer.textView(), Qt::Key(key), modifiers);

    QCOMPARE(composer.typed, sends ? QStringList{QStringLiteral("hi")} : QStringList());
    QCOMPARE(composer.textView()->toPlainText(), fieldAfter);
    QCOMPARE(composer.editor->messageText(), fieldAfter);
    // A line break is a plain newline in the message, sent as it is.
    if (!sends) {
        // The follow-up Return sends both lines as one string, "hi\nthere", rather than one send
        // per line.
        QTest::keyClicks(composer.textView(), QStringLiteral("there"));
        QTest::keyClick(composer.textView(), Qt::Key_Return);
        QCOMPARE(composer.typed, QStringList{QStringLiteral("hi\nthere")});
    }
}

// The return delay switches from short to long between 500 and 501 characters of trimmed text.
void TestComposer::returnDelayFollowsLength_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("longDelay");

    QTest::newRow("500 letters") << repeated(QStringLiteral("a"), 500) << false;
    QTest::newRow("501 letters") << repeated(QStringLiteral("a"), 501) << true;
    // Several code points each, still one character each.
    QTest::newRow("500 emoji with skin tones") << repeated(QStringLiteral("👍🏽"), 500) << false;
    QTest::newRow("501 emoji with skin tones") << repeated(QStringLiteral("👍🏽"), 501) << true;
    // The two spaces and two newlines are trimmed before counting, leaving exactly 500 characters
    // and the short delay.
    QTest::newRow("500 letters and spaces around") << "  " + repeated(QStringLiteral("b"), 500) + "\n\n" << false;
}

// The composer's send is compared with a reference terminal that takes the long delay and is
// scheduled just after: a long delay must take at least 290 ms, while a short return must arrive
// before the reference's return.
void TestComposer::returnDelayFollowsLength()
{
    QFETCH(QString, text);
    QFETCH(bool, longDelay);

    Composer composer;
    // A reference on another terminal that certainly takes the long delay, sent just after.
    auto reference = std::make_shared<TerminalState>(QStringLiteral("/tmp"));
    QElapsedTimer referenceReturned;
    QObject context;
    reference->subscribeTextToSend(&context, [&](const QString& value) {
        // Only the reference's "\r" starts the timer, so an invalid timer means its return has not
        // arrived yet.
        if (value == QLatin1String("\r"))
            referenceReturned.start();
    });

    composer.write(text);
    QElapsedTimer clock;
    clock.start();
    QTest::keyClick(composer.textView(), Qt::Key_Return);
    reference->sendWithDelayedReturn(repeated(QStringLiteral("r"), 501));
    // The message itself is typed at once, before any return, and in trimmed form.
    QCOMPARE(composer.typed, QStringList{text.trimmed()});

    // Waits for the composer's "\r"; the elapsed time is taken from just before the key press.
    QTRY_COMPARE(composer.typed.size(), 2);
    const qint64 elapsed = clock.elapsed();
    QCOMPARE(composer.typed.last(), QStringLiteral("\r"));
    if (longDelay) {
        QVERIFY2(elapsed >= 290, qPrintable(QString::number(elapsed)));
    } else {
        // The short return comes before the long one that was scheduled after it.
        QVERIFY(!referenceReturned.isValid());
    }
}

// textFieldHeight is the height the field aims for and changes at once, while the widget's real
// height can follow later, hence QTRY on the widget.
void TestComposer::heightFollowsTheText()
{
    Composer composer;
    composer.editor->resize(600, 300);
    composer.editor->show();
    // The editor must be shown and exposed for layout and text wrapping to give real heights.
    QVERIFY(QTest::qWaitForWindowExposed(composer.editor.get()));

    const int oneLine = composer.editor->textFieldHeight();
    // One line must lie between kMinimumHeight and 60 pixels.
    QVERIFY2(oneLine >= MessageInputField::kMinimumHeight && oneLine < 60, qPrintable(QString::number(oneLine)));
    QCOMPARE(composer.editor->inputField()->height(), oneLine);

    composer.write(QStringLiteral("one\ntwo\nthree"));
    const int threeLines = composer.editor->textFieldHeight();
    QVERIFY(threeLines > oneLine);
    QVERIFY(threeLines < MessageInputField::kMaximumHeight);
    QTRY_COMPARE(composer.editor->inputField()->height(), threeLines);

    // A long line wraps at the field's width and so grows it as well.
    composer.write(repeated(QStringLiteral("word "), 60));
    // Sixty "word " units are 300 characters, too wide for a 600-pixel editor on one line.
    QVERIFY(composer.editor->textFieldHeight() > oneLine);

    // Many lines stop at the maximum; the view scrolls beyond it.
    composer.write(repeated(QStringLiteral("line\n"), 40) + QStringLiteral("end"));
    // Forty-one lines would need more than the maximum, so the target height is clamped to
    // kMaximumHeight.
    QCOMPARE(composer.editor->textFieldHeight(), MessageInputField::kMaximumHeight);
    QTRY_VERIFY(composer.textView()->verticalScrollBar()->maximum() > 0);
    // The scroller that then shows is the slim one, not the platform's.
    QTRY_VERIFY(composer.textView()->verticalScrollBar()->isVisible());
    QCOMPARE(composer.textView()->verticalScrollBar()->width(), 6);

    // Sending empties the field, which shrinks back to one line.
    QTest::keyClick(composer.textView(), Qt::Key_Return);
    QCOMPARE(composer.editor->messageText(), QString());
    // The target drops back to one line at once; the widget follows on the next check.
    QCOMPARE(composer.editor->textFieldHeight(), oneLine);
    QTRY_COMPARE(composer.editor->inputField()->height(), oneLine);
}

// The clipboard offers both bold, red, 40-pixel HTML and plain text; the paste must keep only the
// plain text and leave the field one line high.
void TestComposer::pastedStyledTextArrivesPlain()
{
    Composer composer;
    composer.editor->resize(600, 300);
    composer.editor->show();
    QVERIFY(QTest::qWaitForWindowExposed(composer.editor.get()));
    const int oneLine = composer.editor->textFieldHeight();

    // QClipboard::setMimeData takes ownership of this object, so it is not deleted here.
    auto* mime = new QMimeData;
    mime->setHtml(QStringLiteral("<b style=\"color:#ff0000; font-size:40px\">Bold</b> <i>text</i>"));
    mime->setText(QStringLiteral("Bold text"));
    QGuiApplication::clipboard()->setMimeData(mime);
    composer.textView()->setFocus();
    composer.textView()->paste();

    QCOMPARE(composer.editor->messageText(), QStringLiteral("Bold text"));
    QTextCursor cursor(composer.textView()->document());
    // Position 2 lies inside "Bold", where the bold, red style would apply if it had been kept.
    cursor.setPosition(2);
    const QTextCharFormat format = cursor.charFormat();
    QVERIFY(format.fontWeight() != QFont::Bold);
    QVERIFY(format.foreground().color() != QColor(Qt::red));
    QVERIFY(!composer.textView()->document()->toHtml().contains(QLatin1String("font-size:40px")));
    // Unchanged height shows the 40-pixel font size did not enlarge the line.
    QCOMPARE(composer.editor->textFieldHeight(), oneLine);
}

// Checks the microphone button's symbol and tooltip in each state, that starting targets this
// composer's text view, and that a click monitor exists only while dictating.
void TestComposer::microphoneButtonFaces()
{
    Composer composer;
    MicrophoneButton* button = composer.editor->microphoneButton();
    QCOMPARE(button->symbolName(), QStringLiteral("mic.fill"));
    QCOMPARE(button->toolTip(), QStringLiteral("Start dictation"));
    QCOMPARE(composer.editor->sendButton()->toolTip(), QStringLiteral("Send message (Enter)"));

    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(composer.editor->isDictating());
    QCOMPARE(composer.dictation.starts, 1);
    QCOMPARE(composer.dictation.startedIn, composer.textView());
    QCOMPARE(button->symbolName(), QStringLiteral("stop.fill"));
    QCOMPARE(button->toolTip(), QStringLiteral("Stop dictation"));
    QVERIFY(composer.editor->dictationController()->hasClickMonitor());

    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(!composer.editor->isDictating());
    QCOMPARE(composer.dictation.stops, 1);
    QCOMPARE(button->symbolName(), QStringLiteral("mic.fill"));
    QCOMPARE(button->toolTip(), QStringLiteral("Start dictation"));
    QVERIFY(!composer.editor->dictationController()->hasClickMonitor());

    // Denied: every press only opens the settings.
    composer.dictation.status = Dictation::Authorization::Denied;
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(composer.dictation.settingsOpened, 2);
    QVERIFY(!composer.editor->isDictating());
    QCOMPARE(composer.dictation.starts, 1);
}

// Text delivered by dictation goes through the same path as typing: it enables the send button and
// Return sends it.
void TestComposer::dictatedTextReachesTheMessage()
{
    Composer composer;
    QTest::mouseClick(composer.editor->microphoneButton(), Qt::LeftButton);
    QVERIFY(typeDictatedText(composer.textView(), QStringLiteral("open the project")));
    QCOMPARE(composer.editor->messageText(), QStringLiteral("open the project"));
    QVERIFY(composer.editor->sendButton()->isEnabled());
    QTest::keyClick(composer.textView(), Qt::Key_Return);
    QCOMPARE(composer.typed, QStringList{QStringLiteral("open the project")});
}

// Runs only where the real engine reports an authorization of Other; elsewhere it is skipped.
void TestComposer::microphoneIsInertWithoutDevice()
{
    Dictation& engine = Dictation::applicationDictation();
    if (engine.authorizationStatus() != Dictation::Authorization::Other)
        QSKIP("this machine has a microphone and the speech model");
    Composer composer(true, &engine);
    QTest::mouseClick(composer.editor->microphoneButton(), Qt::LeftButton);
    // The short wait lets any queued start or failure be handled before the state is checked.
    QTest::qWait(20);
    QVERIFY(!composer.editor->isDictating());
    QCOMPARE(composer.editor->microphoneButton()->symbolName(), QStringLiteral("mic.fill"));
    QVERIFY(!composer.editor->dictationController()->hasClickMonitor());
}

// Each kind of line break and the no-break space must pass through paste and send unchanged; the
// last row mixes them all.
void TestComposer::textIsSentAsItStands_data()
{
    QTest::addColumn<QString>("pasted");

    QTest::newRow("no-break space") << QStringLiteral("a\u00a0b");
    QTest::newRow("carriage return") << QStringLiteral("one\rtwo");
    QTest::newRow("CR LF") << QStringLiteral("one\r\ntwo");
    QTest::newRow("line feed") << QStringLiteral("one\ntwo");
    QTest::newRow("line separator") << QStringLiteral("one\u2028two");
    QTest::newRow("paragraph separator") << QStringLiteral("one\u2029two");
    QTest::newRow("all of them") << QStringLiteral("a\rb\u2029c\r\n\r\nd\u2028e\u00a0f\ng");
}

// None of the rows has white space at its ends, so trimming on send leaves each one whole and the
// terminal gets the pasted string exactly.
void TestComposer::textIsSentAsItStands()
{
    QFETCH(QString, pasted);
    Composer composer;
    auto* mime = new QMimeData;
    mime->setText(pasted);
    QGuiApplication::clipboard()->setMimeData(mime);
    composer.textView()->paste();
    QCOMPARE(composer.editor->messageText(), pasted);

    QTest::keyClick(composer.textView(), Qt::Key_Return);
    QCOMPARE(composer.typed, QStringList{pasted});
}

// While the shell has ended, a send types nothing, keeps the text, runs no clear, tracks no usage
// and posts one notice; once a shell runs again the kept text can be sent.
void TestComposer::aMessageForAnEndedShellIsKept()
{
    Composer composer;
    QSignalSpy notices(&composer.appState, &AppState::noticePosted);
    composer.terminal->setShellEnded(true);
    composer.write(QStringLiteral("/clear"));
    QTest::keyClick(composer.textView(), Qt::Key_Return);
    // Waits long enough for any delayed return to have appeared.
    QTest::qWait(100);
    QCOMPARE(composer.typed, QStringList());
    QCOMPARE(composer.editor->messageText(), QStringLiteral("/clear"));
    QCOMPARE(composer.clears, 0);
    QCOMPARE(composer.tracker.count, 0);
    QCOMPARE(notices.size(), 1);
    // The notice's first signal argument carries the message shown to the user.
    QCOMPARE(notices[0][0].toString(), QStringLiteral("The terminal's shell has ended"));

    composer.terminal->setShellEnded(false); // a new shell after a clear
    // The button sends the kept "/clear" straight away and empties the field.
    QTest::mouseClick(composer.editor->sendButton(), Qt::LeftButton);
    QCOMPARE(composer.typed, QStringList{QStringLiteral("/clear")});
    QCOMPARE(composer.editor->messageText(), QString());
}

// Edits around pasted breaks must leave each break as it was pasted, while a new one typed with
// Shift+Return comes out as "\n".
void TestComposer::lineBreaksSurviveEditingAroundThem()
{
    Composer composer;
    MessageTextView* view = composer.textView();
    auto* mime = new QMimeData;
    mime->setText(QStringLiteral("one\rtwo\u2029three"));
    QGuiApplication::clipboard()->setMimeData(mime);
    view->paste();

    // A break typed inside a line, a character typed in front of everything, a typed no-break space.
    QTextCursor cursor = view->textCursor();
    cursor.setPosition(5); // "one|t|wo"
    view->setTextCursor(cursor);
    QTest::keyClick(view, Qt::Key_Return, Qt::ShiftModifier);
    view->moveCursor(QTextCursor::Start);
    QTest::keyClicks(view, QStringLiteral("x"));
    // The no-break space is delivered as a raw key event carrying the character as its text, as a
    // keyboard would send it.
    QKeyEvent nbsp(QEvent::KeyPress, Qt::Key_nobreakspace, Qt::NoModifier, QStringLiteral("\u00a0"));
    QApplication::sendEvent(view, &nbsp);
    // Traced: "x" at the front, then the no-break space after it, "\n" between "t" and "wo", and
    // the pasted "\r" and U+2029 kept.
    QCOMPARE(composer.editor->messageText(), QStringLiteral("x\u00a0one\rt\nwo\u2029three"));

    // Joining two lines takes the break away; the other breaks stay what they were.
    view->moveCursor(QTextCursor::End);
    // The caret goes to the start of the last line, "three", so Backspace removes the U+2029
    // before it.
    view->moveCursor(QTextCursor::StartOfBlock);
    QTest::keyClick(view, Qt::Key_Backspace);
    QCOMPARE(composer.editor->messageText(), QStringLiteral("x\u00a0one\rt\nwothree"));
}

// Two composers share one FakeDictation; starting in one takes the engine over, and only the
// composer that started it last can stop it.
void TestComposer::onlyTheComposerHoldingTheEngineDictates()
{
    FakeDictation engine;
    Composer first(true, &engine);
    Composer second(true, &engine);
    MicrophoneButton* firstButton = first.editor->microphoneButton();
    MicrophoneButton* secondButton = second.editor->microphoneButton();

    QTest::mouseClick(firstButton, Qt::LeftButton);
    QVERIFY(first.editor->isDictating());
    // The second composer takes the microphone: the first one's button says so at once.
    QTest::mouseClick(secondButton, Qt::LeftButton);
    QCOMPARE(engine.startedIn, second.textView());
    QVERIFY(second.editor->isDictating());
    QCOMPARE(secondButton->symbolName(), QStringLiteral("stop.fill"));
    // The first composer is no longer dictating although it never called stop; the takeover alone
    // ends it.
    QVERIFY(!first.editor->isDictating());
    QCOMPARE(firstButton->symbolName(), QStringLiteral("mic.fill"));
    QCOMPARE(firstButton->toolTip(), QStringLiteral("Start dictation"));

    // Whatever stops the first composer's dictation now leaves the second one's running.
    first.editor->dictationController()->stopDictation();
    // The first composer no longer holds the engine, so its stop leaves the engine alone and stops
    // stays at 0.
    QCOMPARE(engine.stops, 0);
    QVERIFY(second.editor->isDictating());

    // The first button starts dictation again (it takes the engine back), the second turns off.
    QTest::mouseClick(firstButton, Qt::LeftButton);
    QCOMPARE(engine.startedIn, first.textView());
    QVERIFY(first.editor->isDictating());
    QVERIFY(!second.editor->isDictating());
    QTest::mouseClick(firstButton, Qt::LeftButton);
    // Switching back to the first composer added no stop; only this explicit stop counts, giving
    // 1.
    QCOMPARE(engine.stops, 1);
    QVERIFY(!first.editor->isDictating() && !second.editor->isDictating());
}

QTEST_MAIN(TestComposer)


void TestComposer::longLinesStayWhole_data()
{
    // The first row is 29 characters repeated 36,000 times plus "end", 1,044,003 characters; the
    // second is 1,048,576 characters with no space; the third is 300,000 emoji, 600,000 UTF-16
    // units, so a cut could fall inside a surrogate pair.
    QTest::addColumn<QString>("pasted");
    const QString words = repeated(QStringLiteral("read the notes on the parser "), 36000) + QStringLiteral("end");
    QTest::newRow("1 MB of words in one line") << words;
    QTest::newRow("1 MB without a space") << repeated(QStringLiteral("x"), 1024 * 1024);
    QTest::newRow("surrogate pairs at every cut") << repeated(QStringLiteral("\U0001F600"), 300000);
    QTest::newRow("long lines between breaks")
        << words + QStringLiteral("\r\n") + words + QStringLiteral("\u2029") + repeated(QStringLiteral("y"), 200000);
}

// A long line is kept exactly as pasted, and the caret's paragraph, which Qt lays out again on
// every keystroke and every blink of the caret, stays short.
void TestComposer::longLinesStayWhole()
{
    QFETCH(QString, pasted);
    Composer composer;
    MessageTextView* view = composer.textView();
    auto* mime = new QMimeData;
    mime->setText(pasted);
    QGuiApplication::clipboard()->setMimeData(mime);
    view->paste();
    QVERIFY(composer.editor->messageText() == pasted);
    // The caret's block being under 10,000 characters shows the long line is held in several
    // blocks, while the message text above is still the single pasted line.
    QVERIFY2(view->textCursor().block().length() < 10000,
             qPrintable(QString::number(view->textCursor().block().length())));

    view->selectAll();
    view->copy();
    // Copying everything gives back the exact paste, so the split adds no line breaks of its own.
    QVERIFY(QGuiApplication::clipboard()->text() == pasted);

    QTest::keyClick(view, Qt::Key_Return);
    QCOMPARE(composer.typed.size(), 1);
    // A single send carries the whole paste, with no extra breaks at the cuts.
    QVERIFY(composer.typed.constFirst() == pasted);
}

// atNextPiece puts the caret at the start of the second block, otherwise at the end of the first;
// removes says the key deletes a character; offset is where the deletion or the typed "#" lands,
// counted in message characters from the cut.
void TestComposer::editingWhereALongLineIsCut_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("atNextPiece");
    QTest::addColumn<bool>("removes");
    QTest::addColumn<int>("offset"); // of the edit, from where the line is cut

    // Backspace at the start of the next piece deletes the last character of the first piece, at
    // cut - 1.
    QTest::newRow("Backspace at the start of a piece") << int(Qt::Key_Backspace) << true << true << -1;
    QTest::newRow("Delete at the end of a piece") << int(Qt::Key_Delete) << false << true << 0;
    QTest::newRow("Left from the start of a piece") << int(Qt::Key_Left) << true << false << -1;
    // Right from the end of a piece steps over the hidden split and one character, so "#" lands at
    // cut + 1.
    QTest::newRow("Right from the end of a piece") << int(Qt::Key_Right) << false << false << 1;
    QTest::newRow("Left from the end of a piece") << int(Qt::Key_Left) << false << false << -1;
    QTest::newRow("Right from the start of a piece") << int(Qt::Key_Right) << true << false << 1;
}

// Where a long line is held in two pieces, keys act on the message's characters as on any others:
// one key, one character.
void TestComposer::editingWhereALongLineIsCut()
{
    QFETCH(int, key);
    QFETCH(bool, atNextPiece);
    QFETCH(bool, removes);
    QFETCH(int, offset);
    Composer composer;
    MessageTextView* view = composer.textView();
    // Twenty thousand "abcdefg " units are 160,000 characters, long enough to be held in more than
    // one block.
    const QString line = repeated(QStringLiteral("abcdefg "), 20000);
    composer.editor->inputField()->setText(line);
    const QTextBlock first = view->document()->firstBlock();
    // Confirms the line really was split, or the rest of the test would check nothing.
    QVERIFY(first.next().isValid());
    // The first block's length counts its block separator, so cut is the number of message
    // characters before the split.
    const int cut = first.length() - 1;
    QTextCursor cursor = view->textCursor();
    // Document position cut + 1 is the first character of the second block; in the message both
    // caret positions sit at index cut, since the separator is not part of the message.
    cursor.setPosition(atNextPiece ? cut + 1 : cut);
    view->setTextCursor(cursor);

    QTest::keyClick(view, Qt::Key(key));
    QString expected = line;
    // A deleting key must remove exactly one message character; a moving key is followed by typing
    // "#" to show where the caret ended up.
    if (removes) {
        expected.remove(cut + offset, 1);
    } else {
        QTest::keyClicks(view, QStringLiteral("#"));
        expected.insert(cut + offset, QLatin1Char('#'));
    }
    QVERIFY(composer.editor->messageText() == expected);
}

#include "test_composer.moc"
