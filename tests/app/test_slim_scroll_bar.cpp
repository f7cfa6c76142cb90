// The slim scroll bar is painted by hand in place of a style sheet that did the same; the sheet is
// kept here as the reference the bar must match pixel for pixel, in size, handle and hover.

#include "app/SlimScrollBar.h"

#include <QApplication>
#include <QHoverEvent>
#include <QImage>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QtTest>

namespace {

// Builds the reference sheet from a Look. The handle's radius is half the width by integer
// division, so a width of 7 gives 3. The arrow buttons get zero height and the pages no
// background, so only trough and handle are drawn. The hover rule is added only when the look has
// a valid hover colour.
QString sheetFor(const SlimScrollBar::Look& look)
{
    // Each channel, alpha included, is written as the 0-255 integer that QColor returns.
    const auto rgba = [](const QColor& c) {
        return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
    };
    QString sheet = QStringLiteral("QScrollBar:vertical { width: %1px; background: %2; margin: 0; }"
                                   "QScrollBar::handle:vertical { background: %3; border-radius: %4px; min-height: %5px; }"
                                   "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                                   "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
                        .arg(look.width)
                        .arg(rgba(look.trough), rgba(look.handle))
                        .arg(look.width / 2)
                        .arg(look.minimumHandleLength);
    if (look.hoveredHandle.isValid())
        sheet += QStringLiteral("QScrollBar::handle:vertical:hover { background: %1; }").arg(rgba(look.hoveredHandle));
    return sheet;
}

// The range always starts at 0, so only its maximum is given.
struct Position {
    int maximum;
    int pageStep;
    int value;
};

// The range is set before the value because setValue clamps to the current range. With the default
// maximum, a value of 400 would be cut down before the new range arrived. Each bar's width comes
// from its own size hint.
void place(QScrollBar& bar, const Position& position, int height)
{
    bar.setRange(0, position.maximum);
    bar.setPageStep(position.pageStep);
    bar.setValue(position.value);
    bar.resize(bar.sizeHint().width(), height);
}

// The bar drawn over an opaque ground, so that its own transparency shows in the pixels.
QImage drawn(QScrollBar& bar)
{
    // The opaque fill lets the bar's transparent trough and handle blend into definite colours, so
    // a difference in alpha shows up as a pixel difference.
    QImage image(bar.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(30, 32, 36));
    bar.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

void hoverHandle(QScrollBar& bar, const QPoint& at)
{
    // The attribute marks the bar as under the mouse, as a real cursor entering it would. The
    // hover event then supplies the position.
    bar.setAttribute(Qt::WA_UnderMouse);
    QHoverEvent move(QEvent::HoverMove, QPointF(at), QPointF(at), QPointF(at));
    QApplication::sendEvent(&bar, &move);
}

} // namespace

// Compares a SlimScrollBar with a plain QScrollBar styled by sheetFor, in both static pictures and
// mouse behaviour.
class TestSlimScrollBar : public QObject {
    Q_OBJECT

private slots:
    void matchesTheStyleSheet_data();
    void matchesTheStyleSheet();
    void dragsLikeTheStyleSheet();
};

void TestSlimScrollBar::matchesTheStyleSheet_data()
{
    QTest::addColumn<int>("look"); // 0 list, 1 list on a trough, 2 field
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("pageStep");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("hovered");

    QTest::newRow("list, top") << 0 << 400 << 300 << 0 << 300 << false;
    QTest::newRow("list, middle, hovered") << 0 << 400 << 300 << 170 << 300 << true;
    QTest::newRow("list, bottom") << 0 << 400 << 300 << 400 << 300 << false;
    // A page of 200 against a maximum of 100000 would give a sliver of a handle, so the minimum
    // handle length decides its size. The odd height 301 checks rounding.
    QTest::newRow("list, long document: shortest handle") << 0 << 100000 << 200 << 50000 << 301 << false;
    // A maximum of 0 means there is nothing to scroll; both bars must still draw the same.
    QTest::newRow("list, nothing to scroll") << 0 << 0 << 300 << 0 << 300 << false;
    QTest::newRow("editor on its trough, hovered") << 1 << 2000 << 500 << 777 << 517 << true;
    QTest::newRow("editor on its trough, top") << 1 << 2000 << 500 << 0 << 517 << false;
    QTest::newRow("field, top") << 2 << 60 << 40 << 0 << 40 << false;
    QTest::newRow("field, bottom, hovered") << 2 << 60 << 40 << 60 << 40 << true;
    QTest::newRow("field, shortest handle") << 2 << 5000 << 40 << 1234 << 90 << false;
}

void TestSlimScrollBar::matchesTheStyleSheet()
{
    QFETCH(int, look);
    QFETCH(int, maximum);
    QFETCH(int, pageStep);
    QFETCH(int, value);
    QFETCH(int, height);
    QFETCH(bool, hovered);

    // Look 1 is the list look given an explicit trough colour.
    const SlimScrollBar::Look chosen = look == 0 ? SlimScrollBar::listLook()
        : look == 1                              ? SlimScrollBar::listLook(QColor(0x1e, 0x1f, 0x22))
                                                 : SlimScrollBar::fieldLook();
    QScrollBar styled(Qt::Vertical);
    styled.setStyleSheet(sheetFor(chosen));
    SlimScrollBar painted(chosen);

    // Size hints are compared first because place() sizes each bar from its own hint.
    QCOMPARE(painted.sizeHint(), styled.sizeHint());
    place(styled, { maximum, pageStep, value }, height);
    place(painted, { maximum, pageStep, value }, height);
    if (hovered) {
        // The middle of the bar at the handle's height: on the handle for both, or for neither.
        QStyleOptionSlider option;
        option.initFrom(&styled);
        option.orientation = Qt::Vertical;
        option.minimum = 0;
        option.maximum = maximum;
        option.pageStep = pageStep;
        option.sliderPosition = value;
        option.sliderValue = value;
        const QRect handle = styled.style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, &styled);
        hoverHandle(styled, handle.center());
        hoverHandle(painted, handle.center());
    }
    // QImage equality compares every pixel, so a one-pixel difference in size, handle or colour
    // fails.
    QCOMPARE(drawn(painted), drawn(styled));
}

void TestSlimScrollBar::dragsLikeTheStyleSheet()
{
    QScrollBar styled(Qt::Vertical);
    styled.setStyleSheet(sheetFor(SlimScrollBar::listLook()));
    SlimScrollBar painted(SlimScrollBar::listLook());
    for (QScrollBar* bar : { static_cast<QScrollBar*>(&styled), static_cast<QScrollBar*>(&painted) }) {
        // The range is 0 to 1000 with a page of 250, on a 400-pixel bar.
        place(*bar, { 1000, 250, 0 }, 400);
        // Press on the handle near the top, drag down, let go; then click the trough below it.
        QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(4, 10));
        // The move carries the left button in its button state so that both bars treat it as a
        // drag of the pressed handle.
        QMouseEvent move(QEvent::MouseMove, QPointF(4, 130), bar->mapToGlobal(QPointF(4, 130)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(bar, &move);
        QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(4, 130));
    }
    // This guards against neither bar moving, in which case equal values would prove nothing.
    QVERIFY(styled.value() > 0);
    QCOMPARE(painted.value(), styled.value());
    for (QScrollBar* bar : { static_cast<QScrollBar*>(&styled), static_cast<QScrollBar*>(&painted) }) {
        // y = 395 lies in the trough below the dragged handle, so the click pages; both bars must
        // land on the same value.
        QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(4, 395));
        QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(4, 395));
    }
    QCOMPARE(painted.value(), styled.value());
}

QTEST_MAIN(TestSlimScrollBar)
#include "test_slim_scroll_bar.moc"
