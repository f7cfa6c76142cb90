/*
 * Paints the formatting toolbar's square buttons and the symbol drawing they share. A button keeps
 * an active flag and a hover flag set by enter and leave events, and each setter repaints only
 * when the value really changes. paintEvent draws a rounded background first: the accent at 20%
 * while active, white at 10% while hovered. It then draws the label or, failing that, the symbol,
 * in the accent colour while active and in white otherwise.
 */
#include "editor/FormatButton.h"

#include "app/Color.h"
#include "platform/InterfaceFont.h"
#include "platform/Icons.h"

#include <QPainter>
#include <QPainterPath>

void drawSymbol(QPainter& painter, const QRectF& rect, const QString& symbolName, const QColor& tint, int pixelSize,
                bool bold)
{
    // The symbol is rendered at the device's pixel ratio so it stays sharp, and at 1 when the
    // painter has no device.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QPixmap pixmap = Icons::symbolPixmap(symbolName, tint, pixelSize, ratio);
    if (pixmap.isNull())
        return;
    // Centred by its device-independent size: a 14 × 14 symbol in the 28 × 28 square lands at (7,
    // 7).
    const QSizeF size = pixmap.deviceIndependentSize();
    const QPointF topLeft(rect.center().x() - size.width() / 2, rect.center().y() - size.height() / 2);
    painter.drawPixmap(topLeft, pixmap);
    if (bold) // the icon set has one stroke weight; a half-pixel double strike reads as bold
        painter.drawPixmap(topLeft + QPointF(0.5, 0), pixmap);
}

FormatButton* FormatButton::withLabel(const QString& label, QWidget* parent)
{
    return new FormatButton(label, QString(), parent);
}

FormatButton* FormatButton::withSymbol(const QString& systemImage, QWidget* parent)
{
    return new FormatButton(QString(), systemImage, parent);
}

FormatButton::FormatButton(QString label, QString systemImage, QWidget* parent)
    : QAbstractButton(parent)
    , m_label(std::move(label))
    , m_systemImage(std::move(systemImage))
{
    setFixedSize(side, side);
    setFocusPolicy(Qt::NoFocus); // the text keeps the keyboard focus while formatting
    setCursor(Qt::ArrowCursor);
    // Hover attribute set so the pointer's entering and leaving mark the button for its hover
    // background.
    setAttribute(Qt::WA_Hover);
}

void FormatButton::setSystemImage(const QString& systemImage)
{
    if (m_systemImage == systemImage)
        return;
    m_systemImage = systemImage;
    update();
}

void FormatButton::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    update();
}

void FormatButton::resetHover()
{
    if (!m_hovered)
        return;
    m_hovered = false;
    update();
}

void FormatButton::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void FormatButton::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void FormatButton::paintBackground(QPainter& painter, const QColor& fill)
{
    // A fully transparent fill skips the path entirely.
    if (fill.alpha() == 0)
        return;
    QPainterPath shape;
    shape.addRoundedRect(QRectF(0, 0, side, side), 4, 4);
    painter.fillPath(shape, fill);
}

void FormatButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    const QRectF square(0, 0, side, side);

    QColor background = Qt::transparent;
    if (m_active) {
        background = Palette::appAccent();
        background.setAlphaF(0.2);
    } else if (m_hovered) {
        background = QColor(255, 255, 255);
        background.setAlphaF(0.1);
    }
    paintBackground(painter, background);

    const QColor face = m_active ? Palette::appAccent() : QColor(Qt::white);
    if (!m_label.isEmpty()) {
        // Active labels are bold and the others medium, matching the heavier symbol drawn while
        // active.
        painter.setFont(interfaceFont(12, m_active ? QFont::Bold : QFont::Medium));
        painter.setPen(face);
        painter.drawText(square, Qt::AlignCenter, m_label);
    } else if (!m_systemImage.isEmpty()) {
        drawSymbol(painter, square, m_systemImage, face, 14, m_active);
    }
}
