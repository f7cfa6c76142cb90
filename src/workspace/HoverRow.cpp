/*
 * Turns pointer entry, exit and left clicks on a row into calls to the pure virtual hooks
 * hoverChanged and activated, which subclasses implement.
 */
#include "workspace/HoverRow.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>

void HoverRow::followPointer()
{
    QWidget* underPointer = isVisible() ? QApplication::widgetAt(QCursor::pos()) : nullptr;
    hoverChanged(underPointer == this || isAncestorOf(underPointer));
}

bool HoverRow::event(QEvent* event)
{
    // The window has the pointer again, e.g. after an alert over it has closed.
    if (event->type() == QEvent::WindowActivate)
        followPointer();
    return QWidget::event(event);
}

void HoverRow::enterEvent(QEnterEvent* event)
{
    hoverChanged(true);
    QWidget::enterEvent(event);
}

void HoverRow::leaveEvent(QEvent* event)
{
    hoverChanged(false);
    QWidget::leaveEvent(event);
}

void HoverRow::mousePressEvent(QMouseEvent* event)
{
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void HoverRow::mouseReleaseEvent(QMouseEvent* event)
{
    // A click counts only when a left press on this row is followed by a left release inside its
    // rect, so moving off the row before releasing cancels it.
    const bool clicked = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (clicked)
        activated();
}
