/*
 * Lays out and draws a link preview card. The constructor drops a null thumbnail and runs layOut
 * once; layOut sizes the thumbnail, stacks title, description and domain through addText, and
 * stores every drawn line with its font, colour and position in m_lines along with the card size.
 * paint only replays that stored state. The renderer functions build a view for one call and paint
 * it into a transparent image of fittingSize.
 */
#include "editor/LinkPreviewCardView.h"

#include "app/Color.h"
#include "platform/InterfaceFont.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <cmath>

namespace {

// More characters than this per line can never be shown, so longer texts are cut before layout
// (a scraped title may be megabytes long).
constexpr qsizetype charactersPerLineBound = 500;

QString boundedText(const QString& text, int maxLines)
{
    // The cap grows with the line count, so maxLines 2 allows 1000 characters.
    const qsizetype limit = charactersPerLineBound * maxLines;
    if (text.size() <= limit)
        return text;
    qsizetype cut = limit;
    // If character 1000 is the first half of a surrogate pair, the cut moves to 999 so no lone
    // half is laid out.
    if (text[cut - 1].isHighSurrogate())
        --cut;
    return text.left(cut);
}

} // namespace

LinkPreviewCardView::LinkPreviewCardView(LinkPreviewData preview, std::optional<QImage> thumbnail, qreal maxWidth)
    : m_preview(std::move(preview))
    , m_thumbnail(std::move(thumbnail))
    , m_maxWidth(std::max<qreal>(maxWidth, 2 * padding + 1))
{
    // A null image counts as no thumbnail, so layOut reserves no space for it and paint skips it.
    if (m_thumbnail && m_thumbnail->isNull())
        m_thumbnail.reset();
    layOut();
}

qreal LinkPreviewCardView::addText(const QString& text, const QFont& font, const QColor& color, int maxLines,
                                   qreal y, qreal& widest)
{
    QString content = boundedText(text, maxLines);
    // Remembered so the last line still gets an ellipsis when the shortened text happens to fit.
    const bool cutBeforeLayout = content.size() < text.size();
    // Both characters become line separators, which QTextLayout treats as forced breaks.
    content.replace(u'\r', QChar::LineSeparator).replace(u'\n', QChar::LineSeparator);

    const QFontMetricsF metrics(font);
    const qreal available = m_maxWidth - 2 * padding;
    QTextLayout layout(content, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal height = 0;
    for (int count = 1;; ++count) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(available);
        const qsizetype end = line.textStart() + line.textLength();
        const QString rest = content.mid(end).trimmed();
        QString shown;
        if (count == maxLines && (!rest.isEmpty() || cutBeforeLayout)) {
            QString remainder = content.mid(line.textStart());
            remainder.replace(QChar::LineSeparator, u' ');
            shown = metrics.elidedText(remainder + (cutBeforeLayout ? QStringLiteral("…") : QString()),
                                       Qt::ElideRight, available);
        } else {
            shown = content.mid(line.textStart(), line.textLength());
            // Trailing blanks are dropped so they do not widen the measured line.
            while (!shown.isEmpty() && (shown.back().isSpace() || shown.back() == QChar::LineSeparator))
                shown.chop(1);
        }
        // The maximum across all blocks decides the card's width in layOut.
        widest = std::max(widest, metrics.horizontalAdvance(shown));
        // y counts from the card's top, thumbnail included, so paint can use it directly.
        m_lines.push_back({ shown, font, color, y + height, metrics.height() });
        height += metrics.height();
        if (count == maxLines)
            break;
    }
    layout.endLayout();
    if (m_lines.empty() || height == 0) { // an empty text still takes one line
        m_lines.push_back({ QString(), font, color, y, metrics.height() });
        height = metrics.height();
    }
    // The block's height; the caller adds it to its running y.
    return height;
}

void LinkPreviewCardView::layOut()
{
    if (m_thumbnail) {
        const QSizeF natural = m_thumbnail->deviceIndependentSize();
        // An 800×600 picture at a ratio of 1 with maxWidth 300 gives 300×160.
        m_thumbnailSize = QSizeF(std::min(natural.width(), m_maxWidth), std::min(natural.height(), thumbnailMaxHeight));
    }

    QColor white(Qt::white);
    qreal y = m_thumbnailSize.height() + padding;
    qreal widest = 0;
    bool first = true;
    // Spacing separates blocks but never precedes the first; the opacity becomes the alpha of
    // white text.
    auto place = [&](const QString& text, const QFont& font, qreal opacity, int maxLines) {
        if (!first)
            y += spacing;
        first = false;
        QColor color = white;
        color.setAlphaF(opacity);
        y += addText(text, font, color, maxLines, y, widest);
    };
    if (m_preview.title && !m_preview.title->isEmpty())
        place(*m_preview.title, interfaceFont(14, QFont::DemiBold), 1.0, 2);
    if (m_preview.description && !m_preview.description->isEmpty())
        place(*m_preview.description, interfaceFont(12), 0.7, 2);
    // The domain is placed even when empty, so the card always has at least one text line.
    place(m_preview.domain, interfaceFont(11), 0.5, domainMaxLines);
    y += padding;

    // A widest line of 180 gives 204, never more than the maximum width.
    const qreal blockWidth = std::min(m_maxWidth, widest + 2 * padding);
    const qreal blockHeight = y - m_thumbnailSize.height();
    // Each part is rounded up separately, so the picture and the text block both fit whole points.
    m_size = QSizeF(std::ceil(std::max(blockWidth, m_thumbnailSize.width())),
                    std::ceil(m_thumbnailSize.height()) + std::ceil(blockHeight));
    // The picture spans the card: one narrower than the text is filled out to the card's width
    // rather than leaving a strip of background beside it.
    if (m_thumbnail)
        m_thumbnailSize.setWidth(m_size.width());
}

QStringList LinkPreviewCardView::textLines() const
{
    QStringList texts;
    for (const TextLine& line : m_lines)
        texts.append(line.text);
    return texts;
}

void LinkPreviewCardView::paint(QPainter& painter) const
{
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    const QRectF bounds(QPointF(0, 0), m_size);
    QPainterPath shape;
    shape.addRoundedRect(bounds, cornerRadius, cornerRadius);
    // Clipping rounds the corners of both the background and the thumbnail.
    painter.setClipPath(shape);
    painter.fillRect(bounds, Color::fromHex(u"2A2D32"));

    if (m_thumbnail) {
        // Fill the frame keeping the aspect ratio; the overflow is cut evenly on both sides.
        const QRectF frame(QPointF(0, 0), m_thumbnailSize);
        const QSizeF source = m_thumbnail->size();
        const qreal scale = std::max(frame.width() / source.width(), frame.height() / source.height());
        const QSizeF shown(frame.width() / scale, frame.height() / scale);
        // A 300×160 frame from a 600×600 source: scale 0.5, a 600×320 region shown, starting 140
        // pixels down.
        const QRectF sourceRect(QPointF((source.width() - shown.width()) / 2, (source.height() - shown.height()) / 2),
                                shown);
        painter.drawImage(frame, *m_thumbnail, sourceRect);
    }

    for (const TextLine& line : m_lines) {
        painter.setFont(line.font);
        painter.setPen(line.color);
        // Each line is drawn at its baseline: the line's top plus the font's ascent.
        painter.drawText(QPointF(padding, line.y + QFontMetricsF(line.font).ascent()), line.text);
    }

    // Unclipped, so the outline is not half cut off by the rounded clip.
    painter.setClipping(false);
    QColor outline(Qt::white);
    outline.setAlphaF(0.1);
    painter.setPen(QPen(outline, 1));
    painter.setBrush(Qt::NoBrush);
    // Inset by half a point so the one-point pen lies inside the bounds; the radius shrinks to
    // match.
    painter.drawRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius - 0.5, cornerRadius - 0.5);
    painter.restore();
}

namespace {

std::optional<QImage> drawCard(const LinkPreviewCardView& view, qreal devicePixelRatio)
{
    const QSizeF size = view.fittingSize();
    QImage image(qCeil(size.width() * devicePixelRatio), qCeil(size.height() * devicePixelRatio),
                 QImage::Format_ARGB32_Premultiplied);
    // Null when the pixel size cannot be allocated.
    if (image.isNull())
        return std::nullopt;
    // The ratio lets the painter work in points while the image holds device pixels.
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    view.paint(painter);
    return image;
}

} // namespace

std::optional<QImage> LinkPreviewCardRenderer::renderCard(const LinkPreviewData& preview,
                                                          const std::optional<QImage>& thumbnail, qreal maxWidth,
                                                          qreal devicePixelRatio)
{
    // Ratios below 1 are raised to 1.
    return drawCard(LinkPreviewCardView(preview, thumbnail, maxWidth), std::max<qreal>(devicePixelRatio, 1.0));
}

QImage LinkPreviewCardRenderer::renderCardFallback(const LinkPreviewData& preview,
                                                   const std::optional<QImage>& thumbnail, qreal maxWidth)
{
    if (std::optional<QImage> image = drawCard(LinkPreviewCardView(preview, thumbnail, maxWidth), 1.0))
        return *image;
    // One transparent pixel stands in when even the card at ratio 1 cannot be allocated.
    QImage blank(1, 1, QImage::Format_ARGB32_Premultiplied);
    blank.fill(Qt::transparent);
    return blank;
}
