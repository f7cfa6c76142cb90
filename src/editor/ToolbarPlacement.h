#pragma once

#include <QRectF>
#include <QSizeF>

#include <optional>

// Where the floating formatting toolbar goes over the page text. All rectangles are in the panel's
// coordinates (origin top-left, y downwards). The toolbar sits 8 points above its anchor, centred
// on a selection or starting at the left edge of a line, and keeps 16 points from the panel's left,
// top and right edges; when the panel is too narrow for both sides the left margin wins.
namespace ToolbarPlacement {

constexpr qreal margin = 16;
constexpr qreal gapAboveAnchor = 8;

// The toolbar's frame over a selection; none when there is no selection or no rectangle for it
// (the toolbar is then hidden).
std::optional<QRectF> atSelection(bool hasSelection, const std::optional<QRectF>& selectionRect, qreal panelWidth,
                                  QSizeF toolbarSize);

// The toolbar's frame over the line whose "more" icon was clicked.
QRectF atMoreIcon(const QRectF& lineRect, qreal panelWidth, QSizeF toolbarSize);

// `frame` moved as little as needed to stay over `pageArea` (the page column) and inside `window`,
// both in the window's coordinates. Where the page area has room, the bar keeps `margin` from its
// sides; where it has not, the bar is centred over it, and a bar wider than the page area ends at
// its right edge, reaching over the column on the left rather than over the terminal on the right.
// It always keeps `margin` inside the window, the left and top margins winning.
QRectF keptInside(const QRectF& frame, const QRectF& pageArea, const QRectF& window);

} // namespace ToolbarPlacement
