/*
 * Works out where the floating toolbar's frame goes. The two anchor functions choose a wanted left
 * edge, either centred on a selection or at a line's left. Both then go through frameFrom, which
 * puts the bar above the anchor and inside the panel's margins. keptInside then moves a finished
 * frame into the page column and the window.
 */
#include "editor/ToolbarPlacement.h"

#include <algorithm>

namespace ToolbarPlacement {

namespace {

QRectF frameFrom(qreal wantedLeft, const QRectF& anchor, qreal panelWidth, QSizeF size)
{
    // min runs first and max last, so when the panel is narrower than the bar plus both margins
    // the left margin wins. Example: panel 100 and bar 90 give min(x, -6), then max(…, 16) = 16.
    const qreal left = std::max(std::min(wantedLeft, panelWidth - size.width() - margin), margin);
    // A bar that would rise past the top margin is held at it and covers the anchor instead.
    const qreal top = std::max(anchor.top() - size.height() - gapAboveAnchor, margin);
    return QRectF(QPointF(left, top), size);
}

} // namespace

std::optional<QRectF> atSelection(bool hasSelection, const std::optional<QRectF>& selectionRect, qreal panelWidth,
                                  QSizeF toolbarSize)
{
    if (!hasSelection || !selectionRect)
        return std::nullopt;
    return frameFrom(selectionRect->center().x() - toolbarSize.width() / 2, *selectionRect, panelWidth, toolbarSize);
}

QRectF atMoreIcon(const QRectF& lineRect, qreal panelWidth, QSizeF toolbarSize)
{
    return frameFrom(lineRect.left(), lineRect, panelWidth, toolbarSize);
}

QRectF keptInside(const QRectF& frame, const QRectF& pageArea, const QRectF& window)
{
    const qreal width = frame.width();
    qreal left = frame.left();
    if (pageArea.width() >= width + 2 * margin)
        left = std::clamp(left, pageArea.left() + margin, pageArea.right() - width - margin);
    else
        left = std::min(pageArea.left() + (pageArea.width() - width) / 2, pageArea.right() - width);
    left = std::max(std::min(left, window.right() - width - margin), window.left() + margin);
    const qreal top = std::max(std::min(frame.top(), window.bottom() - frame.height() - margin), window.top() + margin);
    return QRectF(QPointF(left, top), frame.size());
}

} // namespace ToolbarPlacement
