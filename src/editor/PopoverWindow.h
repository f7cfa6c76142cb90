#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

// A popover: a popup window below its anchor button, holding one content widget. A click outside
// closes it; a click on the anchor itself only closes it (the press is not replayed to the anchor,
// which would open it again). It deletes itself once hidden, after telling its owner.
class PopoverWindow : public QWidget {
public:
    PopoverWindow(QWidget* content, QWidget* anchor, std::function<void()> onDismissed);

    void showBelowAnchor();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    static constexpr int arrowGap = 6;
    QPointer<QWidget> m_anchor;
    std::function<void()> m_onDismissed;
};
