/*
 * Turns left-button drags on the strip into calls to the width setter, starting from the width
 * read through the getter when the drag begins. A press records the pointer's window position.
 * Moves are ignored until the pointer is 10 points away, and a left release ends the drag. For
 * example, with a start width of 300, bounds 200 to 600 and the pointer 150 points to the left,
 * 300 - 150 = 150 is clamped to 200.
 */
#include "workspace/DraggableDivider.h"

#include <QMouseEvent>

#include <cmath>

DraggableDivider::DraggableDivider(std::function<qreal()> width, std::function<void(qreal)> setWidth,
                                   qreal minWidth, qreal maxWidth, bool reverseDirection, QWidget* parent)
    : QWidget(parent)
    , m_width(std::move(width))
    , m_setWidth(std::move(setWidth))
    , m_minWidth(minWidth)
    , m_maxWidth(maxWidth)
    , m_reverseDirection(reverseDirection)
{
    setObjectName(QStringLiteral("draggableDivider"));
    setFixedWidth(kStripWidth);
    setCursor(Qt::SizeHorCursor);
    // Transparent, but the whole strip takes the pointer.
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(false);
}

void DraggableDivider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_pressed = true;
    m_pressPosition = event->scenePosition();
    event->accept();
}

void DraggableDivider::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed)
        return;
    const QPointF translation = event->scenePosition() - m_pressPosition;
    // Once a drag has begun, the distance check is skipped, so moving back near the press point
    // keeps updating the width.
    if (!m_isDragging && std::hypot(translation.x(), translation.y()) < kDragStartDistance)
        return;
    dragChanged(translation);
}

void DraggableDivider::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing any other button leaves a left-button drag running.
    if (event->button() == Qt::LeftButton)
        endDrag();
}

void DraggableDivider::dragChanged(const QPointF& translation)
{
    if (!m_isDragging) {
        m_startWidth = m_width();
        m_isDragging = true;
    }
    const qreal distance = m_reverseDirection ? -translation.x() : translation.x();
    // The width is clamped up to the minimum first and then down to the maximum, so if minWidth
    // exceeds maxWidth the result is maxWidth.
    qreal width = std::max(m_startWidth + distance, m_minWidth);
    width = std::min(width, m_maxWidth);
    m_setWidth(width);
}

void DraggableDivider::endDrag()
{
    m_pressed = false;
    m_isDragging = false;
}
