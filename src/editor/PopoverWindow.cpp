/*
 * Places a frameless popup below an anchor widget, holding one content widget inside a 1-pixel
 * painted border. showAtAnchor sizes the window to its content, computes the frame in screen
 * coordinates with placement, and shows it. The popup flag lets Qt close it on outside clicks.
 * hideEvent then runs the dismissal callback and schedules the window's deletion.
 */
#include "editor/PopoverWindow.h"

#include "app/Color.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

PopoverWindow::PopoverWindow(QWidget* content, QWidget* anchor, std::function<void()> onDismissed)
    : QWidget(anchor, Qt::Popup | Qt::FramelessWindowHint)
    , m_anchor(anchor)
    , m_onDismissed(std::move(onDismissed))
{
    auto layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    // With a fixed-size constraint the window follows the content's size hint, so adjustSize gives
    // the content plus the 1-pixel margins.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Reparenting makes the popover own the content, which is deleted along with it.
    content->setParent(this);
    layout->addWidget(content);
}

QRect PopoverWindow::placement(const QRect& anchor, const QSize& size, const std::optional<QRect>& screenArea)
{
    // Centred under the anchor: anchor left 100 and width 40 with a popover 200 wide gives x = 100
    // + 20 - 100 = 20, and the top sits arrowGap pixels below the anchor's bottom.
    const int x = anchor.left() + anchor.width() / 2 - size.width() / 2;
    QRect frame(QPoint(x, anchor.bottom() + 1 + arrowGap), size);
    if (!screenArea)
        return frame;
    const QRect& area = *screenArea;
    // No room below the button: above it, rather than pushed up over it.
    if (frame.bottom() > area.bottom() && anchor.top() - arrowGap - size.height() >= area.top())
        frame.moveBottom(anchor.top() - 1 - arrowGap);
    // The std::max keeps the clamp's upper bound at or above its lower bound when the popover is
    // wider or taller than the area; it is then pinned to the area's left or top edge.
    frame.moveLeft(std::clamp(frame.left(), area.left(), std::max(area.left(), area.right() + 1 - size.width())));
    frame.moveTop(std::clamp(frame.top(), area.top(), std::max(area.top(), area.bottom() + 1 - size.height())));
    return frame;
}

void PopoverWindow::showAtAnchor()
{
    adjustSize();
    const QRect anchor(m_anchor->mapToGlobal(QPoint(0, 0)), m_anchor->size());
    std::optional<QRect> area;
    if (const QScreen* screen = m_anchor->screen())
        area = screen->availableGeometry();
    move(placement(anchor, size(), area).topLeft());
    show();
}

void PopoverWindow::mousePressEvent(QMouseEvent* event)
{
    // m_anchor is a QPointer, so once the anchor is deleted it reads as null and this check is
    // skipped.
    if (!rect().contains(event->position().toPoint()) && m_anchor
        && m_anchor->rect().contains(m_anchor->mapFromGlobal(event->globalPosition().toPoint())))
        setAttribute(Qt::WA_NoMouseReplay);
    QWidget::mousePressEvent(event);
}

void PopoverWindow::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // The callback is cleared before it runs, so a later hide cannot run it a second time.
    if (auto dismissed = std::exchange(m_onDismissed, nullptr))
        dismissed();
    // Deleted from the event loop rather than at once, because the widget is still inside its own
    // event handler.
    deleteLater();
}

void PopoverWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Color::fromHex(u"1C1E22"));
    painter.setPen(Palette::appBorder());
    // The rectangle is shrunk by one pixel so a 1-pixel pen's right and bottom edges fall inside
    // the widget, over the layout's 1-pixel margin.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
