#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

// A popover: a popup window below its anchor button (above it when the screen has no room below), holding one content widget. A click outside
// closes it; a click on the anchor itself only closes it (the press is not replayed to the anchor,
// which would open it again). It deletes itself once hidden, after telling its owner.
class PopoverWindow : public QWidget {
public:
    PopoverWindow(QWidget* content, QWidget* anchor, std::function<void()> onDismissed);

    void showAtAnchor();

    // The popover's frame for an anchor button's frame, both in screen coordinates, kept inside the
    // screen's available area when there is one.
    static QRect placement(const QRect& anchor, const QSize& size, const std::optional<QRect>& screenArea);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

public:
    static constexpr int arrowGap = 6;

private:
    QPointer<QWidget> m_anchor;
    std::function<void()> m_onDismissed;
};
