/*
 * Paints the composer's microphone and Send buttons by hand. Both use drawSymbol, which centres a
 * white symbol pixmap when icons are compiled in and draws nothing otherwise. The Send button's
 * sizeHint and paintEvent share the padding, spacing and symbol-size constants, so the
 * text-and-symbol group it paints fits the size it asks for.
 */
#include "terminal/composer/ComposerButtons.h"

#include "app/Color.h"
#include "terminal/composer/ComposerStyle.h"

#ifdef TAVIX_HAVE_ICONS
#include "platform/Icons.h"
#endif

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace {

// A system symbol tinted white, centred on `centre`, `pixelSize` high. Until the icon set is
// there nothing is drawn.
void drawSymbol(QPainter& painter, const QString& name, QPointF centre, int pixelSize, qreal devicePixelRatio)
{
#ifdef TAVIX_HAVE_ICONS
    const QPixmap pixmap = Icons::symbolPixmap(name, Qt::white, pixelSize, devicePixelRatio);
    if (pixmap.isNull())
        return;
    // The pixmap's size is in device pixels, so it is divided by its ratio: a 28 px pixmap at
    // ratio 2 is 14 logical pixels, placed 7 left and 7 above the centre.
    const QSizeF size = QSizeF(pixmap.size()) / pixmap.devicePixelRatio();
    painter.drawPixmap(QPointF(centre.x() - size.width() / 2, centre.y() - size.height() / 2), pixmap);
#else
    Q_UNUSED(painter);
    Q_UNUSED(name);
    Q_UNUSED(centre);
    Q_UNUSED(pixelSize);
    Q_UNUSED(devicePixelRatio);
#endif
}

constexpr int kSendSymbolSize = 11;
constexpr int kSendSpacing = 4;
constexpr int kSendPaddingX = 12;
constexpr int kSendPaddingY = 8;

} // namespace

MicrophoneButton::MicrophoneButton(QWidget* parent)
    : QAbstractButton(parent)
{
    // The fixed 32×32 matches both the painted circle and sizeHint.
    setFixedSize(32, 32);
    // NoFocus means a click leaves keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    setToolTip(QStringLiteral("Start dictation"));
}

void MicrophoneButton::setDictating(bool dictating)
{
    m_dictating = dictating;
    // The tooltip here and the symbol from symbolName both follow m_dictating; update() repaints
    // with the new state.
    setToolTip(dictating ? QStringLiteral("Stop dictation") : QStringLiteral("Start dictation"));
    update();
}

QString MicrophoneButton::symbolName() const
{
    return m_dictating ? QStringLiteral("stop.fill") : QStringLiteral("mic.fill");
}

void MicrophoneButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_dictating ? QColor(Qt::red) : Palette::appAccent());
    painter.drawEllipse(QRectF(0, 0, 32, 32));
    drawSymbol(painter, symbolName(), QPointF(16, 16), 14, devicePixelRatioF());
}

SendButton::SendButton(QWidget* parent)
    : QAbstractButton(parent)
{
    setText(QStringLiteral("Send"));
    setFont(ComposerStyle::textFont(13));
    setFocusPolicy(Qt::NoFocus);
    setToolTip(QStringLiteral("Send message (Enter)"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SendButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    // For example, a text advance of 30 gives a width of 12 + 30 + 4 + 11 + 12 = 69.
    const int width = kSendPaddingX + metrics.horizontalAdvance(text()) + kSendSpacing + kSendSymbolSize + kSendPaddingX;
    // The taller of the text and the symbol sets the height: a font height of 16 gives 8 + 16 + 8
    // = 32.
    const int height = kSendPaddingY + std::max(metrics.height(), kSendSymbolSize) + kSendPaddingY;
    return {width, height};
}

void SendButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The opacity covers everything painted after it, so a disabled button fades its background,
    // text and symbol together.
    painter.setOpacity(drawnOpacity());
    QPainterPath background;
    background.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(background, Palette::appAccent());

    const QFontMetrics metrics(font());
    const int contentWidth = metrics.horizontalAdvance(text()) + kSendSpacing + kSendSymbolSize;
    // Continuing the example, a width of 69 and content of 45 give left = 12, centring the group.
    const qreal left = (width() - contentWidth) / 2.0;
    painter.setPen(Qt::white);
    painter.setFont(font());
    painter.drawText(QRectF(left, 0, metrics.horizontalAdvance(text()), height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    // The symbol centre is 12 + 30 + 4 + 5.5 = 51.5.
    const qreal symbolCentreX = left + metrics.horizontalAdvance(text()) + kSendSpacing + kSendSymbolSize / 2.0;
    drawSymbol(painter, QStringLiteral("return"), QPointF(symbolCentreX, height() / 2.0), kSendSymbolSize, devicePixelRatioF());
}
