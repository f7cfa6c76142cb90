#include "editor/ToolbarPlacement.h"

#include <algorithm>

namespace ToolbarPlacement {

namespace {

QRectF frameFrom(qreal wantedLeft, const QRectF& anchor, qreal panelWidth, QSizeF size)
{
    const qreal left = std::max(std::min(wantedLeft, panelWidth - size.width() - margin), margin);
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

} // namespace ToolbarPlacement
