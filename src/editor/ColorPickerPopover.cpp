/*
 * Shows twelve fixed colour swatches in a six-column grid on a fixed background colour. The swatch
 * whose RGBA values equal the selected colour is ringed in white. Clicking any swatch passes its
 * colour to the callback.
 */
#include "editor/ColorPickerPopover.h"

#include "app/Color.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QPainter>

namespace {

constexpr int cellSide = 28;
constexpr int circleDiameter = 24;

// One colour: a filled circle, ringed in white when it is the selected text's colour.
class ColorCell : public QAbstractButton {
public:
    ColorCell(const QColor& color, bool ringed, QWidget* parent)
        : QAbstractButton(parent)
        , m_color(color)
        , m_ringed(ringed)
    {
        setFixedSize(cellSide, cellSide);
        // With no focus policy, a click on a swatch leaves keyboard focus where it was.
        setFocusPolicy(Qt::NoFocus);
        setCheckable(false);
        setProperty("ringed", ringed);
        setAccessibleName(color.name());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // An inset of (28 − 24) / 2 = 2 points on each side centres the circle in its cell.
        const QRectF circle((cellSide - circleDiameter) / 2.0, (cellSide - circleDiameter) / 2.0, circleDiameter,
                            circleDiameter);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color);
        painter.drawEllipse(circle);
        if (m_ringed) {
            // A 2-point pen on the outline reaches 1 point beyond the circle, which still lies
            // inside the 2-point inset.
            painter.setPen(QPen(Qt::white, 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(circle);
        }
    }

private:
    QColor m_color;
    bool m_ringed;
};

} // namespace

const QList<QColor>& ColorPickerPopover::colors()
{
    static const QList<QColor> list {
        QColor(235, 236, 240), QColor(Qt::white),    QColor(156, 163, 175), QColor(239, 68, 68),
        QColor(249, 115, 22),  QColor(234, 179, 8),  QColor(34, 197, 94),   QColor(20, 184, 166),
        QColor(59, 130, 246),  QColor(99, 102, 241), QColor(168, 85, 247),  QColor(236, 72, 153),
    };
    return list;
}

bool ColorPickerPopover::sameColor(const QColor& a, const QColor& b)
{
    // Because of this check, an invalid selected colour rings no cell.
    if (!a.isValid() || !b.isValid())
        return false;
    // Comparing channels after toRgb matches colours built in different ways, such as
    // QColor(Qt::white) and QColor(255, 255, 255).
    const QColor x = a.toRgb();
    const QColor y = b.toRgb();
    return x.red() == y.red() && x.green() == y.green() && x.blue() == y.blue() && x.alpha() == y.alpha();
}

ColorPickerPopover::ColorPickerPopover(const QColor& selectedColor, ColorCallback onColorSelected, QWidget* parent)
    : QWidget(parent)
    , m_selectedColor(selectedColor)
{
    auto grid = new QGridLayout(this);
    // Cells are 28 points square around 24-point circles, so the 4-point row gap is already inside them.
    grid->setContentsMargins(12, 12 - (cellSide - circleDiameter) / 2, 12, 12 - (cellSide - circleDiameter) / 2);
    grid->setHorizontalSpacing(4);
    // The spacing works out to 4 − 4 = 0.
    grid->setVerticalSpacing(4 - (cellSide - circleDiameter));
    grid->setSizeConstraint(QLayout::SetFixedSize);
    const QList<QColor>& list = colors();
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QColor color = list[i];
        auto cell = new ColorCell(color, sameColor(color, selectedColor), this);
        // Each connection keeps its own copy of the colour, and an empty callback makes a click do
        // nothing.
        connect(cell, &QAbstractButton::clicked, this, [onColorSelected, color] {
            if (onColorSelected)
                onColorSelected(color);
        });
        // Each colour goes to row i / 6 and column i % 6, so i = 6 starts row 1 at column 0 and
        // the twelve colours fill two rows.
        grid->addWidget(cell, int(i / 6), int(i % 6));
        m_cells.append(cell);
    }
}

void ColorPickerPopover::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Fills the whole widget with one fixed colour on every paint, whatever its palette holds.
    painter.fillRect(rect(), Color::fromHex(u"1C1E22"));
}
