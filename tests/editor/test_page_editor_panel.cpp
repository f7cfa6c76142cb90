/*
 * Checks the page editor panel and its helpers with Qt Test. Pure rules are run against tables of
 * rows: the time-ago text, the status badge look, the send button's opacity and the toolbar
 * placement. The live panel is shown in real windows and driven with keys, clicks, the clipboard
 * and focus changes. Each live test builds a PageFixture whose binding, state and clock the panel
 * reads and writes, so the test can read the stored page back through fixture.page() and
 * KeyedArchive decoding. Several tests build their own window with neighbour widgets so the panel
 * sits in the layout being checked. Checks that depend on timers, layout or repaint wait with the
 * QTRY macros.
 */
#include "PanelTestSupport.h"

#include "app/Color.h"
#include "app/PageContent.h"
#include "editor/EditorBridge.h"
#include "editor/FormattingToolbar.h"
#include "editor/LinkPopover.h"
#include "editor/PageEditorPanel.h"
#include "editor/PageStatusBadge.h"
#include "editor/RichNSTextView.h"
#include "editor/ToolbarPlacement.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMimeData>
#include "editor/PageTitleField.h"

#include <QTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

// The private helper sets up a shown panel. Each private slot is a test, and a slot ending in
// _data supplies the rows for the slot of the same name without that suffix.
class PageEditorPanelTest : public QObject {
    Q_OBJECT

private:
    // Builds a panel on the fixture's page, using the fixture's clock, shown at 900 by 700 and
    // made active. The optional send callback is handed to the panel unchanged and may be empty.
    // The helper returns only after the panel's delayed caret move has had its turn, so a test can
    // type straight away.
    static std::unique_ptr<PageEditorPanel> makeShownPanel(PageFixture& fixture, std::function<void(const Page&)> send = {})
    {
        auto panel = std::make_unique<PageEditorPanel>(fixture.binding(), std::move(send));
        panel->setClock(&fixture.clock);
        panel->resize(900, 700);
        panel->show();
        panel->activateWindow();
        // Not becoming active is only a warning here; a test that depends on focus then fails at
        // its own focus check.
        if (!QTest::qWaitForWindowActive(panel.get()))
            qWarning("panel window not active");
        // The caret's own move into an untitled page's title comes first; a test's keys come after
        // it, as a person's would (the timer is started after the panel's and so fires after it).
        QObject moment;
        bool caretPlaced = false;
        // moment is the timer's context object. If the 30-second wait gives up, the function
        // returns and moment is destroyed, which drops the pending lambda instead of letting it
        // write to caretPlaced, a local held by reference.
        QTimer::singleShot(PageEditorPanel::untitledPageCaretDelayMs, &moment, [&] { caretPlaced = true; });
        if (!QTest::qWaitFor([&] { return caretPlaced; }, 30000))
            qWarning("the caret's moment never came");
        return panel;
    }

private slots:
    // Rows sit on both sides of each unit boundary. Anything under 60 seconds reads as less than a
    // minute, including a negative value (a time after now) and NaN. Minutes are whole and rounded
    // down: 119 s gives 1m and 3599 s gives 59m. From 3600 s on it counts hours with no larger
    // unit, so two days read 48h.
    void timeAgo_data()
    {
        QTest::addColumn<double>("secondsAgo");
        QTest::addColumn<QString>("text");
        QTest::newRow("just now") << 0.0 << "less than 1 min ago";
        QTest::newRow("59.9 s") << 59.9 << "less than 1 min ago";
        QTest::newRow("in the future") << -300.0 << "less than 1 min ago";
        QTest::newRow("60 s") << 60.0 << "1m ago";
        QTest::newRow("119 s") << 119.0 << "1m ago";
        QTest::newRow("3599 s") << 3599.0 << "59m ago";
        QTest::newRow("3600 s") << 3600.0 << "1h ago";
        QTest::newRow("two days") << 172800.0 << "48h ago";
        QTest::newRow("not a number") << qQNaN() << "less than 1 min ago";
    }
    void timeAgo()
    {
        QFETCH(double, secondsAgo);
        QFETCH(QString, text);
        // A fixed, large now keeps now - secondsAgo positive for every finite row; only the
        // difference decides the text.
        const Timestamp now = 800'000'000;
        QCOMPARE(timeAgoText(now, now - secondsAgo), text);
    }

    // The status picks the image and the leading words. A time adds an age suffix only to a shared
    // page, so the lost row's 10 seconds leave no trace, and 150 s reads 2m because minutes are
    // rounded down.
    void badgeLooks_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<std::optional<double>>("secondsAgo");
        QTest::addColumn<QString>("image");
        QTest::addColumn<QString>("text");
        QTest::newRow("not shared") << int(PageStatus::notShared) << std::optional<double>() << "PageStatusDefault"
                                    << "Context not shared";
        QTest::newRow("shared, no time") << int(PageStatus::shared) << std::optional<double>() << "PageStatusShared"
                                         << "Context shared";
        QTest::newRow("shared 2 min ago") << int(PageStatus::shared) << std::optional<double>(150) << "PageStatusShared"
                                          << "Context shared 2m ago";
        QTest::newRow("lost") << int(PageStatus::contextLost) << std::optional<double>(10) << "PageStatusRemoved"
                              << "Context lost (terminal cleared)";
    }
    void badgeLooks()
    {
        QFETCH(int, status);
        QFETCH(std::optional<double>, secondsAgo);
        QFETCH(QString, image);
        QFETCH(QString, text);
        PageFixture fixture(QStringLiteral("Notes"));
        std::optional<Timestamp> sharedAt;
        // With no seconds in the row, the status is stored with no time at all, which is what
        // leaves the suffix off the first two rows.
        if (secondsAgo)
            sharedAt = fixture.clock.time - *secondsAgo;
        fixture.state().setPageStatus(fixture.pageId, PageStatus(status), sharedAt);

        const PageStatusLook look = pageStatusLook(fixture.page(), fixture.clock.time);
        QCOMPARE(look.imageName, image);
        QCOMPARE(look.text, text);
        // The panel's own badge must show the same text that pageStatusLook computes for the same
        // page and clock.
        PageEditorPanel panel(fixture.binding(), {});
        panel.setClock(&fixture.clock);
        QCOMPARE(panel.statusBadge()->text(), text);
    }

    // The badge follows the clock by itself, once a second.
    void badgeTicks()
    {
        // Shared 30 seconds before the fixture's clock, so the first text is the under-a-minute
        // form.
        PageFixture fixture(QStringLiteral("Notes"));
        fixture.state().setPageStatus(fixture.pageId, PageStatus::shared, fixture.clock.time - 30);
        auto panel = makeShownPanel(fixture);
        QCOMPARE(panel->statusBadge()->text(), QStringLiteral("Context shared less than 1 min ago"));
        // Only the fixture's clock moves, to 3630 s after sharing. No refresh is called, so the
        // new text can only come from the badge's own timer, and the wait allows it up to 30
        // seconds.
        fixture.clock.time += 3600;
        QTRY_COMPARE_WITH_TIMEOUT(panel->statusBadge()->text(), QStringLiteral("Context shared 1h ago"), 30000);
    }

    // The button is dim (0.4) only when the title is empty and the text has nothing but white
    // space. A title of a single space already counts, so the title check is plain emptiness,
    // while the text check looks for readable characters.
    void sendButtonOpacity_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<qreal>("opacity");
        QTest::newRow("new page") << QString() << QByteArray() << 0.4;
        QTest::newRow("only white space") << QString() << PageFixture::content(QStringLiteral("  \n\t \n")) << 0.4;
        QTest::newRow("text, no title") << QString() << PageFixture::content(QStringLiteral("Plan")) << 1.0;
        QTest::newRow("title, no text") << QStringLiteral("T") << QByteArray() << 1.0;
        QTest::newRow("title of spaces") << QStringLiteral(" ") << QByteArray() << 1.0;
    }
    void sendButtonOpacity()
    {
        QFETCH(QString, title);
        QFETCH(QByteArray, content);
        QFETCH(qreal, opacity);
        PageFixture fixture(title, content);
        // The static rule and a freshly built panel are checked against the same row, so both
        // paths must agree.
        QCOMPARE(PageEditorPanel::sendButtonOpacity(fixture.page()), opacity);
        PageEditorPanel panel(fixture.binding(), {});
        QCOMPARE(panel.currentSendButtonOpacity(), opacity);
    }

    // On a page without a title the button follows the text as typed, and a change made elsewhere
    // by the next tick; an answer kept from earlier text must never stick.
    void sendButtonFollowsTheText()
    {
        // The default fixture is an untitled, empty page, so only the text decides the opacity
        // here.
        PageFixture fixture;
        auto panel = makeShownPanel(fixture);
        RichNSTextView* view = panel->richTextView();
        view->setFocus();
        // Two spaces are text but not readable, so the button stays at 0.4. Adding "ok" lights it,
        // two Backspaces return to the spaces and dim it again, and a single "." is enough to
        // light it, so no answer from an earlier state may stick.
        QTest::keyClicks(view, QStringLiteral("  "));
        QCOMPARE(panel->currentSendButtonOpacity(), 0.4);
        QTest::keyClicks(view, QStringLiteral("ok"));
        QCOMPARE(panel->currentSendButtonOpacity(), 1.0);
        QTest::keyClick(view, Qt::Key_Backspace);
        QTest::keyClick(view, Qt::Key_Backspace);
        QCOMPARE(panel->currentSendButtonOpacity(), 0.4);
        QTest::keyClicks(view, QStringLiteral("."));
        QCOMPARE(panel->currentSendButtonOpacity(), 1.0);

        // A change to the store does not pass through the view; refresh brings it in, and the
        // button must follow the stored text in both directions.
        fixture.state().setPageContent(fixture.projectId, fixture.pageId, PageFixture::content(QStringLiteral(" \n ")));
        panel->refresh();
        QCOMPARE(panel->currentSendButtonOpacity(), 0.4);
        fixture.state().setPageContent(fixture.projectId, fixture.pageId, PageFixture::content(QStringLiteral("Plan")));
        panel->refresh();
        QCOMPARE(panel->currentSendButtonOpacity(), 1.0);
    }

    // The button reads the text view, which holds the page as the user sees it, on every path:
    // a change made elsewhere reaches the view first and the button follows it; bytes the view
    // could not read leave the view, and so the button, as they were.
    void sendButtonFollowsTheTextViewOnEveryPath_data()
    {
        // Each row shows one text first, then stores different bytes under it and expects the
        // opacity that the view's resulting string implies.
        QTest::addColumn<QString>("shownFirst");
        QTest::addColumn<QByteArray>("storedLater");
        QTest::addColumn<qreal>("opacity");
        QTest::newRow("text changed elsewhere to blank") << "Plan" << PageFixture::content(QStringLiteral(" \n ")) << 0.4;
        QTest::newRow("blank changed elsewhere to text") << " " << PageFixture::content(QStringLiteral("Plan")) << 1.0;
        QTest::newRow("unreadable bytes under shown text") << "Plan" << QByteArray("\xff\xfe\xfd not text", 13) << 1.0;
        QTest::newRow("damaged archive under shown text") << "Plan" << QByteArray("bplist00") << 1.0;
    }
    void sendButtonFollowsTheTextViewOnEveryPath()
    {
        QFETCH(QString, shownFirst);
        QFETCH(QByteArray, storedLater);
        QFETCH(qreal, opacity);
        // The panel is never shown: refresh alone carries the stored bytes into the view.
        PageFixture fixture(QString(), PageFixture::content(shownFirst));
        PageEditorPanel panel(fixture.binding(), {});
        fixture.state().setPageContent(fixture.projectId, fixture.pageId, storedLater);
        panel.refresh();
        // Ties the button to the view's string. Readable text in the view means 1.0, so in the
        // unreadable rows the view must still hold "Plan" after the refresh.
        QCOMPARE(PageContent::hasReadableText(panel.richTextView()->string()), opacity == 1.0);
        QCOMPARE(panel.currentSendButtonOpacity(), opacity);
    }

    // The button is on screen whole after its header moves: a bar shown above the panel, as the
    // window does when a save fails, must not leave the button's place blank until hovered.
    void sendButtonIsDrawnAfterTheHeaderMoves()
    {
        PageFixture fixture;
        // A header that moves: a 55-pixel bar, hidden at first, sits above the panel in a column
        // with no margins or spacing, so showing it pushes the panel down by exactly 55.
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto* bar = new QWidget(&window);
        bar->setFixedHeight(55);
        bar->hide();
        auto* panel = new PageEditorPanel(fixture.binding(), {}, &window);
        column->addWidget(bar);
        column->addWidget(panel);
        window.resize(900, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // A new page puts the caret in the title. Return moves it to the text, and typing "hello"
        // there lights the button.
        QTRY_VERIFY(panel->titleField()->hasFocus());
        QTest::keyClicks(panel->titleField(), QStringLiteral("Notes"));
        QTest::keyClick(panel->titleField(), Qt::Key_Return);
        QTest::keyClicks(panel->richTextView(), QStringLiteral("hello"));
        // What the window shows, not what the button would draw if asked.
        const auto brightPixels = [&] {
            // Counts the pixels whose grey level is over 200 inside the button's rectangle. The
            // pixels come from a grab of the window as the screen shows it, so a button that would
            // paint itself correctly but was never repainted still counts as blank.
            const QRect button(panel->sendButton()->mapTo(&window, QPoint(0, 0)), panel->sendButton()->size());
            const QImage screen = window.screen()->grabWindow(window.winId()).toImage();
            int bright = 0;
            for (int y = button.top(); y <= button.bottom(); ++y)
                for (int x = button.left(); x <= button.right(); ++x)
                    bright += qGray(screen.pixel(x, y)) > 200;
            return bright;
        };
        // More than 50 bright pixels shows the lit button is on screen before the header moves.
        QTRY_VERIFY_WITH_TIMEOUT(brightPixels() > 50, 30000);
        const int buttonTop = panel->sendButton()->mapTo(&window, QPoint(0, 0)).y();

        // Showing the bar moves the panel, and typing afterwards makes the panel update. The next
        // check waits for the button to sit 55 pixels lower before counting its pixels again.
        bar->show();
        QTest::keyClicks(panel->richTextView(), QStringLiteral(" more"));
        QTRY_COMPARE_WITH_TIMEOUT(panel->sendButton()->mapTo(&window, QPoint(0, 0)).y(), buttonTop + bar->height(), 30000);
        QTRY_VERIFY2_WITH_TIMEOUT(brightPixels() > 50, qPrintable(QStringLiteral("%1 white pixels").arg(brightPixels())), 30000);
    }

    // A dim button still sends; typing into the title brightens it and writes the title at once.
    void sendAndTitle()
    {
        PageFixture fixture;
        QList<Page> sent;
        // Each click appends a copy of the page handed to the callback, so the list records what
        // each send carried.
        auto panel = makeShownPanel(fixture, [&sent](const Page& page) { sent << page; });
        // A new page starts with the caret in its title.
        QTRY_VERIFY(panel->titleField()->hasFocus());
        QCOMPARE(panel->currentSendButtonOpacity(), 0.4);
        // The first click happens at 0.4: dimness is only a look, and the click still sends the
        // page.
        QTest::mouseClick(panel->sendButton(), Qt::LeftButton);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().id, fixture.pageId);

        // One key in the title reaches the stored page without any Return, and that title alone
        // lifts the opacity to 1.0.
        QTest::keyClicks(panel->titleField(), QStringLiteral("A"));
        QCOMPARE(fixture.page().title, QStringLiteral("A"));
        QCOMPARE(panel->currentSendButtonOpacity(), 1.0);
        QTest::mouseClick(panel->sendButton(), Qt::LeftButton);
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent.last().title, QStringLiteral("A"));
    }

    void titleReturnMovesToText()
    {
        PageFixture fixture;
        auto panel = makeShownPanel(fixture);
        QTRY_VERIFY(panel->titleField()->hasFocus());
        QTest::keyClicks(panel->titleField(), QStringLiteral("Plan"));
        // Return ends the title: focus moves to the text, the title keeps "Plan" with no line
        // break, and the text stays empty, so the key is not inserted anywhere.
        QTest::keyClick(panel->titleField(), Qt::Key_Return);
        QTRY_VERIFY(panel->richTextView()->hasFocus());
        QCOMPARE(panel->titleField()->toPlainText(), QStringLiteral("Plan"));
        QCOMPARE(fixture.page().title, QStringLiteral("Plan"));
        QVERIFY(panel->richTextView()->string().isEmpty());
    }

    // The title wraps and grows from one line up to five, then stops growing.
    void titleGrows()
    {
        PageFixture fixture(QStringLiteral("Plan"));
        auto panel = makeShownPanel(fixture);
        // Narrowing to 420 and waiting for the title to be narrower than that makes sure the
        // one-line height is measured after the relayout.
        panel->resize(420, 700);
        PageTitleField* title = panel->titleField();
        QTRY_VERIFY(title->width() < 420);
        const int oneLine = title->height();
        QStringList lines;
        QList<int> heights;
        // Each pass sets count lines: count - 1 from the list plus one more. So heights[0] holds 2
        // lines, heights[3] holds five (the cap) and heights[5] holds 7.
        for (int count = 2; count <= 7; ++count) {
            lines << QStringLiteral("Line");
            title->setPlainText(lines.join(QLatin1Char('\n')) + QStringLiteral("\nLine"));
            heights << title->height();
        }
        QVERIFY(oneLine > 0);
        QVERIFY(heights[0] > oneLine);
        QVERIFY(heights[1] > heights[0]);
        QVERIFY(heights[3] > heights[2]);
        QCOMPARE(heights[4], heights[3]); // six lines: as tall as five
        QCOMPARE(heights[5], heights[3]);
        // Setting the text directly still writes the title: seven lines are stored with six line
        // breaks, although only five are shown at a time.
        QCOMPARE(fixture.page().title.count(QLatin1Char('\n')), 6);
    }

    // Made narrower, the title grows with its wrapped lines, and shows every one of them: the
    // placeholder of an empty title as well as a typed title.
    void titleShowsAllItsLinesWhenNarrow_data()
    {
        // An empty text shows the placeholder; each narrower width is meant to wrap it onto more
        // lines, as the row names say.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::newRow("placeholder, two lines") << QString() << 300;
        QTest::newRow("placeholder, three lines") << QString() << 240;
        QTest::newRow("placeholder, four lines") << QString() << 200;
        QTest::newRow("typed title") << QStringLiteral("Design notes for the parser") << 240;
    }
    void titleShowsAllItsLinesWhenNarrow()
    {
        QFETCH(QString, text);
        QFETCH(int, width);
        // The field is tested alone above a stretch, so nothing but its own sizing sets its
        // height.
        QWidget header;
        auto* column = new QVBoxLayout(&header);
        auto* title = new PageTitleField(&header);
        const QString placeholder = QStringLiteral("Page Name + Press Enter");
        title->setPlaceholder(placeholder);
        title->setPlainText(text);
        column->addWidget(title);
        column->addStretch(1);
        header.resize(900, 400);
        header.show();
        QVERIFY(QTest::qWaitForWindowExposed(&header));
        const int oneLine = title->height();

        header.resize(width, 400);
        // For typed text the needed height is the document's laid-out height, rounded up. The
        // placeholder is not in the document, so for it the height is that of the placeholder
        // wrapped to the viewport's width in the field's font.
        const auto needed = [&] {
            if (!text.isEmpty())
                return qCeil(title->document()->size().height());
            return title->fontMetrics()
                .boundingRect(QRect(0, 0, title->viewport()->width(), 10000), Qt::AlignTop | Qt::TextWordWrap,
                              placeholder)
                .height();
        };
        QTRY_VERIFY2(title->viewport()->height() >= needed(),
                     qPrintable(QStringLiteral("%1 < %2").arg(title->viewport()->height()).arg(needed())));
        // It must also have grown past the height it had on one line at 900 wide.
        QVERIFY(title->height() > oneLine);
    }

    // Ctrl+V in the page text goes through the page's paste rules and into the page.
    void pasteInPanel()
    {
        PageFixture fixture(QStringLiteral("Notes"), PageFixture::content(QStringLiteral("read this")));
        auto panel = makeShownPanel(fixture);
        RichNSTextView* view = panel->richTextView();
        view->setFocus();
        // Offset 5, length 4 selects "this".
        view->setSelectedRange(5, 4);
        auto* data = new QMimeData;
        // The clipboard holds an address with a space on each side.
        data->setText(QStringLiteral(" https://ex.com/doc "));
        QGuiApplication::clipboard()->setMimeData(data);
        QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
        // Over a selection, the pasted address becomes a link on the selected words rather than
        // replacing them. The stored text stays "read this", and offset 6, inside "this", links to
        // the address with its spaces trimmed. The content is decoded from the stored archive, so
        // this checks what was saved, not only the view.
        const AttributedText stored = *KeyedArchive::decodeAttributedText(fixture.page().content);
        QCOMPARE(stored.text(), QStringLiteral("read this"));
        QCOMPARE(stored.attributesAt(6).link->address, QStringLiteral("https://ex.com/doc"));
    }

    // Megabytes of plain text, in lines or in one line, land whole in the page and are stored, and
    // what is typed after them follows them.
    void pastedMegabytesLandWhole_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("megabytes");
        const QString prose = QStringLiteral("The agent should read the notes on the parser before it changes the tests.");
        QTest::newRow("10 MB in lines") << prose + QLatin1Char('\n') << 10;
        QTest::newRow("2 MB in one line") << prose + QLatin1Char(' ') << 2;
    }
    void pastedMegabytesLandWhole()
    {
        QFETCH(QString, line);
        QFETCH(int, megabytes);
        // Sizes count characters. The 10 MB row repeats the 75-character line (74 of prose plus
        // its line break) 10,000,000 / 75 = 133,333 times, which is 9,999,975 characters; integer
        // division keeps each row just under its target.
        const QString pasted = line.repeated(megabytes * 1000 * 1000 / int(line.size()));
        PageFixture fixture(QStringLiteral("Notes"), PageFixture::content(QStringLiteral("Start ")));
        auto panel = makeShownPanel(fixture);
        // A narrow page wraps every line: the page grows taller than Qt lays out quickly in one go.
        panel->resize(450, 700);
        RichNSTextView* view = panel->richTextView();
        view->setFocus();
        // The caret goes at offset 6, right after "Start ", so the paste lands at the end of the
        // existing text.
        view->setSelectedRange(6);
        auto* data = new QMimeData;
        data->setText(pasted);
        QGuiApplication::clipboard()->setMimeData(data);
        QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
        // Typing right after the paste checks that the keys land after the whole pasted block, not
        // before or inside it.
        QTest::keyClicks(view, QStringLiteral("END"));
        const QString expected = QStringLiteral("Start ") + pasted + QStringLiteral("END");
        // Waits on the length alone, for up to a minute, since the stored content may lag behind
        // the paste. Polling on a number keeps each try cheap; the full text is compared once,
        // after the lengths agree.
        QTRY_COMPARE_WITH_TIMEOUT(KeyedArchive::decodeAttributedText(fixture.page().content)->text().size(),
                                  expected.size(), 60000);
        QVERIFY(KeyedArchive::decodeAttributedText(fixture.page().content)->text() == expected);
    }

    void placement_data()
    {
        QTest::addColumn<bool>("atMoreIcon");
        QTest::addColumn<QRectF>("anchor");
        QTest::addColumn<qreal>("panelWidth");
        QTest::addColumn<QRectF>("frame");
        const QSizeF size(400, 44);
        // With a 400 by 44 bar, the bar sits 8 above its anchor and 16 inside the panel's edges.
        // Centred over (400,300,100,20) its left is 450 - 200 = 250 and its top 300 - 52 = 248.
        // Near the right edge, 940 - 200 = 740 is pulled back to 1000 - 16 - 400 = 584. Near the
        // top, 10 - 52 is raised to 16 rather than moved below the anchor.
        QTest::newRow("centred over a selection") << false << QRectF(400, 300, 100, 20) << 1000.0
                                                  << QRectF(QPointF(250, 248), size);
        QTest::newRow("right edge") << false << QRectF(900, 300, 80, 20) << 1000.0 << QRectF(QPointF(584, 248), size);
        QTest::newRow("left edge") << false << QRectF(0, 300, 40, 20) << 1000.0 << QRectF(QPointF(16, 248), size);
        QTest::newRow("top edge") << false << QRectF(300, 10, 100, 20) << 1000.0 << QRectF(QPointF(150, 16), size);
        // A 300-wide panel cannot hold 400 plus margins, so the left margin is kept and the bar
        // runs past the right edge.
        QTest::newRow("narrow panel") << false << QRectF(100, 300, 50, 20) << 300.0 << QRectF(QPointF(16, 248), size);
        // At the more icon the bar's left edge matches the line's left (32) instead of being
        // centred. Only when that would cross the right margin (700 + 400 > 984) is it moved, to
        // 584.
        QTest::newRow("more icon") << true << QRectF(32, 200, 600, 24) << 1000.0 << QRectF(QPointF(32, 148), size);
        QTest::newRow("more icon, right") << true << QRectF(700, 200, 300, 24) << 1000.0
                                          << QRectF(QPointF(584, 148), size);
        QTest::newRow("more icon, top line") << true << QRectF(32, 0, 600, 24) << 1000.0
                                             << QRectF(QPointF(32, 16), size);
    }
    void placement()
    {
        QFETCH(bool, atMoreIcon);
        QFETCH(QRectF, anchor);
        QFETCH(qreal, panelWidth);
        QFETCH(QRectF, frame);
        const QSizeF size(400, 44);
        const QRectF placed = atMoreIcon ? ToolbarPlacement::atMoreIcon(anchor, panelWidth, size)
                                         : *ToolbarPlacement::atSelection(true, anchor, panelWidth, size);
        QCOMPARE(placed, frame);
    }

    // Over the page column in the window: a 500-wide bar never reaches over the terminal on the
    // column's right while the window leaves it room.
    void keptOverThePageArea_data()
    {
        QTest::addColumn<qreal>("wantedLeft");
        QTest::addColumn<QRectF>("pageArea");
        QTest::addColumn<qreal>("left");
        // For a column from 260 to 860, margins of 16 leave 276 to 844. A bar at 300 fits as it
        // is. One at 700 would end at 1200, so it moves to 844 - 500 = 344. One at 100 moves up to
        // 276.
        QTest::newRow("wide column keeps the wanted place") << 300.0 << QRectF(260, 0, 600, 800) << 300.0;
        QTest::newRow("wide column, 16 from its right edge") << 700.0 << QRectF(260, 0, 600, 800) << 344.0;
        QTest::newRow("wide column, 16 from its left edge") << 100.0 << QRectF(260, 0, 600, 800) << 276.0;
        // A 520-wide column has no room for 500 plus two margins, so the bar is centred: 260 +
        // (520 - 500) / 2 = 270. A 340-wide column ends the bar at its right edge: 600 - 500 =
        // 100.
        QTest::newRow("no room for both margins: centred") << 276.0 << QRectF(260, 0, 520, 800) << 270.0;
        QTest::newRow("narrower than the bar: ends at its right edge") << 276.0 << QRectF(260, 0, 340, 800) << 100.0;
        // For a column from 60 to 260, its right edge would put the bar at -240, so the window's
        // own 16-pixel margin takes over.
        QTest::newRow("near the window's left edge: its margin wins") << 76.0 << QRectF(60, 0, 200, 800) << 16.0;
    }
    void keptOverThePageArea()
    {
        QFETCH(qreal, wantedLeft);
        QFETCH(QRectF, pageArea);
        QFETCH(qreal, left);
        const QRectF frame(wantedLeft, 200, 500, 44);
        const QRectF placed = ToolbarPlacement::keptInside(frame, pageArea, QRectF(0, 0, 1200, 800));
        QCOMPARE(placed, QRectF(left, 200, 500, 44));
    }

    void noSelectionPlacesNothing()
    {
        // No selection, or no rectangle for it, gives no frame at all rather than a default one.
        QVERIFY(!ToolbarPlacement::atSelection(false, QRectF(10, 10, 10, 10), 800, QSizeF(400, 44)));
        QVERIFY(!ToolbarPlacement::atSelection(true, std::nullopt, 800, QSizeF(400, 44)));
    }

    // Selecting text shows the toolbar above it inside the panel; Escape and a plain click hide it.
    void toolbarFollowsSelection()
    {
        PageFixture fixture(QStringLiteral("Notes"), PageFixture::content(QStringLiteral("Some words to select here")));
        auto panel = makeShownPanel(fixture);
        RichNSTextView* view = panel->richTextView();
        view->setFocus();
        // Offset 5, length 5 selects "words".
        view->setSelectedRange(5, 5);
        QTRY_VERIFY(panel->showFloatingToolbar());
        FormattingToolbar* toolbar = panel->floatingToolbar();
        QVERIFY(toolbar->isVisible());
        const QRect frame = toolbar->geometry();
        // The bar stays 16 pixels inside the panel's left, top and right edges.
        QVERIFY(frame.left() >= 16 && frame.top() >= 16);
        QVERIFY(frame.right() <= panel->width() - 16);
        // toolbarPosition reports the centre of the bar's geometry.
        QCOMPARE(panel->toolbarPosition(), QRectF(frame).center());
        const QRect selection = *view->selectionRectInWindow();
        // The selection rectangle is given in window coordinates. Mapped into the panel, its top
        // must lie below the bar's bottom, so the bar sits above the selection without covering
        // it.
        QVERIFY(frame.bottom() < panel->mapFrom(panel->window(), selection.topLeft()).y());

        // Escape drops the show flag at once; visibility is waited for, so the widget may
        // disappear later than the flag.
        QTest::keyClick(view, Qt::Key_Escape);
        QVERIFY(!panel->showFloatingToolbar());
        QTRY_VERIFY(!toolbar->isVisible());

        view->setSelectedRange(0, 4);
        QTRY_VERIFY(panel->showFloatingToolbar());
        // A range with no length is only a caret, and the flag drops without waiting.
        view->setSelectedRange(2);
        QVERIFY(!panel->showFloatingToolbar());
    }

    // Whenever the layout moves what the toolbar was placed over, the same rule places it again:
    // a narrow panel wraps the title and the text and pushes the selected line down.
    void toolbarFollowsLayoutChanges_data()
    {
        QTest::addColumn<bool>("atMoreIcon");
        QTest::newRow("over the selection") << false;
        QTest::newRow("over the line whose more icon was clicked") << true;
    }
    void toolbarFollowsLayoutChanges()
    {
        QFETCH(bool, atMoreIcon);
        PageFixture fixture(QStringLiteral("Toolbar test page"),
                            PageFixture::content(QStringLiteral("First line of the page\nSecond line here")));
        auto panel = makeShownPanel(fixture);
        RichNSTextView* view = panel->richTextView();
        // Offset 23 starts the second line: "First line of the page" is 22 characters, plus the
        // line break. 16 is the length of "Second line here".
        const TextRange second { 23, 16 };
        if (atMoreIcon) {
            // Hovering the line's centre makes that line the hovered range, which is what puts the
            // more icon beside it. The icon's rectangle is in text coordinates, so it is converted
            // to viewport ones before the click.
            const QRect line = *view->lineRectInWindow(second);
            QTest::mouseMove(view->viewport(), view->viewport()->mapFrom(view->window(), line.center()));
            QCOMPARE(view->hoveredLineRange(), std::optional<TextRange>(second));
            const QPointF icon = view->textToViewport(view->moreIconRect()->center());
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, icon.toPoint());
        } else {
            view->setSelectedRange(second.location, second.length);
        }
        QTRY_VERIFY(panel->showFloatingToolbar());
        FormattingToolbar* toolbar = panel->floatingToolbar();
        // The anchor is read afresh each time, since it moves with the layout.
        const auto anchorInPanel = [&] {
            const QRect anchor = atMoreIcon ? *view->lineRectInWindow(second) : *view->selectionRectInWindow();
            return QRectF(panel->mapFrom(panel->window(), anchor.topLeft()), anchor.size());
        };
        // Recomputes the placement in two steps: place against the anchor using the bar's size
        // hint, then keep it inside the panel, with the panel's rectangle as both the area and the
        // window. The result is compared in whole pixels.
        const auto placedByTheRule = [&] {
            const QRectF inPanel = anchorInPanel();
            const QSizeF size = toolbar->sizeHint();
            const QRectF frame = atMoreIcon ? ToolbarPlacement::atMoreIcon(inPanel, panel->width(), size)
                                            : *ToolbarPlacement::atSelection(true, inPanel, panel->width(), size);
            return ToolbarPlacement::keptInside(frame, QRectF(panel->rect()), QRectF(panel->rect())).toAlignedRect();
        };
        QCOMPARE(toolbar->geometry(), placedByTheRule());

        const int lineTop = view->lineRectInWindow(second)->top();
        // At 300 wide the title and the first line wrap, pushing the second line more than 20
        // pixels down. The bar must follow without a new selection or click.
        panel->resize(300, panel->height());
        QTRY_VERIFY(view->lineRectInWindow(second)->top() > lineTop + 20);
        QTRY_COMPARE(toolbar->geometry(), placedByTheRule());
        QVERIFY(toolbar->geometry().bottom() < anchorInPanel().top());

        // Widening back returns the line to its first top; the bar is placed again, and it is
        // still meant to be shown.
        panel->resize(900, panel->height());
        QTRY_COMPARE(view->lineRectInWindow(second)->top(), lineTop);
        QTRY_COMPARE(toolbar->geometry(), placedByTheRule());
        QVERIFY(panel->showFloatingToolbar());
    }

    // Between a sidebar and a terminal column, as in the window, the toolbar is wider than the page
    // column: it is drawn above the neighbours, whole and with its shadow, every button reachable,
    // and inside the window.
    void toolbarOverflowsTheColumn_data()
    {
        QTest::addColumn<int>("windowWidth");
        QTest::newRow("default window") << 1200;
        QTest::newRow("900 wide") << 900;
        QTest::newRow("narrowest with a page column") << 700;
    }
    void toolbarOverflowsTheColumn()
    {
        QFETCH(int, windowWidth);
        PageFixture fixture(QStringLiteral("Notes"), PageFixture::content(QStringLiteral("Some words to select here")));
        QWidget window;
        QList<QWidget*> columns;
        window.resize(windowWidth, 800);
        auto* row = new QHBoxLayout(&window);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        auto column = [&](int width) {
            auto* widget = new QWidget(&window);
            columns.append(widget);
            widget->setFixedWidth(width);
            // The neighbours are filled with the app background, so the pixels under the bar are
            // known when the shadow is checked.
            widget->setAutoFillBackground(true);
            QPalette palette = widget->palette();
            palette.setColor(QPalette::Window, Palette::appBackground());
            widget->setPalette(palette);
            row->addWidget(widget);
        };
        // The row holds a 244-wide sidebar, the panel at windowWidth - 668, and a 424-wide
        // terminal column. That makes the panel 532 wide at 1200, 232 at 900 and 32 at 700, each
        // narrower than the bar.
        column(220 + 24);
        auto* panel = new PageEditorPanel(fixture.binding(), {}, &window);
        panel->setFixedWidth(windowWidth - 220 - 400 - 48);
        row->addWidget(panel);
        column(24 + 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        RichNSTextView* view = panel->richTextView();
        view->setSelectedRange(5, 5);
        QTRY_VERIFY(panel->showFloatingToolbar());
        FormattingToolbar* toolbar = panel->floatingToolbar();
        // Waiting for full opacity means any fade-in has finished before the geometry is read.
        QTRY_COMPARE(toolbar->opacity(), 1.0);
        const QRect frame(toolbar->mapTo(&window, QPoint(0, 0)), toolbar->size());
        QVERIFY(frame.width() > panel->width());
        // The bar must fit inside the window with a 16-pixel margin on every side.
        QVERIFY2(QRect(16, 16, windowWidth - 32, 800 - 32).contains(frame), qPrintable(QStringLiteral("%1 %2").arg(frame.x()).arg(frame.width())));
        // It reaches over the sidebar rather than over the terminal, unless the window is too narrow.
        const auto rightOfPanel = [&] { return panel->mapTo(&window, QPoint(panel->width(), 0)).x(); };
        // Either the bar ends at or before the panel's right edge, reaching over the sidebar, or
        // it is pinned at the window's 16-pixel margin.
        QVERIFY(frame.x() + frame.width() <= rightOfPanel() || frame.x() == 16);
        QCOMPARE(panel->toolbarPosition(), QRectF(panel->mapFrom(&window, frame.topLeft()), frame.size()).center());
        // Each control from the first up to Dictation must be the widget found at its own centre,
        // so no neighbour column is drawn over any of them.
        for (int control = 0; control <= int(FormattingToolbar::Control::Dictation); ++control) {
            QAbstractButton* button = toolbar->control(FormattingToolbar::Control(control));
            QVERIFY(button);
            QCOMPARE(window.childAt(button->mapTo(&window, button->rect().center())), button);
        }

        // A wider sidebar and a narrower terminal move the page column, and the toolbar with it.
        columns[0]->setFixedWidth(220 + 24 + 10);
        columns[1]->setFixedWidth(24 + 400 - 10);
        QTRY_COMPARE(panel->x(), 220 + 24 + 10);
        // The expected x is the old x moved 10 with the panel, then clamped: the bar may end no
        // further right than the panel's new right edge and start no further left than 16.
        QCOMPARE(toolbar->mapTo(&window, QPoint(0, 0)).x(),
                 std::max(16, std::min(frame.x() + 10, rightOfPanel() - frame.width())));
        // Restoring the widths must bring the bar back to exactly its first spot, so the earlier
        // move leaves nothing behind.
        columns[0]->setFixedWidth(220 + 24);
        columns[1]->setFixedWidth(24 + 400);
        QTRY_COMPARE(toolbar->mapTo(&window, QPoint(0, 0)), frame.topLeft());

        // The shadow under the bar: darker than the same spot once the bar is gone.
        QVERIFY(qobject_cast<QGraphicsDropShadowEffect*>(toolbar->graphicsEffect()));
        // The spot is 4 pixels under the middle of the bar's bottom edge. Grabs are in device
        // pixels, so the point is scaled by the ratio.
        const QPoint below(frame.center().x(), frame.bottom() + 4);
        const QColor shadowed = window.grab().toImage().pixelColor(below * window.devicePixelRatioF());
        panel->hideFloatingToolbar();
        QTRY_VERIFY(!toolbar->isVisible());
        const QColor plain = window.grab().toImage().pixelColor(below * window.devicePixelRatioF());
        QVERIFY2(shadowed.lightness() < plain.lightness(), qPrintable(shadowed.name() + u' ' + plain.name()));

        // Another page or view in the column takes the toolbar away with the panel.
        view->setSelectedRange(0, 4);
        QTRY_VERIFY(toolbar->isVisible());
        // Hiding the panel hides the bar at once, without a wait.
        panel->hide();
        QVERIFY(!toolbar->isVisible());
        // The QPointer turns null when the bar is destroyed. Deleting the panel must delete the
        // bar too, even though the bar is drawn over other columns.
        QPointer<FormattingToolbar> gone(toolbar);
        delete panel;
        QVERIFY(!gone);
    }

    // While the keyboard works in another column (terminal, composer, sidebar, browser) the toolbar
    // is away; it comes back once the text has the keyboard again with a selection. Its own link
    // popover and the page's title keep it.
    void toolbarAwayWhileTheKeyboardIsElsewhere_data()
    {
        QTest::addColumn<QString>("keyboardTo");
        QTest::addColumn<bool>("staysShown");
        QTest::newRow("another column") << QStringLiteral("column") << false;
        QTest::newRow("the link popover") << QStringLiteral("popover") << true;
        QTest::newRow("the page title") << QStringLiteral("title") << true;
    }
    void toolbarAwayWhileTheKeyboardIsElsewhere()
    {
        QFETCH(QString, keyboardTo);
        QFETCH(bool, staysShown);
        PageFixture fixture(QStringLiteral("Notes"), PageFixture::content(QStringLiteral("Some words to select here")));
        QWidget window;
        window.resize(1200, 700);
        auto* row = new QHBoxLayout(&window);
        auto* panel = new PageEditorPanel(fixture.binding(), {}, &window);
        row->addWidget(panel, 1);
        // The line edit stands in for another column that can take the keyboard.
        auto* otherColumn = new QLineEdit(&window);
        row->addWidget(otherColumn);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));

        RichNSTextView* view = panel->richTextView();
        view->setFocus();
        QTRY_VERIFY(view->hasFocus());
        view->setSelectedRange(5, 5);
        QTRY_VERIFY(panel->showFloatingToolbar());
        FormattingToolbar* toolbar = panel->floatingToolbar();
        QTRY_COMPARE(toolbar->opacity(), 1.0);
        // Remembered so the test can check the bar returns to the same place.
        const QRect shownAt = toolbar->geometry();

        QWidget* elsewhere = otherColumn;
        if (keyboardTo == QLatin1String("popover")) {
            // Clicking Link opens the bar's popover; its address field is where focus goes for
            // that row.
            toolbar->control(FormattingToolbar::Control::Link)->click();
            QVERIFY(toolbar->linkPopover());
            elsewhere = toolbar->linkPopover()->addressField();
        } else if (keyboardTo == QLatin1String("title")) {
            elsewhere = panel->titleField();
        }
        elsewhere->setFocus();
        // The test first waits until focus has really moved. The flag is then checked at once,
        // while visibility is waited for.
        QTRY_COMPARE(QApplication::focusWidget(), elsewhere);
        QCOMPARE(panel->showFloatingToolbar(), staysShown);
        QTRY_COMPARE(toolbar->isVisible(), staysShown);
        if (staysShown)
            return;

        // The text takes the keyboard back with the word still selected: the toolbar is back over it.
        view->setFocus();
        QTRY_VERIFY(panel->showFloatingToolbar());
        QTRY_COMPARE(toolbar->opacity(), 1.0);
        // Returning to the same selection gives the same geometry as before.
        QCOMPARE(toolbar->geometry(), shownAt);

        // Away again, and back with a click that leaves only a caret: it stays away.
        otherColumn->setFocus();
        QTRY_VERIFY(!toolbar->isVisible());
        // A click near the viewport's bottom-right lands past the text, leaving only a caret.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->viewport()->rect().bottomRight() - QPoint(5, 5));
        QTRY_VERIFY(view->hasFocus());
        QVERIFY(!view->textCursor().hasSelection());
        // Lets any queued reaction to the focus change run, so the checks see the settled state
        // and not a bar that is still about to appear.
        QCoreApplication::processEvents();
        QVERIFY(!panel->showFloatingToolbar());
        QVERIFY(!toolbar->isVisible());
    }

    // The toolbar's commands reach the text view, and its link button links the selection.
    void toolbarCommands()
    {
        PageFixture fixture(QStringLiteral("Notes"), PageFixture::content(QStringLiteral("bold link")));
        auto panel = makeShownPanel(fixture);
        RichNSTextView* view = panel->richTextView();
        // Offset 0, length 4 selects "bold".
        view->setSelectedRange(0, 4);
        QTRY_VERIFY(panel->showFloatingToolbar());
        panel->floatingToolbar()->control(FormattingToolbar::Control::Bold)->click();
        // Bold reaches the view's attributes, and the panel's selection state reports it.
        QVERIFY(view->attributesAt(1).font->bold);
        QVERIFY(panel->selectionState().isBold);

        // Offset 5, length 4 selects "link".
        view->setSelectedRange(5, 4);
        panel->floatingToolbar()->control(FormattingToolbar::Control::Link)->click();
        LinkPopover* popover = panel->floatingToolbar()->linkPopover();
        QVERIFY(popover);
        popover->addressField()->setText(QStringLiteral("www.example.org"));
        popover->applyButton()->click();
        QCOMPARE(view->attributesAt(6).link->address, QStringLiteral("https://www.example.org"));
        QCOMPARE(view->string(), QStringLiteral("bold link"));
        // The stored page may change later than the view, hence the wait.
        QTRY_VERIFY(KeyedArchive::decodeAttributedText(fixture.page().content)->attributesAt(6).link.has_value());
    }

    // The image button opens a file chooser without blocking; a chosen picture goes in at the
    // caret, 500 points wide at most; cancelling or a file that is no picture does nothing.
    void chooseImage_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("accept");
        QTest::addColumn<bool>("inserted");
        QTest::newRow("picture") << "wide.png" << true << true;
        QTest::newRow("cancelled") << "wide.png" << false << false;
        QTest::newRow("not a picture") << "fake.png" << true << false;
    }
    void chooseImage()
    {
        QFETCH(QString, file);
        QFETCH(bool, accept);
        QFETCH(bool, inserted);
        QTemporaryDir folder;
        // The 800 by 160 picture is wider than 500, so it should be scaled to 500 wide and 160 ×
        // 500 / 800 = 100 tall, keeping its proportions.
        QImage wide(800, 160, QImage::Format_RGB32);
        wide.fill(Qt::blue);
        wide.save(folder.filePath(QStringLiteral("wide.png")));
        // fake.png is plain text under a picture's extension, so only its content can keep it out.
        QFile fake(folder.filePath(QStringLiteral("fake.png")));
        fake.open(QIODevice::WriteOnly);
        fake.write("no picture here");
        fake.close();

        PageFixture fixture(QStringLiteral("Notes"), PageFixture::content(QStringLiteral("ab")));
        auto panel = makeShownPanel(fixture);
        // The caret sits between "a" and "b".
        panel->richTextView()->setSelectedRange(1);
        panel->floatingToolbar()->control(FormattingToolbar::Control::InsertImage)->click();
        // The dialog is found, visible, as a child of the panel after click returned, which shows
        // the chooser does not block waiting for an answer.
        auto* dialog = panel->findChild<QFileDialog*>();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Select an image to insert"));
        QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFile);
        dialog->setDirectory(folder.path());
        dialog->selectFile(folder.filePath(file));
        // accept or reject is invoked by name, just as pressing the dialog's own buttons would do.
        QMetaObject::invokeMethod(dialog, accept ? "accept" : "reject");
        RichNSTextView* view = panel->richTextView();
        if (inserted) {
            // The picture goes in at offset 1 as U+FFFC followed by a line break, before "b", and
            // its attachment carries the scaled size.
            QCOMPARE(view->string(), QStringLiteral("a\uFFFC\nb"));
            QCOMPARE(view->attributesAt(1).attachment->pixelSize, QSize(500, 100));
        } else {
            QCOMPARE(view->string(), QStringLiteral("ab"));
        }
    }

    // Embedding when the panel goes away before the answer leaves the page exactly as it was.
    void embedAfterPanelClosedKeepsPage()
    {
        AttributedText text(QStringLiteral("see "), TextAttributes::bodyStyle());
        TextAttributes linked = TextAttributes::bodyStyle();
        linked.link = TextLink::fromUrl(QUrl(QStringLiteral("https://ex.com")));
        text.append(QStringLiteral("ex.com"), linked);
        PageFixture fixture(QStringLiteral("Notes"), KeyedArchive::encode(text));
        const QByteArray before = fixture.page().content;

        // Holds the completion that the first source function receives, so the test decides when
        // the answer comes.
        std::function<void(std::optional<LinkPreviewData>)> answer;
        auto panel = makeShownPanel(fixture);
        // The first function keeps its completion for later; the second answers at once with no
        // data.
        panel->setPreviewSource({[&answer](const QString&, auto completion) { answer = std::move(completion); },
                                 [](const QString&, auto completion) { completion(std::nullopt); }});
        // The caret goes at offset 6, inside the linked "ex.com" (offsets 4 to 9).
        panel->richTextView()->setSelectedRange(6);
        panel->convertLinkToEmbed(QStringLiteral("https://ex.com"));
        QVERIFY(answer);
        // Asking for a preview changes nothing in the stored page yet.
        QCOMPARE(fixture.page().content, before);
        // The panel is destroyed while the request is still pending. Answering afterwards must
        // leave the stored bytes exactly as they were.
        panel.reset();
        LinkPreviewData preview;
        preview.url = QStringLiteral("https://ex.com");
        preview.title = QStringLiteral("Ex");
        answer(preview);
        QCOMPARE(fixture.page().content, before);
    }
};

// QTEST_MAIN creates the application and runs each private slot; a slot with a _data partner runs
// once per row, with the row's name in its report.
QTEST_MAIN(PageEditorPanelTest)
#include "test_page_editor_panel.moc"
