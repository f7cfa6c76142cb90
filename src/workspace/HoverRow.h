#pragma once

#include <QWidget>

// A row that lights while the pointer is over it and acts on a left click released inside it.
class HoverRow : public QWidget {
public:
    using QWidget::QWidget;

    // Lights the row exactly when the pointer is over it now. Enter and leave events alone miss
    // a row that moves under a still pointer (a scroll) or a pointer that moved while an alert
    // had it.
    void followPointer();

protected:
    bool event(QEvent* event) override;
    virtual void hoverChanged(bool hovered) = 0;
    virtual void activated() = 0;

    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool m_pressed = false;
};
