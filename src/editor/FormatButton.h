#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QString>

class QPainter;

// Draws a symbol by its system symbol name centred in `rect`, tinted. A bold weight is shown by a
// slightly heavier drawing. Shared by the toolbar's buttons and the link popover's chips.
void drawSymbol(QPainter& painter, const QRectF& rect, const QString& symbolName, const QColor& tint, int pixelSize,
                bool bold = false);

// The square 28 × 28 button of the formatting toolbar: a short label ("H1") or a symbol, accent
// coloured over a faint accent background while its format is on, with a faint white background
// under the pointer otherwise.
class FormatButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int side = 28;

    static FormatButton* withLabel(const QString& label, QWidget* parent = nullptr);
    static FormatButton* withSymbol(const QString& systemImage, QWidget* parent = nullptr);

    QString label() const { return m_label; }
    QString systemImage() const { return m_systemImage; }
    void setSystemImage(const QString& systemImage);

    bool isActive() const { return m_active; }
    void setActive(bool active);

    bool isHovered() const { return m_hovered; }
    // Forget the pointer, e.g. when the toolbar is hidden under it.
    void resetHover();

    QSize sizeHint() const override { return { side, side }; }

    // The rounded square behind a toolbar control; nothing when `fill` is transparent.
    static void paintBackground(QPainter& painter, const QColor& fill);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    FormatButton(QString label, QString systemImage, QWidget* parent);

    QString m_label;
    QString m_systemImage;
    bool m_active = false;
    bool m_hovered = false;
};
