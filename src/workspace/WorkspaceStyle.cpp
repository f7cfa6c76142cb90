/*
 * Supplies the workspace's font, colour and image helpers, and paints FilledButton. The two font
 * helpers differ in family and weight but add letter spacing the same way, and only when kerning
 * is non-zero. FilledButton takes its size from font metrics plus fixed paddings. Its paintEvent
 * draws the focus ring, the fill, the optional outline, the text and the trailing symbol. setFills
 * and setOutline only store colours and schedule a repaint.
 */
#include "workspace/WorkspaceStyle.h"

#include "platform/InterfaceFont.h"
#include "platform/Icons.h"
#include "terminal/PaneWidgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace WorkspaceStyle {

// The pixel size is rounded to a whole number because QFont pixel sizes are integers; for example,
// 14.6 becomes 15.
QFont titleFont(qreal pixelSize, qreal kerning)
{
    QFont font(QStringLiteral("Lexend"));
    font.setPixelSize(qRound(pixelSize));
    font.setWeight(QFont::Bold);
    if (kerning != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, kerning);
    return font;
}

QFont textFont(qreal pixelSize, qreal kerning)
{
    // The family and size come from interfaceFont; only the spacing is added here.
    QFont font = interfaceFont(pixelSize);
    if (kerning != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, kerning);
    return font;
}

QColor withOpacity(QColor color, qreal opacity)
{
    // Alpha is multiplied, not replaced, so a colour already at half alpha ends at a quarter after
    // opacity 0.5.
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

QPixmap imageAtHeight(const QString& imageName, qreal height, qreal devicePixelRatio)
{
    const QSize own = Icons::imageSize(imageName);
    // An unknown or zero-sized image gives an empty pixmap, which also avoids dividing by a zero
    // height.
    if (own.isEmpty())
        return {};
    // The width keeps the aspect ratio: an image 200 wide and 50 high, asked for at height 20,
    // comes out 80 by 20.
    const QSizeF size(height * own.width() / own.height(), height);
    return Icons::imagePixmap(imageName, size.toSize(), devicePixelRatio);
}

QWidget* makeLogo(QWidget* parent)
{
    auto* logo = new QLabel(parent);
    logo->setObjectName(QStringLiteral("TavixLogo"));
    // Without a parent, the device pixel ratio falls back to 1.
    logo->setPixmap(imageAtHeight(QStringLiteral("TavixLogo"), 29.538, parent ? parent->devicePixelRatioF() : 1.0));
    return logo;
}

} // namespace WorkspaceStyle

namespace {
constexpr int kHorizontalPadding = 12;
constexpr int kVerticalPadding = 8;
constexpr int kSymbolSpacing = 10;
constexpr int kSymbolSize = 16;
} // namespace

// Both fills start transparent and the outline starts invalid, so until setFills and setOutline
// run, only the text and symbol are drawn.
FilledButton::FilledButton(const QString& text, const QString& trailingSymbol, QWidget* parent)
    : QAbstractButton(parent)
    , m_symbol(trailingSymbol)
    , m_enabledFill(Qt::transparent)
    , m_disabledFill(Qt::transparent)
{
    setText(text);
    setFont(WorkspaceStyle::textFont(16, 1.12));
    setCursor(Qt::PointingHandCursor);
    // Tab focus only, so a mouse click does not take the keyboard focus.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void FilledButton::setFills(const QColor& enabledFill, const QColor& disabledFill)
{
    m_enabledFill = enabledFill;
    m_disabledFill = disabledFill;
    update();
}

void FilledButton::setOutline(const QColor& outline)
{
    m_outline = outline;
    update();
}

QColor FilledButton::currentFill() const
{
    return isEnabled() ? m_enabledFill : m_disabledFill;
}

QSize FilledButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    // Example: text 60 wide and 20 high with a symbol gives a width of 60+10+16+24 = 110 and a
    // height of max(20,16)+16 = 36.
    int width = metrics.horizontalAdvance(text());
    int height = metrics.height();
    if (!m_symbol.isEmpty()) {
        width += kSymbolSpacing + kSymbolSize;
        height = qMax(height, kSymbolSize);
    }
    return { width + 2 * kHorizontalPadding, height + 2 * kVerticalPadding };
}

void FilledButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // With the keyboard on it, the button stands inside an accent ring, a gap apart, so the ring
    // shows on the accent fill as well.
    const bool ringed = PaneWidgets::showsKeyboardFocus(this);
    // Without a ring, a half-point inset puts the 1-point outline on whole pixels. With a ring, 3
    // more points leave the gap between ring and fill.
    const qreal inset = ringed ? 3.5 : 0.5;
    if (ringed)
        PaneWidgets::drawFocusRing(painter, rect(), 6);
    const QRectF frame = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    QPainterPath shape;
    shape.addRoundedRect(frame, 4, 4);
    painter.fillPath(shape, currentFill());
    if (m_outline.isValid())
        painter.strokePath(shape, QPen(m_outline, 1));

    const QRect content = rect().adjusted(kHorizontalPadding, kVerticalPadding, -kHorizontalPadding, -kVerticalPadding);
    painter.setPen(Qt::white);
    painter.setFont(font());
    const int textWidth = QFontMetrics(font()).horizontalAdvance(text());
    const int fullWidth = textWidth + (m_symbol.isEmpty() ? 0 : kSymbolSpacing + kSymbolSize);
    // The text and symbol are centred as one block inside the padded area, using the same width
    // sum as sizeHint.
    const int left = content.left() + (content.width() - fullWidth) / 2;
    painter.drawText(QRect(left, content.top(), textWidth + 1, content.height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    if (!m_symbol.isEmpty()) {
        const QPixmap symbol = Icons::symbolPixmap(m_symbol, Qt::white, kSymbolSize, devicePixelRatioF());
        // The symbol is centred vertically on the content and then moved down by one pixel.
        painter.drawPixmap(QPoint(left + textWidth + kSymbolSpacing, content.center().y() - kSymbolSize / 2 + 1), symbol);
    }
}
