#pragma once

#include "app/Clock.h"
#include "app/PageBinding.h"
#include "editor/LinkEmbedding.h"
#include "editor/SendPageContextButton.h"
#include "editor/TextSelectionState.h"
#include "platform/AttributedText.h"

#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <optional>

class Dictation;
class EditorBridge;
class EditorDictation;
class FormattingToolbar;
class PageStatusBadge;
class PageTitleField;
class QGraphicsOpacityEffect;

class QTimer;
class QVariantAnimation;
class RichNSTextView;

// The view of one page: its title, its context status, the "Send Page Context" button and the rich
// text, with the floating formatting toolbar over the selection. Title and content are written
// straight into the page through the binding; the panel never changes the application state
// otherwise. A panel shows one page for its whole life.
class PageEditorPanel : public QWidget {
    Q_OBJECT
public:
    PageEditorPanel(PageBinding binding, std::function<void(const Page&)> onSendContext, QWidget* parent = nullptr);
    ~PageEditorPanel() override;

    // Opacity of the send button: dim only while both the title and the page's text are empty.
    static qreal sendButtonOpacity(const Page& page);
    // A page without a title gets the caret in its title this long after the panel first appears.
    static constexpr int untitledPageCaretDelayMs = 100;

    // The floating toolbar over the selection (hidden without one) or over a line whose "more" icon
    // was clicked. Rectangles come from the text view, in the window's coordinates.
    void placeToolbarAtSelection(bool hasSelection, const std::optional<QRect>& selectionRectInWindow);
    void placeToolbarAtMoreIcon(const QRect& lineRectInWindow);
    void hideFloatingToolbar();
    bool showFloatingToolbar() const { return m_showFloatingToolbar; }
    // Centre of the toolbar in the panel's coordinates.
    QPointF toolbarPosition() const { return m_toolbarPosition; }

    // The toolbar's image button: a file chooser (opened with open()), then the picture at the caret.
    void chooseImageToInsert();
    // The link popover's "Embed".
    void convertLinkToEmbed(const QString& address);

    RichNSTextView* richTextView() const;
    EditorBridge* bridge() const { return m_bridge; }
    FormattingToolbar* floatingToolbar() const;
    PageTitleField* titleField() const { return m_title; }
    PageStatusBadge* statusBadge() const { return m_badge; }
    SendPageContextButton* sendButton() const { return m_sendButton; }
    qreal currentSendButtonOpacity() const;
    bool isDictating() const { return m_isDictating; }
    const TextSelectionState& selectionState() const { return m_selectionState; }

    // For tests: another time source, preview service or dictation engine.
    void setClock(const Clock* clock);
    void setPreviewSource(LinkEmbedding::PreviewSource source) { m_previewSource = std::move(source); }
    void setDictationEngine(Dictation* dictation) { m_dictationEngine = dictation; }

    // One tick of the one-second clock: the status text, the send button, and a reload of the text
    // when the page was changed elsewhere.
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildHeader(QWidget* header);
    void buildToolbar();
    void titleEdited();
    void submitTitle();
    void refreshSendButton();
    bool editorHasReadableText();
    void sendContext();
    void toggleDictation();
    void showToolbarAt(const QRectF& frame);
    std::optional<QRectF> toolbarFrameAt(const std::optional<QRect>& anchorInWindow) const;
    void placeToolbarAgainLater();
    void placeToolbarAgain();
    void positionToolbar();
    void animateToolbar(qreal target);
    QRectF fromWindow(const QRect& rect) const;
    // The toolbar is away while the keyboard works in another column, and comes back over the
    // selection when the page has the keyboard again.
    void keyboardMoved(QWidget* now);
    bool holdsKeyboard(const QWidget* widget) const;

    PageBinding m_binding;
    std::function<void(const Page&)> m_onSendContext;
    const Clock* m_clock;
    Timestamp m_currentTime;
    TextSelectionState m_selectionState;
    bool m_isDictating = false;
    bool m_showFloatingToolbar = false;
    QPointF m_toolbarPosition;
    QRectF m_toolbarFrame; // where the toolbar goes, in the panel's coordinates, before the window keeps it in
    // What the toolbar was placed over, to place it again when the layout changes.
    enum class ToolbarAnchor { selection, moreIconLine };
    ToolbarAnchor m_toolbarAnchor = ToolbarAnchor::selection;
    std::optional<TextRange> m_moreIconLine;
    bool m_placeAgainPending = false;
    bool m_toolbarAwayWithKeyboard = false;
    bool m_appeared = false;
    // Whether the text view holds text the agent could read; none once its text has changed.
    std::optional<bool> m_editorHasText;

    PageTitleField* m_title = nullptr;
    QGraphicsOpacityEffect* m_titleOpacity = nullptr;
    PageStatusBadge* m_badge = nullptr;
    SendPageContextButton* m_sendButton = nullptr;
    EditorBridge* m_bridge = nullptr;
    QPointer<FormattingToolbar> m_toolbar;
    QTimer* m_timer = nullptr;
    QVariantAnimation* m_toolbarTransition = nullptr;

    LinkEmbedding::PreviewSource m_previewSource;
    Dictation* m_dictationEngine = nullptr;
    QPointer<EditorDictation> m_dictation;
};
