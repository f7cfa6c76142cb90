#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QWidget>
#include <functional>

// The grid of the twelve text colours. Rings the cell whose colour equals the selected text's
// colour and reports the cell the user clicks; it never closes itself.
class ColorPickerPopover : public QWidget {
    Q_OBJECT
public:
    using ColorCallback = std::function<void(const QColor&)>;

    ColorPickerPopover(const QColor& selectedColor, ColorCallback onColorSelected, QWidget* parent = nullptr);

    // The fixed list, in grid order: body grey, white, grey, red, orange, yellow, green, teal,
    // blue, indigo, purple, pink.
    static const QList<QColor>& colors();
    // Equal as stored 8-bit components, so a colour read back from a page still matches its cell.
    static bool sameColor(const QColor& a, const QColor& b);

    QColor selectedColor() const { return m_selectedColor; }
    // The cell buttons, in list order (for tests and accessibility).
    QList<QAbstractButton*> cells() const { return m_cells; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_selectedColor;
    QList<QAbstractButton*> m_cells;
};
