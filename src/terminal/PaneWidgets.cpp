/*
 * Builds the small widgets and drawing helpers used by the terminal pane and its help. PlainButton
 * takes its look and size from the widgets in its layout and draws only a keyboard focus ring.
 * ClipBox sizes its one child to the child's full height-for-width height and lets its own height
 * be squeezed to zero, so the child is cut off rather than compressed. ElidedLabel keeps its text
 * on one line and caches the measured width until the text or font changes. The free functions
 * style labels and backgrounds through the widget palette.
 */
#include "terminal/PaneWidgets.h"

#include "app/Color.h"

#ifdef TAVIX_HAVE_ICONS
#include "platform/Icons.h"
#endif

#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>

namespace PaneWidgets {

QFont monospaceFont(int pixelSize)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(pixelSize);
    return font;
}

QLabel* symbolLabel(const QString& symbolName, const QColor& tint, int pixelSize, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // The symbol name doubles as the object name, so the label can be found by it.
    label->setObjectName(symbolName);
    label->setFixedSize(pixelSize, pixelSize);
#ifdef TAVIX_HAVE_ICONS
    // The pixmap is rendered at the label's device pixel ratio so it stays sharp on high-density
    // screens.
    label->setPixmap(Icons::symbolPixmap(symbolName, tint, pixelSize, label->devicePixelRatioF()));
#else
    // Without the icon set a transparent square keeps the layout's geometry.
    QPixmap pixmap(pixelSize, pixelSize);
    pixmap.fill(Qt::transparent);
    Q_UNUSED(tint);
    label->setPixmap(pixmap);
#endif
    return label;
}

QLabel* textLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    setTextStyle(label, font, color);
    return label;
}

void setTextStyle(QLabel* label, const QFont& font, const QColor& color)
{
    label->setFont(font);
    // Plain text keeps any markup-like characters in the text from being read as rich text.
    label->setTextFormat(Qt::PlainText);
    // Inside a button the label would otherwise draw in the button's text colour.
    label->setForegroundRole(QPalette::WindowText);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

void fillBackground(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
    // Without auto-fill, the Window colour set in the palette is never painted.
    widget->setAutoFillBackground(true);
}

bool showsKeyboardFocus(const QWidget* widget)
{
    // Qt sets WA_KeyboardFocusChange on the window when focus moved by keyboard, so a button
    // focused by a click shows no ring.
    return widget->hasFocus() && widget->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

void drawFocusRing(QPainter& painter, const QRectF& bounds, qreal radius)
{
    constexpr qreal kRingWidth = 2;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Palette::appAccent(), kRingWidth));
    painter.setBrush(Qt::NoBrush);
    // Pulling the rectangle in by half the pen width keeps the whole 2-point stroke inside bounds,
    // instead of half of it being clipped at the edges.
    const qreal inset = kRingWidth / 2;
    painter.drawRoundedRect(bounds.adjusted(inset, inset, -inset, -inset), radius, radius);
    painter.restore();
}

} // namespace PaneWidgets

PlainButton::PlainButton(QWidget* parent)
    : QAbstractButton(parent)
    , m_layout(new QHBoxLayout(this))
{
    // Zero margins and spacing make the button exactly as large as its label widgets.
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // Tab focus only, so clicking the button does not move the keyboard focus away from the
    // terminal.
    setFocusPolicy(Qt::TabFocus);
}

void PlainButton::addToLabel(QWidget* widget)
{
    // Clicks on label widgets pass through to the button, which handles pressed and clicked.
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_layout->addWidget(widget, 0, Qt::AlignVCenter);
}

QSize PlainButton::sizeHint() const
{
    return m_layout->totalSizeHint();
}

QSize PlainButton::minimumSizeHint() const
{
    return m_layout->totalMinimumSize();
}

void PlainButton::paintEvent(QPaintEvent*)
{
    // The button draws nothing at all unless it shows keyboard focus. Its children do all the
    // visible drawing.
    if (!PaneWidgets::showsKeyboardFocus(this))
        return;
    QPainter painter(this);
    PaneWidgets::drawFocusRing(painter, rect(), 4);
}

DividerLine::DividerLine(const QColor& color, int leadingInset, QWidget* parent)
    : QWidget(parent)
    , m_color(color)
    , m_leadingInset(leadingInset)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void DividerLine::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // For example, at a width of 300 with an inset of 16, the line fills x 16 to 299.
    painter.fillRect(QRect(m_leadingInset, 0, width() - m_leadingInset, height()), m_color);
}

ClipBox::ClipBox(QWidget* content, QWidget* parent)
    : QWidget(parent)
    , m_content(content)
{
    m_content->setParent(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Fixed vertical policy with height-for-width: the layout asks heightForWidth and gives the
    // box that height unless a maximum height caps it.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int ClipBox::contentHeight(int width) const
{
    return m_content->hasHeightForWidth() ? m_content->heightForWidth(width) : m_content->sizeHint().height();
}

QSize ClipBox::sizeHint() const
{
    // As high as the content at the box's width: a layout never makes the box taller than this.
    const QSize content = m_content->sizeHint();
    // Before the box has been laid out, its width is 0, so the content's own preferred height is
    // used.
    return { content.width(), width() > 0 ? contentHeight(width()) : content.height() };
}

QSize ClipBox::minimumSizeHint() const
{
    // Zero height lets the box shrink until the content is fully hidden.
    return QSize(m_content->minimumSizeHint().width(), 0);
}

bool ClipBox::event(QEvent* event)
{
    // The content's needs changed (its text wrapped anew, say): ours change with them.
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        placeContent();
    }
    return QWidget::event(event);
}

void ClipBox::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeContent();
}

void ClipBox::placeContent()
{
    const int height = contentHeight(width());
    const bool newHeight = height != m_content->height();
    // The content always gets its full height, even when the box is shorter, so the part below the
    // box's bottom edge is clipped.
    m_content->setGeometry(0, 0, width(), height);
    // The box's own size hint follows: the layout holding it asks again.
    if (newHeight)
        updateGeometry();
}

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
    // An unchanged text skips the re-measure and relayout.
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
    // Both CR and LF become spaces, so a CRLF shows as two spaces.
    m_line.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    // Clearing the cache makes the next lineAdvance call measure the new line.
    m_lineAdvance.reset();
}

qreal ElidedLabel::lineAdvance() const
{
    // The cached advance is valid for one line and one font. The font-change handler and takeText
    // clear it.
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
    // The cached advance is used only when the text had no line breaks. Otherwise the original
    // text is measured each time.
    const int advance = m_line == m_text ? qRound(lineAdvance()) : fontMetrics().horizontalAdvance(m_text);
    return { advance, fontMetrics().height() };
}

QSize ElidedLabel::minimumSizeHint() const
{
    // Zero width lets a layout shrink the label to any width, where it elides.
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
