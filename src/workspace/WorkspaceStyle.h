#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QString>
#include <QWidget>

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
