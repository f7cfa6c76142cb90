#pragma once

#include "platform/InterfaceFont.h"

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPixmap>

#include <optional>

class QBoxLayout;
class QPainter;

// Small pieces shared by the terminal pane and its setup help.
namespace PaneWidgets {

// The system's fixed-pitch font at a pixel size.
QFont monospaceFont(int pixelSize);

// A label showing the named symbol image tinted with `tint`, `pixelSize` high.
QLabel* symbolLabel(const QString& symbolName, const QColor& tint, int pixelSize, QWidget* parent = nullptr);
// A text label in a font and colour (the colour may carry an opacity).
QLabel* textLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr);
// Gives a plain-text label its font and colour, as textLabel does.
void setTextStyle(QLabel* label, const QFont& font, const QColor& color);

// Paints `widget` with a solid background colour.
void fillBackground(QWidget* widget, const QColor& color);

// Whether `widget` has the keyboard and the user moves it with the keyboard (Tab), not the pointer.
bool showsKeyboardFocus(const QWidget* widget);
// Shows which control has the keyboard: a 2-point outline in the accent colour just inside
// `bounds`, with rounded corners of `radius`.
void drawFocusRing(QPainter& painter, const QRectF& bounds, qreal radius);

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

// Shows one widget at its own full height for the box's width, cut off at the box's bottom edge:
// changing the box's height (an animation of its maximum height) reveals or hides the widget
// without squeezing its contents. Otherwise the box is exactly as high as the widget needs.
class ClipBox final : public QWidget {
    Q_OBJECT
public:
    explicit ClipBox(QWidget* content, QWidget* parent = nullptr);

    QWidget* content() const { return m_content; }
    // The height the content needs at `width`.
    int contentHeight(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return contentHeight(width); }

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeContent();

    QWidget* m_content;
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

// One line of plain text that ends in an ellipsis when it does not fit.
class ElidedLabel final : public QWidget {
    Q_OBJECT
public:
    ElidedLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    // What is drawn at the current width.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void takeText(const QString& text);
    qreal lineAdvance() const;

    QString m_text;
    QString m_line; // the text on one line: line breaks are shown as spaces
    // The line's advance in the label's font, measured once for each text and font: lists lay out
    // and paint their labels over and over, and measuring shapes the whole text.
    mutable std::optional<qreal> m_lineAdvance;
    QColor m_color;
};
