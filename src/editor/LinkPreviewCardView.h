#pragma once

#include "editor/LinkPreviewData.h"

#include <QFont>
#include <QImage>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class QPainter;

// The look of a link preview card: an optional thumbnail over a block of title, description and
// domain, on a dark rounded card. Drawn straight with QPainter; scraped texts are drawn as plain
// text, never interpreted.
class LinkPreviewCardView {
public:
    static constexpr qreal thumbnailMaxHeight = 160;
    static constexpr qreal padding = 12;
    static constexpr qreal spacing = 6;
    static constexpr qreal cornerRadius = 8;
    // A domain is never cut in normal use; this only bounds an absurdly long host-less address.
    static constexpr int domainMaxLines = 10;

    LinkPreviewCardView(LinkPreviewData preview, std::optional<QImage> thumbnail, qreal maxWidth);

    // As wide as the content needs, up to the maximum width.
    QSizeF fittingSize() const { return m_size; }
    // The text lines as drawn, top to bottom, after wrapping and elision.
    QStringList textLines() const;
    // Draws the card with its top-left corner at the painter's origin.
    void paint(QPainter& painter) const;

private:
    struct TextLine {
        QString text;
        QFont font;
        QColor color;
        qreal y;
        qreal height;
    };

    void layOut();
    qreal addText(const QString& text, const QFont& font, const QColor& color, int maxLines, qreal y, qreal& widest);

    LinkPreviewData m_preview;
    std::optional<QImage> m_thumbnail;
    qreal m_maxWidth;
    QSizeF m_thumbnailSize { 0, 0 };
    std::vector<TextLine> m_lines;
    QSizeF m_size;
};

// Turns a card into the picture a page keeps.
struct LinkPreviewCardRenderer {
    // Nothing when no image of the card's size could be made.
    static std::optional<QImage> renderCard(const LinkPreviewData& preview, const std::optional<QImage>& thumbnail,
                                            qreal maxWidth, qreal devicePixelRatio = 1.0);
    // Always an image: drawn at one pixel per point, or blank when even that could not be made.
    static QImage renderCardFallback(const LinkPreviewData& preview, const std::optional<QImage>& thumbnail,
                                     qreal maxWidth);
};
