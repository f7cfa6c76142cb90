#include "editor/LinkEmbedding.h"

#include "editor/EditorConstants.h"
#include "editor/LinkEditing.h"
#include "editor/LinkPreviewCardView.h"
#include "editor/LinkPreviewService.h"
#include "editor/RichNSTextView.h"

#include <QBuffer>

namespace LinkEmbedding {

PreviewSource PreviewSource::shared()
{
    return {
        [](const QString& address, std::function<void(std::optional<LinkPreviewData>)> completion) {
            LinkPreviewService::shared().fetchPreview(address, std::move(completion));
        },
        [](const QString& address, std::function<void(std::optional<QImage>)> completion) {
            LinkPreviewService::shared().loadThumbnail(address, std::move(completion));
        },
    };
}

void insertLinkPreviewCard(RichNSTextView& view, const LinkPreviewData& preview,
                           const std::optional<QImage>& thumbnail)
{
    const qreal ratio = std::max<qreal>(1.0, view.devicePixelRatioF());
    std::optional<QImage> card = LinkPreviewCardRenderer::renderCard(preview, thumbnail, cardWidth, ratio);
    if (!card)
        card = LinkPreviewCardRenderer::renderCardFallback(preview, thumbnail, cardWidth);

    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    card->save(&buffer, "PNG");

    TextAttributes attributes;
    TextAttachment attachment;
    attachment.imageData = png;
    attachment.pixelSize = card->size();
    attachment.displaySize = QSizeF(card->size()) / card->devicePixelRatio();
    attributes.attachment = attachment;
    const QUrl url(preview.url, QUrl::StrictMode);
    attributes.link = url.isValid() && !url.isEmpty() ? TextLink::fromUrl(url) : TextLink::fromText(preview.url);
    attributes.linkPreviewData = preview.url;
    AttributedText text(QString(QChar(0xFFFC)), attributes);
    text.append(QStringLiteral("\n"), EditorConstants::defaultTypingAttributes());

    const RichNSTextView::Selection selection = view.selectedRange();
    view.replaceCharactersWithUndo({selection.location, selection.length}, text);
    view.setSelectedRange(selection.location + 2);
    view.setTypingAttributes(EditorConstants::defaultTypingAttributes());
}

namespace {

// Selects the link's old characters when they are still there unchanged, so the insertion replaces
// them; otherwise the insertion goes to the caret and nothing is deleted.
void selectTarget(RichNSTextView& view, const EmbedTarget& target)
{
    if (target.originalText.isEmpty() || target.placeholder.isNull()
        || target.placeholder.document() != view.document())
        return;
    const int start = target.placeholder.selectionStart();
    const int end = target.placeholder.selectionEnd();
    if (end - start != target.originalText.size())
        return;
    if (view.attributedText({start, end - start}).text() != target.originalText)
        return;
    view.setSelectedRange(start, end - start);
}

} // namespace

void embedCompletion(const std::optional<LinkPreviewData>& preview, QPointer<RichNSTextView> view,
                     const QString& address, const EmbedTarget& target, const PreviewSource& source)
{
    if (!view)
        return;
    if (!preview) {
        selectTarget(*view, target);
        LinkEditing::insertLink(*view, address);
        return;
    }
    if (!preview->imageURL || !source.loadThumbnail) {
        selectTarget(*view, target);
        insertLinkPreviewCard(*view, *preview, std::nullopt);
        return;
    }
    source.loadThumbnail(*preview->imageURL, [view, preview = *preview, target](std::optional<QImage> thumbnail) {
        if (!view)
            return;
        selectTarget(*view, target);
        insertLinkPreviewCard(*view, preview, thumbnail);
    });
}

void convertLinkToEmbed(RichNSTextView* view, const QString& address, const PreviewSource& source)
{
    if (!view || !source.fetchPreview)
        return;
    EmbedTarget target;
    std::optional<TextRange> range = LinkEditing::linkRangeAtCursor(*view);
    if (!range) {
        const RichNSTextView::Selection selection = view->selectedRange();
        if (selection.length > 0)
            range = TextRange{selection.location, selection.length};
    }
    if (range) {
        view->setSelectedRange(range->location, range->length);
        target.placeholder = QTextCursor(view->document());
        target.placeholder.setPosition(int(range->location));
        target.placeholder.setPosition(int(range->end()), QTextCursor::KeepAnchor);
        target.originalText = view->attributedText(*range).text();
    }
    QPointer<RichNSTextView> guard(view);
    source.fetchPreview(address, [guard, address, target, source](std::optional<LinkPreviewData> preview) {
        embedCompletion(preview, guard, address, target, source);
    });
}

} // namespace LinkEmbedding
