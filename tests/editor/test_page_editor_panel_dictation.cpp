#include "PanelTestSupport.h"

#include "editor/EditorDictation.h"
#include "editor/FormattingToolbar.h"
#include "editor/PageEditorPanel.h"
#include "editor/RichNSTextView.h"
#include "platform/dictation/Dictation.h"

#include <QAbstractButton>
#include <QInputMethodEvent>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <thread>

namespace {

// Records what the panel asks of the engine; the permission answer is given by the test.
class FakeDictation final : public Dictation {
public:
    Authorization status = Authorization::Authorized;
    std::function<void(bool)> pendingAnswer;
    int starts = 0;
    int stops = 0;
    int settingsOpened = 0;

    Authorization authorizationStatus() const override { return status; }
    void requestAccess(std::function<void(bool granted)> answer) override { pendingAnswer = std::move(answer); }
    void start(QWidget*) override { ++starts; }
    void stop() override { ++stops; }
    void openMicrophoneSettings() override { ++settingsOpened; }
};

void compose(QWidget* view, const QString& preedit, const QString& commit = {})
{
    QInputMethodEvent event(preedit, {});
    event.setCommitString(commit);
    QCoreApplication::sendEvent(view, &event);
}

} // namespace

class PageEditorPanelDictationTest : public QObject {
    Q_OBJECT

    struct Setup {
        PageFixture fixture {QStringLiteral("Notes")};
        FakeDictation engine;
        std::unique_ptr<PageEditorPanel> panel;

        Setup()
        {
            panel = std::make_unique<PageEditorPanel>(fixture.binding(), std::function<void(const Page&)>());
            panel->setDictationEngine(&engine);
            panel->resize(800, 600);
            panel->show();
        }
        void pressButton() { panel->floatingToolbar()->control(FormattingToolbar::Control::Dictation)->click(); }
        bool buttonShowsDictating() const { return panel->floatingToolbar()->isDictating(); }
    };

private slots:
    void permission_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("answer"); // -1 none, 0 refused, 1 granted
        QTest::addColumn<bool>("dictating");
        QTest::addColumn<int>("settingsOpened");
        QTest::newRow("authorised") << int(Dictation::Authorization::Authorized) << -1 << true << 0;
        QTest::newRow("asked, granted") << int(Dictation::Authorization::NotDetermined) << 1 << true << 0;
        QTest::newRow("asked, refused") << int(Dictation::Authorization::NotDetermined) << 0 << false << 0;
        QTest::newRow("denied") << int(Dictation::Authorization::Denied) << -1 << false << 1;
        QTest::newRow("restricted") << int(Dictation::Authorization::Restricted) << -1 << false << 1;
        QTest::newRow("unknown") << int(Dictation::Authorization::Other) << -1 << false << 0;
    }
    void permission()
    {
        QFETCH(int, status);
        QFETCH(int, answer);
        QFETCH(bool, dictating);
        QFETCH(int, settingsOpened);
        Setup setup;
        setup.engine.status = Dictation::Authorization(status);
        setup.pressButton();
        if (answer >= 0) {
            QVERIFY(setup.engine.pendingAnswer);
            QVERIFY(!setup.panel->isDictating());
            // The answer comes on another thread; the start waits for the main thread.
            std::thread([&] { setup.engine.pendingAnswer(answer == 1); }).join();
            QCOMPARE(setup.engine.starts, 0);
            QCoreApplication::processEvents();
        }
        QCOMPARE(setup.engine.starts, dictating ? 1 : 0);
        QCOMPARE(setup.panel->isDictating(), dictating);
        QCOMPARE(setup.buttonShowsDictating(), dictating);
        QCOMPARE(setup.engine.settingsOpened, settingsOpened);
    }

    // A granted answer that arrives after the panel closed starts nothing.
    void grantAfterPanelClosed()
    {
        Setup setup;
        setup.engine.status = Dictation::Authorization::NotDetermined;
        setup.pressButton();
        setup.panel.reset();
        setup.engine.pendingAnswer(true);
        QCoreApplication::processEvents();
        QCOMPARE(setup.engine.starts, 0);
    }

    // Pressing again stops the engine and, a tenth of a second later, writes the page back.
    void stopWritesBackLater()
    {
        Setup setup;
        setup.pressButton();
        QVERIFY(setup.panel->isDictating());
        RichNSTextView* view = setup.panel->richTextView();
        QSignalSpy changes(view, &RichNSTextView::textDidChange);
        setup.pressButton();
        QCOMPARE(setup.engine.stops, 1);
        QVERIFY(!setup.panel->isDictating());
        QVERIFY(!setup.buttonShowsDictating());
        QCOMPARE(changes.count(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(changes.count(), 1, 30000);
    }

    // Text still being composed is not in the page; when the composition ends it is written back
    // without further typing. While dictating, the end of a composition also ends dictation.
    void compositionEnd_data()
    {
        QTest::addColumn<bool>("dictating");
        QTest::newRow("dictating") << true;
        QTest::newRow("input method only") << false;
    }
    void compositionEnd()
    {
        QFETCH(bool, dictating);
        Setup setup;
        if (dictating)
            setup.pressButton();
        RichNSTextView* view = setup.panel->richTextView();
        view->setFocus();
        compose(view, QStringLiteral("konn"));
        QVERIFY(view->hasMarkedText());
        compose(view, QString(), QStringLiteral("今日は"));
        QVERIFY(!view->hasMarkedText());
        QCOMPARE(setup.panel->isDictating(), false);
        QCOMPARE(setup.engine.stops, dictating ? 1 : 0);
        QTRY_VERIFY_WITH_TIMEOUT(KeyedArchive::decodeAttributedText(setup.fixture.page().content)
                                     .value_or(AttributedText())
                                     .text()
                                     .contains(QStringLiteral("今日は")),
                                 30000);
    }

    // The composition ends after the panel is gone: the late write-back finds nothing.
    void compositionEndThenPanelGone()
    {
        Setup setup;
        RichNSTextView* view = setup.panel->richTextView();
        compose(view, QStringLiteral("a"));
        compose(view, QString(), QStringLiteral("a"));
        setup.panel.reset();
        // What was composed to the end is in the page, though the write-back never comes.
        const Page left = setup.fixture.page();
        QCOMPARE(KeyedArchive::decodeAttributedText(left.content).value_or(AttributedText()).text(), QStringLiteral("a"));

        // Started after the write-back was scheduled, so it fires after it would have.
        bool writeBackWasDue = false;
        QTimer::singleShot(EditorDictation::writeBackDelayMs, [&] { writeBackWasDue = true; });
        QTRY_VERIFY_WITH_TIMEOUT(writeBackWasDue, 30000);
        QCOMPARE(setup.fixture.page().content, left.content);
        QCOMPARE(setup.fixture.page().title, QStringLiteral("Notes"));
    }
};

QTEST_MAIN(PageEditorPanelDictationTest)
#include "test_page_editor_panel_dictation.moc"
