/*
 * Turns a link into a link preview card asynchronously. `convertLinkToEmbed` records the target as
 * two document cursors and the original characters, then asks the preview source.
 * `embedCompletion` receives the answer, loads a thumbnail when there is one, and calls
 * `replaceTarget`. `targetRange` decides where the card or plain link goes given what happened to
 * the text meanwhile, and `replaceTarget` keeps the user's selection in place when they have moved
 * on. A `QPointer` to the view guards every step against the view being gone.
 */
#include "editor/LinkEmbedding.h"

#include "app/NetworkLibrary.h"
#include "editor/EditorConstants.h"
#include "editor/LinkEditing.h"
#include "editor/LinkPreviewCardView.h"
#include "editor/LinkPreviewExports.h"
#include "editor/RichNSTextView.h"

#include "platform/LazyLibrary.h"

#include <QBuffer>

namespace LinkEmbedding {

namespace {

// The link preview service lives in the network library, loaded with the first request; without
// it every request completes with nothing, which keeps the plain link.
template <typename Request, typename Completion>
void askNetworkLibrary(const char* name, const QString& address, Completion completion)
{
    // The function is looked up by name in the network library; a name that does not resolve
    // answers at once with nothing.
    if (auto* request = NetworkLibrary::library().resolve<Request>(name))
        request(address, std::move(completion));
    else
        completion(std::nullopt);
}

} // namespace

PreviewSource PreviewSource::shared()
{
    // The two lambdas go through the same lookup, one per service function.
    return {
        [](const QString& address, LinkPreviewService::PreviewCompletion completion) {
            askNetworkLibrary<decltype(tavixNetworkFetchLinkPreview)>(
                "tavixNetworkFetchLinkPreview", address, std::move(completion));
        },
        [](const QString& address, LinkPreviewService::ThumbnailCompletion completion) {
            askNetworkLibrary<decltype(tavixNetworkLoadLinkThumbnail)>(
                "tavixNetworkLoadLinkThumbnail", address, std::move(completion));
        },
    };
}

namespace {

AttributedText cardText(const RichNSTextView& view, const LinkPreviewData& preview, const std::optional<QImage>& thumbnail)
{
    // The ratio is at least 1, so the card is never rendered at less than one pixel per point.
    const qreal ratio = std::max<qreal>(1.0, view.devicePixelRatioF());
    // When the full card cannot be rendered, the fallback is drawn instead, without the ratio.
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
    // The link takes the parsed URL when it is valid and non-empty, else the raw text of the
    // preview's URL.
    attributes.link = url.isValid() && !url.isEmpty() ? TextLink::fromUrl(url) : TextLink::fromText(preview.url);
    // The preview's URL is stored on the attachment character as well as in the link.
    attributes.linkPreviewData = preview.url;
    AttributedText text(QString(QChar(0xFFFC)), attributes);
    text.append(QStringLiteral("\n"), EditorConstants::bodyTypingAttributes());
    return text;
}

// Where the answer goes: the link's old characters when they are still there unchanged; where
// they began (deleting nothing) when they were edited; the caret of the request for a request
// without a link or selection. The selection of the moment only when the place was lost.
TextRange targetRange(const RichNSTextView& view, const EmbedTarget& target)
{
    // Cursors that are null or belong to another document give no place to follow, so the current
    // selection is used.
    if (target.start.isNull() || target.end.isNull() || target.start.document() != view.document()
        || target.end.document() != view.document()) {
        const RichNSTextView::Selection selection = view.selectedRange();
        return {selection.location, selection.length};
    }
    const int start = target.start.position();
    const int end = target.end.position();
    // For a caret request both cursors start together; typing there moves `start` forward while
    // `end` keeps its place, so end < start can arise and the answer goes at `end`, before the
    // typed text.
    if (target.originalText.isEmpty() || end < start)
        return {end, 0};
    // The characters count as unchanged only when both length and text match: "example.com" at
    // 5..16 still reading "example.com" is replaced whole; if it became "example.co" the card goes
    // in at 5 and the edited text stays.
    if (end - start == target.originalText.size() && view.attributedText({start, end - start}).text() == target.originalText)
        return {start, end - start};
    return {start, 0};
}

// Puts `text` in place of the target. When the user is still where the request left the
// selection, the caret goes after the new text, which ends in a line break, and typing starts
// afresh; otherwise the user's selection stays where it was, moved along with the text around it.
void replaceTarget(RichNSTextView& view, const EmbedTarget& target, const AttributedText& text)
{
    const TextRange range = targetRange(view, target);
    const QTextCursor user = view.textCursor();
    const qsizetype anchor = user.anchor();
    const qsizetype position = user.position();
    // The selection counts as untouched when its two ends are exactly the target range, in either
    // direction.
    const bool untouched = std::min(anchor, position) == range.location && std::max(anchor, position) == range.end();
    view.replaceCharactersWithUndo(range, text);
    if (untouched) {
        view.setSelectedRange(range.location + text.length());
        view.setTypingAttributes(EditorConstants::bodyTypingAttributes());
        return;
    }
    // Moves a position across the replacement: with range {5, 11} and new text of length 2,
    // position 3 stays, 20 becomes 11, and 8, inside the old range, moves to 7, the end of the new
    // text.
    auto mapped = [&](qsizetype position) {
        if (position <= range.location)
            return position;
        if (position >= range.end())
            return position + text.length() - range.length;
        return range.location + text.length();
    };
    // Anchor and position are mapped separately so the direction of the user's selection is kept.
    QTextCursor after(view.document());
    after.setPosition(int(mapped(anchor)));
    after.setPosition(int(mapped(position)), QTextCursor::KeepAnchor);
    view.setTextCursor(after);
}

} // namespace

void insertLinkPreviewCard(RichNSTextView& view, const LinkPreviewData& preview,
                           const std::optional<QImage>& thumbnail)
{
    const AttributedText text = cardText(view, preview, thumbnail);
    const RichNSTextView::Selection selection = view.selectedRange();
    view.replaceCharactersWithUndo({selection.location, selection.length}, text);
    // The card text is two characters, the attachment and the break, so the caret lands after the
    // break.
    view.setSelectedRange(selection.location + 2);
    view.setTypingAttributes(EditorConstants::bodyTypingAttributes());
}

void embedCompletion(const std::optional<LinkPreviewData>& preview, QPointer<RichNSTextView> view,
                     const QString& address, const EmbedTarget& target, const PreviewSource& source)
{
    // The view may have been destroyed while the fetch ran.
    if (!view)
        return;
    // Without a preview the address goes back as plain link text; an address that gives no URL
    // leaves the text as it is.
    if (!preview) {
        if (const std::optional<AttributedText> link = LinkEditing::linkText(address))
            replaceTarget(*view, target, *link);
        return;
    }
    // No thumbnail address, or no thumbnail loader, gives a card without a picture right away.
    if (!preview->imageURL || !source.loadThumbnail) {
        replaceTarget(*view, target, cardText(*view, *preview, std::nullopt));
        return;
    }
    // The preview is copied into the callback, which checks the view again because the thumbnail
    // answer comes later still.
    source.loadThumbnail(*preview->imageURL, [view, preview = *preview, target](std::optional<QImage> thumbnail) {
        if (view)
            replaceTarget(*view, target, cardText(*view, preview, thumbnail));
    });
}

void convertLinkToEmbed(RichNSTextView* view, const QString& address, const PreviewSource& source)
{
    // A null view or a source without a fetch does nothing at all.
    if (!view || !source.fetchPreview)
        return;
    EmbedTarget target;
    // The link run under the caret is preferred, else the selection, which may be an empty caret.
    std::optional<TextRange> range = LinkEditing::linkRangeAtCursor(*view);
    if (!range) {
        const RichNSTextView::Selection selection = view->selectedRange();
        range = TextRange{selection.location, selection.length};
    }
    // Selecting the target makes `replaceTarget` see it as untouched when the user does nothing
    // more before the answer.
    view->setSelectedRange(range->location, range->length);
    target.start = QTextCursor(view->document());
    target.start.setPosition(int(range->location));
    target.end = QTextCursor(view->document());
    target.end.setPosition(int(range->end()));
    // Text inserted right at the end does not move `end`, so it stays outside the target; `start`
    // keeps the default and moves past text inserted at it.
    target.end.setKeepPositionOnInsert(true);
    target.originalText = view->attributedText(*range).text();
    // The guard, address, target and source are all copied into the callback, which can outlive
    // this call.
    QPointer<RichNSTextView> guard(view);
    source.fetchPreview(address, [guard, address, target, source](std::optional<LinkPreviewData> preview) {
        embedCompletion(preview, guard, address, target, source);
    });
}

} // namespace LinkEmbedding
