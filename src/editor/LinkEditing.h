#pragma once

#include "platform/AttributedText.h"
#include "platform/UrlPolicy.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class RichNSTextView;

// Links in the page text: making, changing, removing and finding them, and opening them on
// Ctrl+click. Each edit is one undo step of the view.
namespace LinkEditing {

// "#63B3ED"; link text is also underlined (style 1).
QColor linkColor();

// An address as the user typed or pasted it: trimmed, "https://" put in front of a "www." address,
// nothing when it is not a valid URL. A bare host name stays a URL without a scheme.
std::optional<QUrl> normalizedURL(const QString& text);

// Whether pasted text (already trimmed) is an address and nothing else: "http://", "https://" or
// "www." followed by characters that are not white space, in any case.
bool looksLikeAddress(const QString& trimmedText);

// The run of characters sharing the link of the character at `index`; none when that character has
// no link or `index` is outside the text.
std::optional<TextRange> linkRange(const AttributedText& text, qsizetype index);

// The link run under the caret (the character at the selection's start); none at the end of the text.
std::optional<TextRange> linkRangeAtCursor(const RichNSTextView& view);

// The selection, or with a caret inside a link, that link's run; none when neither.
std::optional<TextRange> linkTargetRange(const RichNSTextView& view);

// Links the selection (or the link run under the caret) to the address; the characters stay.
// Nothing happens without a target or when the address gives no URL.
void applyLink(RichNSTextView& view, const QString& address);
// Unlinks the selection (or the link run under the caret) and gives it the body colour.
void removeLink(RichNSTextView& view);
// The trimmed address as link text, in the body font and the link colour, underlined; none when
// the address gives no URL.
std::optional<AttributedText> linkText(const QString& address);
// Puts the trimmed address, as a link, in place of the selection; the caret goes after it and the
// text typed next is not part of the link.
void insertLink(RichNSTextView& view, const QString& address);

// The address of the link at a character, when it opens (see isOpenableLink).
std::optional<QUrl> openableLinkAt(const RichNSTextView& view, qsizetype index);

} // namespace LinkEditing

// Opens a link of the page text on Ctrl+click with the left button, only for http, https and mailto
// addresses. Installed on the view's viewport; other clicks go on to the view.
class LinkClickOpener : public QObject {
    Q_OBJECT
public:
    using Opener = std::function<void(const QUrl&)>;

    // Parented to the view, so it goes with it.
    explicit LinkClickOpener(RichNSTextView* view);

    // The default opens with the desktop's handler.
    void setOpener(Opener opener) { m_open = std::move(opener); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    RichNSTextView* m_view;
    Opener m_open;
};
