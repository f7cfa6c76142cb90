#pragma once

#include "platform/InterfaceFont.h"

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPixmap>

class QBoxLayout;

// Small pieces shared by the terminal pane and its setup help.
namespace PaneWidgets {

// The system's fixed-pitch font at a pixel size.
QFont monospaceFont(int pixelSize);

// A label showing the named symbol image tinted with `tint`, `pixelSize` high.
QLabel* symbolLabel(const QString& symbolName, const QColor& tint, int pixelSize, QWidget* parent = nullptr);
// A text label in a font and colour (the colour may carry an opacity).
QLabel* textLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr);

// Paints `widget` with a solid background colour.
void fillBackground(QWidget* widget, const QColor& color);

} // namespace PaneWidgets

// A button that draws nothing of its own: its look is the widgets laid out in it (a symbol, a
// text), its size that of its layout, or a fixed size when one is set.
class PlainButton final : public QAbstractButton {
    Q_OBJECT
public:
    explicit PlainButton(QWidget* parent = nullptr);

    // The horizontal row the label widgets go in.
    QBoxLayout* contentLayout() const { return m_layout; }
    // Adds a widget to the label; it takes no mouse events of its own.
    void addToLabel(QWidget* widget);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QBoxLayout* m_layout;
};

// A line filled with one colour that starts `leadingInset` pixels in from the left edge.
class DividerLine final : public QWidget {
    Q_OBJECT
public:
    explicit DividerLine(const QColor& color, int leadingInset = 0, QWidget* parent = nullptr);
    int leadingInset() const { return m_leadingInset; }
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
    int m_leadingInset;
};
