/*
 * Creates, changes, finds and removes links in the view's attributed text, and opens them on
 * Ctrl+click. The address a user types or pastes is turned into a URL by `normalizedURL`, and
 * edits go through the view's undoable replace or attribute-change calls. Finding the link under
 * the caret widens one attribute run to every adjacent run with the same link. `LinkClickOpener`
 * filters mouse presses on the viewport, maps them to a character and hands an openable link to
 * its opener function.
 */
#include "editor/LinkEditing.h"

#include "editor/EditorConstants.h"
#include "editor/RichNSTextView.h"

#include <QAbstractTextDocumentLayout>
#include <QDesktopServices>
#include <QMouseEvent>
#include <QRegularExpression>

namespace LinkEditing {

QColor linkColor()
{
    return QColor(99, 179, 237);
}

std::optional<QUrl> normalizedURL(const QString& text)
{
    QString address = text.trimmed();
    if (address.isEmpty())
        return std::nullopt;
    if (address.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
        address.prepend(QLatin1String("https://"));
    // Strict parsing rejects addresses with characters a URL may not hold, giving nothing.
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

bool looksLikeAddress(const QString& trimmedText)
{
    static const QRegularExpression address(QStringLiteral("^(https?://|www\\.)[^\\s]+$"),
                                            QRegularExpression::CaseInsensitiveOption);
    return address.match(trimmedText).hasMatch();
}

std::optional<TextRange> linkRange(const AttributedText& text, qsizetype index)
{
    if (index < 0 || index >= text.length())
        return std::nullopt;
    TextRange run;
    // Besides the attributes, the call reports the extent of the attribute run that holds the
    // index.
    const std::optional<TextLink> link = text.attributesAt(index, &run).link;
    if (!link)
        return std::nullopt;
    // A link spans every neighbouring run with the same target (say, a bold word inside it).
    qsizetype start = run.location;
    qsizetype end = run.end();
    // Walks back run by run while the character before the current start has the same link; a run
    // with different styling but the same link joins the range.
    while (start > 0) {
        TextRange before;
        if (text.attributesAt(start - 1, &before).link != link)
            break;
        start = before.location;
    }
    // Walks forward the same way from the end of the range.
    while (end < text.length()) {
        TextRange after;
        if (text.attributesAt(end, &after).link != link)
            break;
        end = after.end();
    }
    // An empty range gives nothing rather than a zero-length link.
    if (end <= start)
        return std::nullopt;
    return TextRange{start, end - start};
}

std::optional<TextRange> linkRangeAtCursor(const RichNSTextView& view)
{
    const qsizetype location = view.selectedRange().location;
    // A caret at the end of the text has no character under it, so it finds no link.
    if (location < 0 || location >= view.textLength())
        return std::nullopt;
    if (!view.attributesAt(location).link)
        return std::nullopt;
    return linkRange(view.attributedText(), location);
}

std::optional<TextRange> linkTargetRange(const RichNSTextView& view)
{
    const RichNSTextView::Selection selection = view.selectedRange();
    // A non-empty selection wins even when it does not touch a link.
    if (selection.length > 0)
        return TextRange{selection.location, selection.length};
    return linkRangeAtCursor(view);
}

void applyLink(RichNSTextView& view, const QString& address)
{
    const std::optional<TextRange> range = linkTargetRange(view);
    const std::optional<QUrl> url = normalizedURL(address);
    if (!range || !url)
        return;
    // The change is given the target characters on their own; the inner call edits all of them,
    // setting link, colour and underline together.
    view.applyAttributeChange(*range, [&](AttributedText& text) {
        text.editAttributes({0, text.length()}, [&](TextAttributes& attributes) {
            attributes.link = TextLink::fromUrl(*url);
            attributes.foregroundColor = linkColor();
            attributes.underlineStyle = 1;
        });
    });
    // Lets listeners see the new attributes of the selection.
    view.postSelectionChanged();
}

void removeLink(RichNSTextView& view)
{
    const std::optional<TextRange> range = linkTargetRange(view);
    if (!range)
        return;
    view.applyAttributeChange(*range, [](AttributedText& text) {
        // The same whole-range edit, with the shared attribute change that takes the link away.
        text.editAttributes({0, text.length()}, EditorConstants::dropLink);
    });
    view.postSelectionChanged();
}

std::optional<AttributedText> linkText(const QString& address)
{
    const std::optional<QUrl> url = normalizedURL(address);
    if (!url)
        return std::nullopt;
    TextAttributes attributes;
    attributes.font = EditorConstants::bodyFont();
    attributes.foregroundColor = linkColor();
    attributes.underlineStyle = 1;
    attributes.link = TextLink::fromUrl(*url);
    return AttributedText(address.trimmed(), attributes);
}

void insertLink(RichNSTextView& view, const QString& address)
{
    const std::optional<AttributedText> made = linkText(address);
    if (!made)
        return;
    const AttributedText& link = *made;
    const RichNSTextView::Selection selection = view.selectedRange();
    view.replaceCharactersWithUndo({selection.location, selection.length}, link);
    // The caret lands after the inserted characters; resetting the typing attributes keeps the
    // next typed text out of the link.
    view.setSelectedRange(selection.location + link.length());
    view.setTypingAttributes(EditorConstants::bodyTypingAttributes());
}

std::optional<QUrl> openableLinkAt(const RichNSTextView& view, qsizetype index)
{
    const std::optional<TextLink> link = view.attributesAt(index).link;
    if (!link)
        return std::nullopt;
    // The stored address is parsed again strictly before the openable test, so a link whose
    // address no longer parses is not opened.
    const QUrl url(link->address, QUrl::StrictMode);
    if (!isOpenableLink(url))
        return std::nullopt;
    return url;
}

} // namespace LinkEditing

LinkClickOpener::LinkClickOpener(RichNSTextView* view)
    : QObject(view)
    , m_view(view)
    , m_open([](const QUrl& url) { QDesktopServices::openUrl(url); })
{
    // Only the viewport receives mouse presses on the text, so the filter goes there.
    view->viewport()->installEventFilter(this);
}

bool LinkClickOpener::eventFilter(QObject* watched, QEvent* event)
{
    // Only presses are taken; releases and moves go on to the view.
    if (watched != m_view->viewport() || event->type() != QEvent::MouseButtonPress)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    // A plain click or another button keeps its usual meaning of moving the caret.
    if (mouse->button() != Qt::LeftButton || !(mouse->modifiers() & Qt::ControlModifier))
        return false;
    const QPointF point = m_view->viewportToText(mouse->position());
    // An exact hit gives -1 for a point beside the text rather than the nearest character, so
    // clicks in margins open nothing.
    const int index = m_view->document()->documentLayout()->hitTest(point, Qt::ExactHit);
    if (index < 0)
        return false;
    const std::optional<QUrl> url = LinkEditing::openableLinkAt(*m_view, index);
    if (!url)
        return false;
    // An empty opener set through `setOpener` still swallows the click without opening anything.
    if (m_open)
        m_open(*url);
    return true;
}
