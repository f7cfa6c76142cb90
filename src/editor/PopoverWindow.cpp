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
    layout->setSizeConstraint(QLayout::SetFixedSize);
    content->setParent(this);
    layout->addWidget(content);
}

void PopoverWindow::showBelowAnchor()
{
    adjustSize();
    const QPoint anchorBottom = m_anchor->mapToGlobal(QPoint(m_anchor->width() / 2, m_anchor->height()));
    QPoint topLeft(anchorBottom.x() - width() / 2, anchorBottom.y() + arrowGap);
    if (const QScreen* screen = m_anchor->screen()) {
        const QRect area = screen->availableGeometry();
        topLeft.setX(std::clamp(topLeft.x(), area.left(), std::max(area.left(), area.right() + 1 - width())));
        topLeft.setY(std::clamp(topLeft.y(), area.top(), std::max(area.top(), area.bottom() + 1 - height())));
    }
    move(topLeft);
    show();
}

void PopoverWindow::mousePressEvent(QMouseEvent* event)
{
    if (!rect().contains(event->position().toPoint()) && m_anchor
        && m_anchor->rect().contains(m_anchor->mapFromGlobal(event->globalPosition().toPoint())))
        setAttribute(Qt::WA_NoMouseReplay);
    QWidget::mousePressEvent(event);
}

void PopoverWindow::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (auto dismissed = std::exchange(m_onDismissed, nullptr))
        dismissed();
    deleteLater();
}

void PopoverWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Color::fromHex(u"1C1E22"));
    painter.setPen(Palette::appBorder());
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
