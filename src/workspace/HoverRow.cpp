#include "workspace/HoverRow.h"

#include <QMouseEvent>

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
    const bool clicked = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (clicked)
        activated();
}
