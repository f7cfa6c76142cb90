/*
 * Tests the Claude Code setup help panel as a user sees it: the texts and widgets of its three
 * step rows, what the copy buttons put on the clipboard, and which link addresses are handed to
 * the desktop. It also checks the hide callback and how the layout reacts to narrow widths. Each
 * test builds its own panel. Checks that need real geometry show the panel and wait for it to be
 * exposed first. Two helpers read label texts and sample rendered pixels.
 */
#include "app/Color.h"
#include "terminal/ClaudeCodeHelpPanel.h"
#include "terminal/PaneWidgets.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QLabel>
#include <QtTest>

// Receives the addresses the application asks the desktop to open.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // Registered with setUrlHandler by its slot name "open", so QDesktopServices calls it with
    // each address instead of the desktop doing so.
    void open(const QUrl& url) { opened << url; }
};

class TestClaudeCodeHelpPanel : public QObject {
    Q_OBJECT
private slots:
    void showsTheThreeStepsWithTheirExactTexts();
    void copyButtonsPutExactlyTheCommandOnTheClipboard_data();
    void copyButtonsPutExactlyTheCommandOnTheClipboard();
    void linkOpensOnlyWebAndMailAddresses_data();
    void linkOpensOnlyWebAndMailAddresses();
    void hideButtonRunsOnDismiss();
    void descriptionsWrapAtANarrowWidth();
    void titleEndsInAnEllipsisWhenNarrow();
};

// Collects the texts of all descendant labels in findChildren order and leaves out empty ones, so
// the expected lists hold only visible text.
static QStringList labelTexts(const QWidget* widget)
{
    QStringList texts;
    for (const QLabel* label : widget->findChildren<QLabel*>())
        if (!label->text().isEmpty())
            texts << label->text();
    return texts;
}

// True when some pixel of the widget's drawing is (nearly) `colour`: text is anti-aliased.
static bool drawsColour(QWidget* widget, const QColor& colour)
{
    const QImage image = widget->grab().toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // A summed channel distance under 40 counts as a match, so anti-aliased edges still
            // hit: (250,10,10) against (255,0,0) differs by 25.
            if (std::abs(pixel.red() - colour.red()) + std::abs(pixel.green() - colour.green())
                    + std::abs(pixel.blue() - colour.blue()) < 40)
                return true;
        }
    return false;
}

void TestClaudeCodeHelpPanel::showsTheThreeStepsWithTheirExactTexts()
{
    // Passes an empty callback, since this test never clicks hide.
    ClaudeCodeHelpPanel panel({});
    auto* title = panel.findChild<ElidedLabel*>(QStringLiteral("setupHelpTitle"));
    QVERIFY(title);
    QCOMPARE(title->text(), QStringLiteral("Getting Claude Code Working"));
    QCOMPARE(panel.hideButton()->toolTip(), QStringLiteral("Hide help"));

    const auto& rows = panel.rows();
    QCOMPARE(rows.size(), 3);

    QCOMPARE(labelTexts(rows[0]), (QStringList { "Get Started",
                                                 "Type the following command in the terminal below to launch Claude.",
                                                 "claude" }));
    QCOMPARE(labelTexts(rows[1]),
             (QStringList { "Check Installation",
                            "If nothing happens, verify Claude Code is installed by running this command.",
                            "claude --version" }));
    QCOMPARE(labelTexts(rows[2]),
             (QStringList { "Need to Install?",
                            "Follow the official installation guide to set up Claude Code on your system.",
                            "Claude Code Installation Guide" }));

    // The first two rows carry a command: a copy button, no link, and a divider inset by 16 in the
    // app border colour.
    for (int i = 0; i < 2; ++i) {
        QVERIFY(rows[i]->copyButton());
        QCOMPARE(rows[i]->copyButton()->toolTip(), QStringLiteral("Copy to clipboard"));
        QVERIFY(!rows[i]->linkButton());
        QVERIFY(rows[i]->divider());
        QCOMPARE(rows[i]->divider()->leadingInset(), 16);
        QCOMPARE(rows[i]->divider()->color(), Palette::appBorder());
    }
    // The link's text is drawn in the accent colour, also inside its button.
    QVERIFY(rows[2]->linkButton());
    auto* linkLabel = rows[2]->linkButton()->findChild<QLabel*>();
    QCOMPARE(linkLabel->text(), QStringLiteral("Claude Code Installation Guide"));
    QVERIFY(drawsColour(linkLabel, Palette::appAccent()));
    QVERIFY(!rows[2]->copyButton());
    QVERIFY(!rows[2]->divider());
    QVERIFY(rows[2]->linkButton());
    QCOMPARE(rows[2]->linkURL(), ClaudeCodeHelpPanel::installationGuideURL());
    QVERIFY(!ClaudeCodeHelpPanel::installationGuideURL().isEmpty());
}

void TestClaudeCodeHelpPanel::copyButtonsPutExactlyTheCommandOnTheClipboard_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("expected");
    QTest::newRow("get started") << 0 << "claude";
    QTest::newRow("check installation") << 1 << "claude --version";
}

void TestClaudeCodeHelpPanel::copyButtonsPutExactlyTheCommandOnTheClipboard()
{
    QFETCH(int, row);
    QFETCH(QString, expected);
    ClaudeCodeHelpPanel panel({});
    panel.show();
    // Seeds the clipboard with other text, so a click that copies nothing fails the comparison.
    QGuiApplication::clipboard()->setText(QStringLiteral("something long that was there before\n"));

    QTest::mouseClick(panel.rows()[row]->copyButton(), Qt::LeftButton);
    QCOMPARE(QGuiApplication::clipboard()->text(), expected);
}

void TestClaudeCodeHelpPanel::linkOpensOnlyWebAndMailAddresses_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("opens");
    // Only the http and https rows open. An invalid address, an empty one, a file or a custom
    // scheme must not reach any handler.
    QTest::newRow("https") << "https://example.com/guide#install" << true;
    QTest::newRow("http") << "http://example.com/guide" << true;
    QTest::newRow("not an address") << "http://exa mple.com/%%" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("local file") << "file:///etc/passwd" << false;
    QTest::newRow("custom scheme") << "x-run:whatever" << false;
}

void TestClaudeCodeHelpPanel::linkOpensOnlyWebAndMailAddresses()
{
    QFETCH(QString, address);
    QFETCH(bool, opens);
    UrlRecorder recorder;
    // Sets handlers for all five schemes, including those that must not open, so any address the
    // row passes on is recorded instead of launched.
    for (const char* scheme : { "http", "https", "mailto", "file", "x-run" })
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &recorder, "open");

    HelpStepRow row(QStringLiteral("t"), QStringLiteral("d"), std::nullopt, QStringLiteral("Guide"), address, false);
    row.show();
    QTest::mouseClick(row.linkButton(), Qt::LeftButton);

    // Removed before comparing, because a failing QCOMPARE returns and would leave the handlers
    // set for later tests.
    for (const char* scheme : { "http", "https", "mailto", "file", "x-run" })
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    QCOMPARE(recorder.opened.size(), opens ? 1 : 0);
    if (opens)
        QCOMPARE(recorder.opened.first(), QUrl(address));
}

void TestClaudeCodeHelpPanel::hideButtonRunsOnDismiss()
{
    // Counts calls, so more than one invocation per click also fails.
    int dismissed = 0;
    ClaudeCodeHelpPanel panel([&] { ++dismissed; });
    panel.show();
    QTest::mouseClick(panel.hideButton(), Qt::LeftButton);
    QCOMPARE(dismissed, 1);
    QCOMPARE(panel.hideButton()->size(), QSize(20, 20));
}

void TestClaudeCodeHelpPanel::descriptionsWrapAtANarrowWidth()
{
    ClaudeCodeHelpPanel panel({});
    // heightForWidth returns -1 when the layout does not trade height for width, and then the size
    // hint gives the wide height.
    const int wideHeight = panel.heightForWidth(900) > 0 ? panel.heightForWidth(900) : panel.sizeHint().height();
    const int narrowHeight = panel.heightForWidth(360);
    QVERIFY2(narrowHeight > wideHeight, qPrintable(QStringLiteral("%1 <= %2").arg(narrowHeight).arg(wideHeight)));

    // Gets exactly the height it asked for at 360, so the checks below show that the layout passes
    // that height on to the description.
    panel.resize(360, narrowHeight);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    const QLabel* description = panel.rows()[1]->descriptionLabel();
    // The whole text is shown: the label got the height its wrapped lines need.
    QVERIFY(description->height() >= description->heightForWidth(description->width()));
    // At 360 pixels the check-installation text needs at least two lines.
    QVERIFY(description->height() >= QFontMetrics(description->font()).height() * 2);
}

void TestClaudeCodeHelpPanel::titleEndsInAnEllipsisWhenNarrow()
{
    ClaudeCodeHelpPanel panel({});
    panel.resize(220, panel.sizeHint().height());
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    auto* title = panel.findChild<ElidedLabel*>(QStringLiteral("setupHelpTitle"));
    QVERIFY(title);
    // The title stops before the hide button and shows that it was shortened.
    QVERIFY(title->mapTo(&panel, QPoint(title->width() - 1, 0)).x() < panel.hideButton()->mapTo(&panel, QPoint(0, 0)).x());
    // U+2026 is the horizontal ellipsis.
    QVERIFY(title->shownText().endsWith(QChar(0x2026)));
    QVERIFY(title->fontMetrics().horizontalAdvance(title->shownText()) <= title->width());

    panel.resize(600, panel.height());
    // Lets the resize reach the label before its shown text is read.
    QCoreApplication::processEvents();
    QCOMPARE(title->shownText(), QStringLiteral("Getting Claude Code Working"));
}

// The .moc include is needed because the Q_OBJECT classes are declared in this .cpp file.
QTEST_MAIN(TestClaudeCodeHelpPanel)
#include "test_claude_code_help_panel.moc"
