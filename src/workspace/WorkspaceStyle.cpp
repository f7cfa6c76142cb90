#include "workspace/WorkspaceStyle.h"

#include "platform/InterfaceFont.h"
#include "platform/Icons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace WorkspaceStyle {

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
    QFont font = interfaceFont(pixelSize);
    if (kerning != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, kerning);
    return font;
}

QColor withOpacity(QColor color, qreal opacity)
{
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

QPixmap imageAtHeight(const QString& imageName, qreal height, qreal devicePixelRatio)
{
    const QSize own = Icons::imageSize(imageName);
    if (own.isEmpty())
        return {};
    const QSizeF size(height * own.width() / own.height(), height);
    return Icons::imagePixmap(imageName, size.toSize(), devicePixelRatio);
}

QWidget* makeLogo(QWidget* parent)
{
    auto* logo = new QLabel(parent);
    logo->setObjectName(QStringLiteral("TavixLogo"));
    logo->setPixmap(imageAtHeight(QStringLiteral("TavixLogo"), 29.538, parent ? parent->devicePixelRatioF() : 1.0));
    return logo;
}

} // namespace WorkspaceStyle

ElidedLabel::ElidedLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
    : QWidget(parent)
    , m_color(color)
{
    takeText(text);
    setFont(font);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ElidedLabel::setText(const QString& text)
{
    if (text == m_text)
        return;
    takeText(text);
    updateGeometry();
    update();
}

void ElidedLabel::takeText(const QString& text)
{
    m_text = text;
    m_line = text;
    m_line.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    m_lineAdvance.reset();
}

qreal ElidedLabel::lineAdvance() const
{
    if (!m_lineAdvance)
        m_lineAdvance = QFontMetricsF(font()).horizontalAdvance(m_line);
    return *m_lineAdvance;
}

QString ElidedLabel::shownText() const
{
    // A line that fits is shown whole without measuring it again. (A text with length variants,
    // separated by U+009C, is left to the elision, which picks among them.)
    if (!m_line.contains(QChar(0x9C)) && lineAdvance() <= width())
        return m_line;
    return fontMetrics().elidedText(m_line, Qt::ElideRight, width());
}

QSize ElidedLabel::sizeHint() const
{
    const int advance = m_line == m_text ? qRound(lineAdvance()) : fontMetrics().horizontalAdvance(m_text);
    return { advance, fontMetrics().height() };
}

QSize ElidedLabel::minimumSizeHint() const
{
    return { 0, fontMetrics().height() };
}

void ElidedLabel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange)
        m_lineAdvance.reset();
    QWidget::changeEvent(event);
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(m_color);
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownText());
}

namespace {
constexpr int kHorizontalPadding = 12;
constexpr int kVerticalPadding = 8;
constexpr int kSymbolSpacing = 10;
constexpr int kSymbolSize = 16;
} // namespace

FilledButton::FilledButton(const QString& text, const QString& trailingSymbol, QWidget* parent)
    : QAbstractButton(parent)
    , m_symbol(trailingSymbol)
    , m_enabledFill(Qt::transparent)
    , m_disabledFill(Qt::transparent)
{
    setText(text);
    setFont(WorkspaceStyle::textFont(16, 1.12));
    setCursor(Qt::PointingHandCursor);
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
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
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
    const int left = content.left() + (content.width() - fullWidth) / 2;
    painter.drawText(QRect(left, content.top(), textWidth + 1, content.height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    if (!m_symbol.isEmpty()) {
        const QPixmap symbol = Icons::symbolPixmap(m_symbol, Qt::white, kSymbolSize, devicePixelRatioF());
        painter.drawPixmap(QPoint(left + textWidth + kSymbolSpacing, content.center().y() - kSymbolSize / 2 + 1), symbol);
    }
}
