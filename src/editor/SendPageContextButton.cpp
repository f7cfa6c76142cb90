/*
 * Draws the whole button by hand. sizeHint adds the padding, the label's advance, a gap and the
 * return symbol, and paintEvent places the same pieces left to right, so the hinted size fits what
 * is painted. setDrawnOpacity stores an opacity that paintEvent applies to every stroke.
 */
#include "editor/SendPageContextButton.h"

#include "app/Color.h"
#include "platform/Icons.h"
#include "platform/InterfaceFont.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kPaddingX = 12;
constexpr int kPaddingY = 8;
constexpr int kSpacing = 10;
constexpr int kSymbolSize = 16;
constexpr qreal kCornerRadius = 4;
const QColor kBackground(0x1C, 0x1E, 0x22);

} // namespace

SendPageContextButton::SendPageContextButton(QWidget* parent)
    : QAbstractButton(parent)
{
    setText(QStringLiteral("Send Page Context"));
    QFont font = interfaceFont(16);
    // Set before setFont, so sizeHint's metrics include the extra spacing.
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.12);
    setFont(font);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SendPageContextButton::setDrawnOpacity(qreal opacity)
{
    if (qFuzzyCompare(m_opacity, opacity))
        return;
    m_opacity = opacity;
    update();
}

QSize SendPageContextButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    // A label 150 wide gives 12 + 150 + 10 + 16 + 12 = 200; a font 20 high gives 8 + 20 + 8 = 36.
    return {kPaddingX + metrics.horizontalAdvance(text()) + kSpacing + kSymbolSize + kPaddingX,
            kPaddingY + std::max(metrics.height(), kSymbolSize) + kPaddingY};
}

void SendPageContextButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_opacity);
    QPainterPath outline;
    // The half-pixel inset keeps the 1-pixel border inside the widget rather than half clipped.
    outline.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius, kCornerRadius);
    painter.fillPath(outline, kBackground);
    painter.setPen(QPen(Palette::appBorder(), 1));
    painter.drawPath(outline);

    const QFontMetrics metrics(font());
    const int textWidth = metrics.horizontalAdvance(text());
    painter.setPen(Qt::white);
    painter.setFont(font());
    painter.drawText(QRect(kPaddingX, 0, textWidth, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    const qreal ratio = devicePixelRatioF();
    const QPixmap symbol = Icons::symbolPixmap(QStringLiteral("return"), Qt::white, kSymbolSize, ratio);
    // With a height of 36 the symbol's top is (36 − 16) / 2 = 10.
    painter.drawPixmap(QPoint(kPaddingX + textWidth + kSpacing, (height() - kSymbolSize) / 2), symbol);
}
