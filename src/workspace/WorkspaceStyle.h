#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <optional>

// Fonts, colours and small drawn pieces shared by the workspace's views.
namespace WorkspaceStyle {

// "Lexend Bold" (the registered "Lexend" family at bold weight), falling back to the system font.
QFont titleFont(qreal pixelSize, qreal kerning = 0);
// "Atkinson Hyperlegible" with letter spacing added.
QFont textFont(qreal pixelSize, qreal kerning = 0);
QColor withOpacity(QColor color, qreal opacity);
// One of our own images at `height`, its width following the image's own aspect ratio.
QPixmap imageAtHeight(const QString& imageName, qreal height, qreal devicePixelRatio);
// The product logo as the sidebar and the browser's header show it: 29.538 high, at the left.
QWidget* makeLogo(QWidget* parent);

} // namespace WorkspaceStyle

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

// A push button drawn as a filled rounded rectangle (radius 4) around a text in white and an
// optional trailing symbol, padded 12 at the sides and 8 above and below.
class FilledButton final : public QAbstractButton {
    Q_OBJECT
public:
    FilledButton(const QString& text, const QString& trailingSymbol, QWidget* parent = nullptr);

    // The fill while enabled and while disabled, and an optional 1-point outline.
    void setFills(const QColor& enabledFill, const QColor& disabledFill);
    void setOutline(const QColor& outline);
    QColor currentFill() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    QColor m_enabledFill;
    QColor m_disabledFill;
    QColor m_outline;
};
