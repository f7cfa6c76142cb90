#pragma once

#include <QPointF>
#include <QWidget>

#include <functional>

// The invisible 24-point strip between two columns with which the user resizes one of them. A drag
// starts once the pointer has moved 10 points; the width then follows the pointer one to one
// (measured in window coordinates, since the strip itself moves as the column grows), clamped to
// its bounds.
class DraggableDivider final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kStripWidth = 24;
    static constexpr qreal kDragStartDistance = 10;

    // `reverseDirection` negates the drag: for a column that lies to the right of the strip.
    DraggableDivider(std::function<qreal()> width, std::function<void(qreal)> setWidth, qreal minWidth,
                     qreal maxWidth, bool reverseDirection, QWidget* parent = nullptr);

    bool isDragging() const { return m_isDragging; }
    qreal startWidth() const { return m_startWidth; }
    qreal minWidth() const { return m_minWidth; }
    qreal maxWidth() const { return m_maxWidth; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void dragChanged(const QPointF& translation);
    void endDrag();

    std::function<qreal()> m_width;
    std::function<void(qreal)> m_setWidth;
    qreal m_minWidth;
    qreal m_maxWidth;
    bool m_reverseDirection;
    bool m_isDragging = false;
    qreal m_startWidth = 0;
    bool m_pressed = false;
    QPointF m_pressPosition;
};
