/*
 * Tests the link popover, the colour picker popover and the popover placement rule. LinkLog builds
 * link popovers whose apply, remove and embed callbacks each append a text entry, so a test checks
 * which callbacks fired, in what order and with what text, by comparing the entry list. The colour
 * picker tests read each cell's "ringed" property and accessible name through ringedCells, count
 * the colours a click reports, and sample pixels of a grabbed image. The placement tests call
 * PopoverWindow::placement directly with an anchor rect, a popover size and a screen rect, and
 * compare the frame it returns.
 */
#include "editor/ColorPickerPopover.h"
#include "editor/LinkPopover.h"
#include "editor/PopoverWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

// Each entry wraps the callback's text in brackets, so leading and trailing spaces stay visible in
// comparisons, for example "apply [   ]" for three typed spaces.
struct LinkLog {
    QStringList entries;
    // The caller owns the returned popover; the callbacks capture this LinkLog, so it must outlive
    // the popover, which each test ensures by declaring the log first. When withEmbed is false the
    // embed callback stays empty, and the popover then offers no embed button.
    LinkPopover* make(std::optional<QString> current, bool withEmbed)
    {
        LinkPopover::TextCallback embed;
        if (withEmbed)
            embed = [this](const QString& text) { entries << QStringLiteral("embed [%1]").arg(text); };
        return new LinkPopover(
            std::move(current), [this](const QString& text) { entries << QStringLiteral("apply [%1]").arg(text); },
            [this] { entries << QStringLiteral("remove"); }, embed);
    }
};

// Returns the accessible names of the ringed cells in cell order; an empty list means no cell
// matched the selected colour.
QStringList ringedCells(const ColorPickerPopover& picker)
{
    QStringList ringed;
    for (QAbstractButton* cell : picker.cells())
        if (cell->property("ringed").toBool())
            ringed << cell->accessibleName();
    return ringed;
}

} // namespace

class TestPopovers : public QObject {
    Q_OBJECT
private slots:
    void addsLinkWhenNoneIsSelected();
    void editsExistingLink();
    void appliesTextExactlyAndNeverEmpty();
    void embedsEditedTextAndRemovesWhateverTheField();

    void listsTheTwelveColours();
    void ringsOnlyAnEqualColour_data();
    void ringsOnlyAnEqualColour();
    void reportsClickedColour();
    void drawsRingAndGrid();

    void opensBelowOrAboveItsButton_data();
    void opensBelowOrAboveItsButton();
};

void TestPopovers::addsLinkWhenNoneIsSelected()
{
    LinkLog log;
    // With no current link the popover is in its add form: no URL chip, no embed or remove button,
    // and Apply stays disabled until the field holds text.
    std::unique_ptr<LinkPopover> popover(log.make(std::nullopt, true)); // embed is only offered for a link
    popover->show();
    QVERIFY(QTest::qWaitForWindowExposed(popover.get()));
    QCOMPARE(popover->width(), 300);
    QCOMPARE(popover->titleLabel()->text(), QStringLiteral("Add Link"));
    QCOMPARE(popover->urlText(), QString());
    QVERIFY(popover->addressField()->placeholderText().startsWith(QStringLiteral("https://")));
    QVERIFY(!popover->embedButton());
    QVERIFY(!popover->urlChip());
    QVERIFY(!popover->removeButton());
    QVERIFY(!popover->applyButton()->isEnabled());
    // A single typed character is enough to enable Apply.
    QTest::keyClicks(popover->addressField(), QStringLiteral("x"));
    QVERIFY(popover->applyButton()->isEnabled());
}

void TestPopovers::editsExistingLink()
{
    LinkLog log;
    std::unique_ptr<LinkPopover> popover(log.make(QStringLiteral("https://example.com/a"), true));
    popover->show();
    QVERIFY(QTest::qWaitForWindowExposed(popover.get()));
    // The window must be active before the address field can take focus; QTRY_VERIFY then waits
    // for the focus to arrive.
    QApplication::setActiveWindow(popover.get());
    QCOMPARE(popover->titleLabel()->text(), QStringLiteral("Edit Link"));
    QCOMPARE(popover->urlText(), QStringLiteral("https://example.com/a"));
    QTRY_VERIFY(popover->addressField()->hasFocus());
    QVERIFY(popover->urlChip());
    QCOMPARE(popover->embedButton()->toolTip(), QStringLiteral("Convert to rich preview card with thumbnail"));
    QVERIFY(popover->removeButton());
    QVERIFY(popover->applyButton()->isEnabled());
    // "Remove" sits left of "Cancel", which sits left of "Apply".
    QVERIFY(popover->removeButton()->x() < popover->cancelButton()->x());
    QVERIFY(popover->cancelButton()->x() < popover->applyButton()->x());

    // Without an embed callback there is no "Display as:" section, even for a link.
    std::unique_ptr<LinkPopover> plain(log.make(QStringLiteral("https://example.com/a"), false));
    QVERIFY(!plain->embedButton());
    QVERIFY(plain->removeButton());
    // Building and showing popovers fires no callback.
    QVERIFY(log.entries.isEmpty());
}

void TestPopovers::appliesTextExactlyAndNeverEmpty()
{
    LinkLog log;
    std::unique_ptr<LinkPopover> popover(log.make(QStringLiteral("https://example.com"), true));
    popover->show();
    // With the field empty, Apply is disabled and neither Return nor the embed button records
    // anything.
    popover->addressField()->clear();
    QVERIFY(!popover->applyButton()->isEnabled());
    QTest::keyClick(popover->addressField(), Qt::Key_Return);
    QTest::mouseClick(popover->embedButton(), Qt::LeftButton);
    QVERIFY(log.entries.isEmpty());

    // Three spaces count as text: Return applies them unchanged, and the surrounding spaces of the
    // next address are kept too, so nothing is trimmed.
    QTest::keyClicks(popover->addressField(), QStringLiteral("   "));
    QTest::keyClick(popover->addressField(), Qt::Key_Return);
    popover->addressField()->setText(QStringLiteral(" www.example.org/x "));
    QTest::mouseClick(popover->applyButton(), Qt::LeftButton);
    QCOMPARE(log.entries, (QStringList { "apply [   ]", "apply [ www.example.org/x ]" }));
}

void TestPopovers::embedsEditedTextAndRemovesWhateverTheField()
{
    LinkLog log;
    std::unique_ptr<LinkPopover> popover(log.make(QStringLiteral("https://old.example"), true));
    popover->show();
    popover->addressField()->setText(QStringLiteral("https://new.example"));
    QTest::mouseClick(popover->urlChip(), Qt::LeftButton); // shows the current form only
    // Embed passes the edited field text, not the link the popover opened with.
    QTest::mouseClick(popover->embedButton(), Qt::LeftButton);
    // Remove fires even with the field cleared.
    popover->addressField()->clear();
    QTest::mouseClick(popover->removeButton(), Qt::LeftButton);
    QCOMPARE(log.entries, (QStringList { "embed [https://new.example]", "remove" }));
}

void TestPopovers::listsTheTwelveColours()
{
    // Cell order matters to later tests: index 3 is QColor(239, 68, 68) and index 6 is QColor(34,
    // 197, 94).
    const QList<QColor> expected {
        QColor(0xEB, 0xEC, 0xF0), QColor(255, 255, 255), QColor(0x9C, 0xA3, 0xAF), QColor(0xEF, 0x44, 0x44),
        QColor(0xF9, 0x73, 0x16), QColor(0xEA, 0xB3, 0x08), QColor(0x22, 0xC5, 0x5E), QColor(0x14, 0xB8, 0xA6),
        QColor(0x3B, 0x82, 0xF6), QColor(0x63, 0x66, 0xF1), QColor(0xA8, 0x55, 0xF7), QColor(0xEC, 0x48, 0x99),
    };
    QCOMPARE(ColorPickerPopover::colors(), expected);
}

void TestPopovers::ringsOnlyAnEqualColour_data()
{
    QTest::addColumn<QColor>("selected");
    QTest::addColumn<QStringList>("ringed");
    QTest::newRow("body colour") << QColor(235, 236, 240) << QStringList { "#ebecf0" };
    // Components read back from a stored page as fractions still match their cell.
    QTest::newRow("body colour as fractions")
        << QColor::fromRgbF(235 / 255.0f, 236 / 255.0f, 240 / 255.0f) << QStringList { "#ebecf0" };
    QTest::newRow("white") << QColor(Qt::white) << QStringList { "#ffffff" };
    QTest::newRow("red") << QColor(239, 68, 68) << QStringList { "#ef4444" };
    // The red component is 236 rather than the first cell's 235, so no cell is ringed; the match
    // must be exact.
    QTest::newRow("one step off") << QColor(236, 236, 240) << QStringList {};
    QTest::newRow("link colour") << QColor(0x04, 0x59, 0xFE) << QStringList {};
    // Same RGB as the red cell, but alpha 128 makes it unequal.
    QTest::newRow("half transparent red") << QColor(239, 68, 68, 128) << QStringList {};
    QTest::newRow("invalid") << QColor() << QStringList {};
}

void TestPopovers::ringsOnlyAnEqualColour()
{
    QFETCH(QColor, selected);
    // No callback is given here, since only the initial ring is checked.
    ColorPickerPopover picker(selected, {});
    QTEST(ringedCells(picker), "ringed");
}

void TestPopovers::reportsClickedColour()
{
    QList<QColor> reported;
    ColorPickerPopover picker(QColor(239, 68, 68), [&](const QColor& color) { reported << color; });
    picker.show();
    // Clicking all twelve cells in order reports the colours in palette order; then cells()[3],
    // ringed because the picker opened on red, reports again, giving 13 entries with red last.
    for (QAbstractButton* cell : picker.cells())
        QTest::mouseClick(cell, Qt::LeftButton);
    QTest::mouseClick(picker.cells()[3], Qt::LeftButton); // the ringed cell still reports
    QCOMPARE(reported.size(), 13);
    QCOMPARE(reported.mid(0, 12), ColorPickerPopover::colors());
    QCOMPARE(reported.last(), QColor(239, 68, 68));
}

void TestPopovers::drawsRingAndGrid()
{
    ColorPickerPopover picker(QColor(239, 68, 68), {});
    picker.show();
    QVERIFY(QTest::qWaitForWindowExposed(&picker));
    // Six 28-point columns 4 apart, two rows of 24-point circles 4 apart, 12 around.
    QCOMPARE(picker.size(), QSize(12 + 6 * 28 + 5 * 4 + 12, 12 + 24 + 4 + 24 + 12));
    const QImage image = picker.grab().toImage();
    // Pixel (2, 2) lies inside the 12-point margin, so it checks the popover's background.
    QCOMPARE(image.pixelColor(2, 2), QColor(0x1C, 0x1E, 0x22));
    auto circleTop = [&](int index) {
        const QWidget* cell = picker.cells()[index];
        // The circle's centre is the middle of the 28-point cell; its ring covers rows 1 and 2.
        const QPoint centre = cell->geometry().topLeft() + QPoint(14, 14);
        // Returns the pixel two rows below the cell's top on the centre column, where the ring is
        // drawn, and the centre pixel, which shows the fill.
        return std::pair { image.pixelColor(centre.x(), cell->geometry().top() + 2), image.pixelColor(centre) };
    };
    const auto [redEdge, redCentre] = circleTop(3);
    QCOMPARE(redCentre, QColor(239, 68, 68));
    // The ringed red cell shows a light, near-neutral pixel at its top edge, so the ring is drawn
    // over the fill there.
    QVERIFY2(redEdge.lightness() > 200 && std::abs(redEdge.red() - redEdge.blue()) < 40, qPrintable(redEdge.name()));
    const auto [greenEdge, greenCentre] = circleTop(6);
    QCOMPARE(greenCentre, QColor(34, 197, 94));
    // The unringed green cell shows its own green at the same row.
    QVERIFY2(greenEdge.green() > greenEdge.red() + 100, qPrintable(greenEdge.name()));
    // Cell 6 starts the second row, one 24-point circle plus the 4-point gap below the first.
    QCOMPARE(picker.cells()[6]->geometry().top() - picker.cells()[0]->geometry().top(), 28);
}

void TestPopovers::opensBelowOrAboveItsButton_data()
{
    // A 28-point button, a 300 x 200 popover, a 1280 x 900 screen.
    QTest::addColumn<QRect>("anchor");
    QTest::addColumn<QRect>("frame");
    const int gap = PopoverWindow::arrowGap;
    // x = 500 + 14 - 150 = 364, which centres the frame on the anchor; y = the anchor's bottom,
    // 128, plus the arrow gap.
    QTest::newRow("room below") << QRect(500, 100, 28, 28) << QRect(364, 128 + gap, 300, 200);
    // Below would need 828 + gap + 200, which is past 900, so the frame goes above: 800 - gap -
    // 200.
    QTest::newRow("no room below: above the button") << QRect(500, 800, 28, 28) << QRect(364, 800 - gap - 200, 300, 200);
    // The anchor's bottom is 900 - 200 - gap, so the frame placed below ends exactly at 900 and
    // still counts as fitting.
    QTest::newRow("just enough room below") << QRect(500, 900 - 200 - gap - 28, 28, 28) << QRect(364, 900 - 200, 300, 200);
    // Centred, x would be 1134 and the frame would end at 1434, so it is moved left to 1280 - 300
    // = 980.
    QTest::newRow("near the right edge") << QRect(1270, 100, 28, 28) << QRect(980, 128 + gap, 300, 200);
    // The anchor spans rows 150 to 770, so 200 points fit neither below nor above; the frame is
    // pinned to the screen bottom, 900 - 200 = 700, and overlaps the anchor.
    QTest::newRow("room neither below nor above") << QRect(500, 150, 28, 620) << QRect(364, 700, 300, 200);
}

void TestPopovers::opensBelowOrAboveItsButton()
{
    QFETCH(QRect, anchor);
    QFETCH(QRect, frame);
    const QRect placed = PopoverWindow::placement(anchor, QSize(300, 200), QRect(0, 0, 1280, 900));
    QCOMPARE(placed, frame);
    // It never covers its own button when there is room on either side.
    if (QTest::currentDataTag() != QByteArray("room neither below nor above"))
        QVERIFY(!placed.intersects(anchor));
}

QTEST_MAIN(TestPopovers)
#include "test_popovers.moc"
