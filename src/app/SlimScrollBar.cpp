/*
 * Draws slim vertical scroll bars through one shared proxy style. Each SlimScrollBar sets that
 * style on itself, and the style reads the bar's Look for its width, minimum handle length and
 * colours whenever Qt asks for metrics, geometry or painting. Other widgets and other controls go
 * to the base style unchanged. listLook and fieldLook give ready-made Looks, and install puts a
 * bar in place as a scroll area's vertical bar.
 */
#include "app/SlimScrollBar.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOptionSlider>

#include <algorithm>
#include <climits>

namespace {

// The handle's outline: a rectangle whose corners are quarter circles as wide as half the bar.
QPainterPath roundedHandle(const QRect& handle, int width)
{
    const QRectF r(handle);
    // The radius is half the bar width, but never more than half the handle's shorter side, so the
    // arcs cannot overlap: width 8 on an 8×24 handle gives radius 4.
    const qreal radius = std::min<qreal>(width / 2.0, std::min(r.width(), r.height()) / 2.0);
    const qreal diameter = 2 * radius;
    QPainterPath path;
    // Traced clockwise from the top edge, with each arcTo turning one corner through a quarter
    // circle.
    path.moveTo(r.x() + radius, r.y());
    path.lineTo(r.right() - radius, r.y());
    path.arcTo(r.right() - diameter, r.y(), diameter, diameter, 90, -90);
    path.lineTo(r.right(), r.bottom() - radius);
    path.arcTo(r.right() - diameter, r.bottom() - diameter, diameter, diameter, 0, -90);
    path.lineTo(r.x() + radius, r.bottom());
    path.arcTo(r.x(), r.bottom() - diameter, diameter, diameter, 270, -90);
    path.lineTo(r.x(), r.y() + radius);
    path.arcTo(r.x(), r.y(), diameter, diameter, 180, -90);
    path.closeSubpath();
    return path;
}

// The geometry and drawing of every slim bar: the whole bar is the groove, the handle is as long as
// the page is to the document but never shorter than the look's minimum. Everything else (hints,
// clicks) is the application style's.
class SlimScrollBarStyle final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        // Only bars of this class get the metrics from their Look.
        if (const auto* bar = dynamic_cast<const SlimScrollBar*>(widget)) {
            if (metric == PM_ScrollBarExtent)
                return bar->look().width;
            if (metric == PM_ScrollBarSliderMin)
                return bar->look().minimumHandleLength;
        }
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override
    {
        const auto* bar = dynamic_cast<const SlimScrollBar*>(widget);
        if (control != CC_ScrollBar || !bar) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        const SlimScrollBar::Look& look = bar->look();
        // A fully transparent trough is not painted at all.
        if (look.trough.alpha() > 0)
            painter->fillRect(option->rect, look.trough);
        // The handle comes from subControlRect below, so drawing and hit testing use the same
        // geometry.
        const QRect handle = subControlRect(control, option, SC_ScrollBarSlider, widget);
        if (handle.isEmpty())
            return;
        // The handle under the pointer, or held by it.
        const bool hovered = (option->state & State_MouseOver) && (option->activeSubControls & SC_ScrollBarSlider);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // Without a valid hovered colour, the handle keeps its normal colour under the pointer.
        painter->fillPath(roundedHandle(handle, look.width),
                          hovered && look.hoveredHandle.isValid() ? look.hoveredHandle : look.handle);
        painter->restore();
    }

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl subControl,
                         const QWidget* widget) const override
    {
        const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (control != CC_ScrollBar || !slider || !dynamic_cast<const SlimScrollBar*>(widget))
            return QProxyStyle::subControlRect(control, option, subControl, widget);
        const QRect groove = slider->rect;
        const int length = groove.height();
        int handleLength = length;
        // With an empty range the handle fills the whole groove.
        if (slider->maximum != slider->minimum) {
            const uint range = uint(slider->maximum - slider->minimum);
            // The handle's share is page step over range plus page step, multiplied in 64 bits: a
            // groove of 200, range 800 and page step 200 give 200*200/1000 = 40.
            handleLength = int((qint64(slider->pageStep) * length) / (range + uint(slider->pageStep)));
            const int minimum = pixelMetric(PM_ScrollBarSliderMin, option, widget);
            // Below the minimum, or for a range above INT_MAX/2, the minimum length is used; the
            // result is then capped at the groove length.
            if (handleLength < minimum || range > INT_MAX / 2)
                handleLength = minimum;
            handleLength = std::min(handleLength, length);
        }
        // sliderPositionFromValue maps the position into the free travel, which is the groove
        // length minus the handle length.
        const int handleTop = groove.top()
            + sliderPositionFromValue(slider->minimum, slider->maximum, slider->sliderPosition, length - handleLength,
                                      slider->upsideDown);
        const QRect handle(groove.left(), handleTop, groove.width(), handleLength);
        switch (subControl) {
        case SC_ScrollBarSlider:
            return handle;
        case SC_ScrollBarSubPage:
            // The page areas run from the groove's ends to the handle, so clicks beside the handle
            // page.
            return QRect(groove.topLeft(), handle.topRight());
        case SC_ScrollBarAddPage:
            return QRect(handle.bottomLeft(), groove.bottomRight());
        case SC_ScrollBarGroove:
            return groove;
        default:
            return {}; // no arrow buttons
        }
    }
};

// One style for all slim bars, made with the first of them.
QStyle* slimStyle()
{
    // QPointer turns null if the style is destroyed, and a new one is then made; parenting it to
    // qApp deletes it with the application.
    static QPointer<QStyle> style;
    if (!style) {
        // The proxy's base style is made from the application style's name.
        style = new SlimScrollBarStyle(QApplication::style()->name());
        style->setParent(qApp);
    }
    return style;
}

} // namespace

SlimScrollBar::Look SlimScrollBar::listLook(const QColor& trough)
{
    return { 8, 24, trough, QColor(255, 255, 255, 51), QColor(255, 255, 255, 89) };
}

SlimScrollBar::Look SlimScrollBar::fieldLook()
{
    return { 6, 20, Qt::transparent, QColor(255, 255, 255, 64), QColor() };
}

SlimScrollBar* SlimScrollBar::install(QAbstractScrollArea* area, const Look& look)
{
    // Created without a parent; setVerticalScrollBar gives the area ownership of the bar.
    auto* bar = new SlimScrollBar(look);
    area->setVerticalScrollBar(bar);
    return bar;
}

SlimScrollBar::SlimScrollBar(const Look& look, QWidget* parent)
    : QScrollBar(Qt::Vertical, parent)
    , m_look(look)
{
    setStyle(slimStyle());
    // Hover events are turned on only when there is a hovered colour, the only case in which
    // State_MouseOver changes the drawing.
    if (m_look.hoveredHandle.isValid())
        setAttribute(Qt::WA_Hover);
}

QSize SlimScrollBar::sizeHint() const
{
    // Room for the minimum handle length plus two bar widths, so a width of 8 and a minimum of 24
    // give 8×40.
    return { m_look.width, 2 * m_look.width + m_look.minimumHandleLength };
}
