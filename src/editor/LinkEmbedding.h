#pragma once

#include "editor/LinkPreviewData.h"

#include <QImage>
#include <QPointer>
#include <QString>
#include <QTextCursor>

#include <functional>
#include <optional>

class RichNSTextView;

// Turning a link into a preview card ("Embed"): the page's metadata is fetched, then a card picture
// (or, without a preview, a plain link) takes the link's place.
//
// The link text stays in the page while the fetch runs and is replaced only when the answer comes
// and that text is still there, so a page left, closed or edited meanwhile never loses it.
namespace LinkEmbedding {

// The two requests of the link preview service, so tests can answer them.
struct PreviewSource {
    std::function<void(const QString& address, std::function<void(std::optional<LinkPreviewData>)>)> fetchPreview;
    std::function<void(const QString& address, std::function<void(std::optional<QImage>)>)> loadThumbnail;

    // The application's shared link preview service.
    static PreviewSource shared();
};

// Card pictures are drawn this wide, in points.
constexpr qreal cardWidth = 400;

// Replaces the selection with a card picture for the preview (and its thumbnail, when there is one)
// followed by a line break; the caret goes after the break. One undo step.
void insertLinkPreviewCard(RichNSTextView& view, const LinkPreviewData& preview,
                           const std::optional<QImage>& thumbnail);

// Where the answer goes: the characters that were the link (or the selection) when the user asked,
// or the caret then, followed through later edits.
struct EmbedTarget {
    // On the view's document, so they move with edits. Text typed right before or right after the
    // characters stays outside them; for a caret both stay where it was.
    QTextCursor start;
    QTextCursor end;
    QString originalText;
};

// Handles the preview service's answer for `address`. Nothing happens when the view is gone.
// Without a preview the address comes back as a plain link; with one, a card (with its thumbnail
// when one loads). An answer that comes late leaves the user's caret and selection where they are.
void embedCompletion(const std::optional<LinkPreviewData>& preview, QPointer<RichNSTextView> view,
                     const QString& address, const EmbedTarget& target, const PreviewSource& source);

// The link popover's "Embed": asks for the preview of `address` for the link run under the caret,
// else the selection, else the caret.
void convertLinkToEmbed(RichNSTextView* view, const QString& address, const PreviewSource& source);

} // namespace LinkEmbedding
