#include "editor/PageEditorPanel.h"

#include "app/Color.h"
#include "app/PageContent.h"
#include "editor/EditorBridge.h"
#include "editor/EditorDictation.h"
#include "editor/FormattingToolbar.h"
#include "editor/ImageInsertion.h"
#include "platform/InterfaceFont.h"
#include "editor/LinkEditing.h"
#include "editor/PageStatusBadge.h"
#include "editor/PageTitleField.h"
#include "editor/RichNSTextView.h"
#include "editor/SendPageContextButton.h"
#include "editor/ToolbarPlacement.h"
#include "platform/Icons.h"
#include "platform/dictation/Dictation.h"

#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QGraphicsOpacityEffect>
#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

constexpr int kHeaderSide = 32;
constexpr qreal kDimOpacity = 0.4;
constexpr int kToolbarFadeMs = 150;

} // namespace

PageEditorPanel::PageEditorPanel(PageBinding binding, std::function<void(const Page&)> onSendContext, QWidget* parent)
    : QWidget(parent)
    , m_binding(std::move(binding))
    , m_onSendContext(std::move(onSendContext))
    , m_clock(&SystemClock::instance())
    , m_currentTime(m_clock->now())
    , m_previewSource(LinkEmbedding::PreviewSource::shared())
{
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, Palette::appBackground());
    setPalette(background);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    buildHeader(header);
    column->addWidget(header);

    EditorBridge::ContentBinding content {
        [binding = m_binding] {
            const std::optional<Page> page = binding.page();
            return page ? page->content.bytes() : QByteArray();
        },
        [this](const QByteArray& bytes) {
            m_binding.setContent(bytes);
            refreshSendButton();
        },
    };
    m_bridge = new EditorBridge(std::move(content), this);
    m_bridge->onSelectionChanged = [this](bool hasSelection, std::optional<QRect> rect) {
        placeToolbarAtSelection(hasSelection, rect);
    };
    m_bridge->onMoreIconClicked = [this](QRect rect) { placeToolbarAtMoreIcon(rect); };
    m_bridge->onEscapePressed = [this] { hideFloatingToolbar(); };
    connect(m_bridge, &EditorBridge::selectionStateChanged, this, [this](const TextSelectionState& state) {
        m_selectionState = state;
        if (m_toolbar) {
            m_toolbar->setSelectionState(state);
            m_toolbar->setCurrentLinkURL(state.linkURL);
        }
    });
    RichNSTextView* view = m_bridge->textView();
    new PasteAndDropHandler(view);
    new LinkClickOpener(view);

    view->installEventFilter(this);
    view->viewport()->installEventFilter(this);
    connect(view->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &PageEditorPanel::placeToolbarAgainLater);
    connect(view->document(), &QTextDocument::contentsChanged, this, [this] { m_editorHasText.reset(); });

    auto* editorArea = new QHBoxLayout;
    editorArea->setContentsMargins(0, 0, kHeaderSide, kHeaderSide);
    editorArea->addWidget(view);
    column->addLayout(editorArea, 1);

    buildToolbar();
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { keyboardMoved(now); });

    m_timer = new QTimer(this);
    m_timer->setInterval(1000);
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, &PageEditorPanel::refresh);
    m_timer->start();

    refresh();
}

PageEditorPanel::~PageEditorPanel()
{
    // The toolbar may live on the window (see showToolbarAt); it goes with its panel.
    if (m_toolbar && m_toolbar->parentWidget() != this)
        delete m_toolbar.data();
    // Children go after this body, the text view before the toolbar; nothing the view or the
    // dictation reports on its way out may reach this half-destroyed panel.
    if (m_bridge) {
        m_bridge->onSelectionChanged = {};
        m_bridge->onMoreIconClicked = {};
        m_bridge->onEscapePressed = {};
        disconnect(m_bridge, nullptr, this, nullptr);
    }
    if (m_dictation)
        m_dictation->onDictationStateChanged = {};
}

void PageEditorPanel::buildHeader(QWidget* header)
{
    auto* stack = new QVBoxLayout(header);
    stack->setContentsMargins(kHeaderSide, kHeaderSide, kHeaderSide, 16);
    stack->setSpacing(12);

    auto* title = new PageTitleField(header);
    m_title = title;
    title->setPlaceholder(QStringLiteral("Page Name + Press Enter"));
    if (const std::optional<Page> page = m_binding.page())
        title->setPlainText(page->title);
    title->document()->clearUndoRedoStacks();
    m_titleOpacity = new QGraphicsOpacityEffect(title);
    title->setGraphicsEffect(m_titleOpacity);
    title->onSubmit = [this] { submitTitle(); };
    connect(title, &QTextEdit::textChanged, this, &PageEditorPanel::titleEdited);
    stack->addWidget(title);

    m_badge = new PageStatusBadge(header);
    stack->addWidget(m_badge);

    m_sendButton = new SendPageContextButton(header);
    connect(m_sendButton, &SendPageContextButton::clicked, this, &PageEditorPanel::sendContext);
    stack->addWidget(m_sendButton, 0, Qt::AlignLeft);
}

void PageEditorPanel::buildToolbar()
{
    // Every command first looks for the text view and does nothing without it.
    auto withView = [this](auto command) {
        return [this, command](auto&&... arguments) {
            if (RichNSTextView* view = richTextView())
                command(*view, arguments...);
        };
    };
    FormattingToolbar::Callbacks callbacks;
    callbacks.onBold = withView([](RichNSTextView& view) { view.toggleBold(); });
    callbacks.onItalic = withView([](RichNSTextView& view) { view.toggleItalic(); });
    callbacks.onUnderline = withView(
        [](RichNSTextView& view) { view.toggleAttribute(RichNSTextView::AttributeKey::underline, 1, 0); });
    callbacks.onStrikethrough = withView(
        [](RichNSTextView& view) { view.toggleAttribute(RichNSTextView::AttributeKey::strikethrough, 1, 0); });
    callbacks.onHeading = withView([](RichNSTextView& view, int level) { view.toggleHeading(level); });
    callbacks.onTextColor = withView([](RichNSTextView& view, const QColor& colour) { view.applyTextColor(colour); });
    callbacks.onBulletList = withView([](RichNSTextView& view) { view.toggleList(ListKind::bullet); });
    callbacks.onNumberedList = withView([](RichNSTextView& view) { view.toggleList(ListKind::numbered); });
    callbacks.onCheckboxList = withView([](RichNSTextView& view) { view.toggleList(ListKind::checkbox); });
    callbacks.onDictation = [this] { toggleDictation(); };
    callbacks.onInsertImage = [this] { chooseImageToInsert(); };
    callbacks.onLink = withView([](RichNSTextView& view, const std::optional<QString>& address) {
        if (address)
            LinkEditing::applyLink(view, *address);
        else
            LinkEditing::removeLink(view);
    });
    callbacks.onConvertToEmbed = [this](const QString& address) { convertLinkToEmbed(address); };

    m_toolbar = new FormattingToolbar(std::move(callbacks), this);
    m_toolbar->setSelectionState(m_selectionState);
    m_toolbar->setDictating(m_isDictating);
    m_toolbar->setCurrentLinkURL(m_selectionState.linkURL);
    m_toolbar->setShortcutScope(this);
    m_toolbar->adjustSize();
    m_toolbar->hide();
}

FormattingToolbar* PageEditorPanel::floatingToolbar() const
{
    return m_toolbar;
}

RichNSTextView* PageEditorPanel::richTextView() const
{
    return m_bridge ? m_bridge->textView() : nullptr;
}

void PageEditorPanel::setClock(const Clock* clock)
{
    m_clock = clock ? clock : &SystemClock::instance();
    refresh();
}

void PageEditorPanel::refresh()
{
    m_currentTime = m_clock->now();
    if (const std::optional<Page> page = m_binding.page())
        m_badge->setLook(pageStatusLook(*page, m_currentTime));
    // A change made elsewhere reaches the text view first; the button then reads it there.
    if (m_bridge)
        m_bridge->update();
    refreshSendButton();
}

qreal PageEditorPanel::sendButtonOpacity(const Page& page)
{
    return page.title.isEmpty() && PageContent::isEmpty(page) ? kDimOpacity : 1.0;
}

bool PageEditorPanel::editorHasReadableText()
{
    // The text view holds what the page's bytes say, so the stored page is never decoded for
    // this. Paragraph by paragraph, so a long page is answered at its first word; the answer is
    // kept until the text changes, for a long page of blank lines.
    if (!m_editorHasText) {
        const QTextDocument* document = m_bridge->textView()->document();
        m_editorHasText = false;
        for (QTextBlock block = document->begin(); block.isValid() && !*m_editorHasText; block = block.next())
            m_editorHasText = PageContent::hasReadableText(block.text());
    }
    return *m_editorHasText;
}

qreal PageEditorPanel::currentSendButtonOpacity() const
{
    return m_sendButton->drawnOpacity();
}

void PageEditorPanel::refreshSendButton()
{
    const std::optional<Page> page = m_binding.page();
    if (!page)
        return;
    m_sendButton->setDrawnOpacity(page->title.isEmpty() && !editorHasReadableText() ? kDimOpacity : 1.0);
    m_titleOpacity->setOpacity(page->title.isEmpty() ? kDimOpacity : 1.0);
}

void PageEditorPanel::titleEdited()
{
    m_binding.setTitle(m_title->toPlainText());
    refreshSendButton();
}

void PageEditorPanel::submitTitle()
{
    m_title->clearFocus();
    // The caret moves into the text on the next turn, once the field has let go.
    QTimer::singleShot(0, this, [this] {
        RichNSTextView* view = richTextView();
        if (view && view->window())
            view->setFocus(Qt::OtherFocusReason);
    });
}

void PageEditorPanel::sendContext()
{
    const std::optional<Page> page = m_binding.page();
    if (page && m_onSendContext)
        m_onSendContext(*page);
}

void PageEditorPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_appeared)
        return;
    m_appeared = true;
    const std::optional<Page> page = m_binding.page();
    if (page && page->title.isEmpty()) {
        QTimer::singleShot(untitledPageCaretDelayMs, this, [this] { m_title->setFocus(Qt::OtherFocusReason); });
    }
}

QRectF PageEditorPanel::fromWindow(const QRect& rect) const
{
    const QWidget* top = window();
    const QPoint topLeft = top == this ? rect.topLeft() : mapFrom(top, rect.topLeft());
    return QRectF(topLeft, rect.size());
}

void PageEditorPanel::placeToolbarAtSelection(bool hasSelection, const std::optional<QRect>& selectionRectInWindow)
{
    m_toolbarAnchor = ToolbarAnchor::selection;
    const std::optional<QRectF> frame = toolbarFrameAt(hasSelection ? selectionRectInWindow : std::nullopt);
    if (!frame) {
        hideFloatingToolbar();
        return;
    }
    showToolbarAt(*frame);
}

void PageEditorPanel::placeToolbarAtMoreIcon(const QRect& lineRectInWindow)
{
    m_toolbarAnchor = ToolbarAnchor::moreIconLine;
    const RichNSTextView* view = richTextView();
    m_moreIconLine = view ? view->hoveredLineRange() : std::nullopt;
    showToolbarAt(*toolbarFrameAt(lineRectInWindow));
}

std::optional<QRectF> PageEditorPanel::toolbarFrameAt(const std::optional<QRect>& anchorInWindow) const
{
    if (!anchorInWindow)
        return std::nullopt;
    const QRectF anchor = fromWindow(*anchorInWindow);
    const QSizeF size = m_toolbar->sizeHint();
    if (m_toolbarAnchor == ToolbarAnchor::moreIconLine)
        return ToolbarPlacement::atMoreIcon(anchor, width(), size);
    return ToolbarPlacement::atSelection(true, anchor, width(), size);
}

void PageEditorPanel::placeToolbarAgainLater()
{
    if (m_placeAgainPending || !m_showFloatingToolbar)
        return;
    m_placeAgainPending = true;
    QMetaObject::invokeMethod(this, &PageEditorPanel::placeToolbarAgain, Qt::QueuedConnection);
}

void PageEditorPanel::placeToolbarAgain()
{
    // The layout changed under the shown toolbar (the column's width, a wrapped title, reflowed
    // text): the same rule that placed it places it again over where its anchor is now. An anchor
    // that is gone leaves it where it was; the selection callbacks decide whether it stays.
    m_placeAgainPending = false;
    const RichNSTextView* view = richTextView();
    if (!m_showFloatingToolbar || !m_toolbar || !view)
        return;
    std::optional<QRect> anchor;
    if (m_toolbarAnchor == ToolbarAnchor::selection)
        anchor = view->selectionRectInWindow();
    else if (m_moreIconLine)
        anchor = view->lineRectInWindow(*m_moreIconLine);
    if (const std::optional<QRectF> frame = toolbarFrameAt(anchor)) {
        m_toolbarFrame = *frame;
        positionToolbar();
    }
}

void PageEditorPanel::showToolbarAt(const QRectF& frame)
{
    m_toolbarFrame = frame;
    positionToolbar();
    if (m_showFloatingToolbar)
        return;
    m_showFloatingToolbar = true;
    m_toolbar->setAppearance(0);
    m_toolbar->show();
    animateToolbar(1.0);
}

void PageEditorPanel::positionToolbar()
{
    // The toolbar is wider than a narrow page column. It lives on the window, above every column,
    // so what overflows the column is still seen and clicked; it stays over the page column where
    // it can, and inside the window.
    QWidget* host = window();
    if (m_toolbar->parentWidget() != host) {
        m_toolbar->setParent(host);
        for (QWidget* widget = this; widget; widget = widget == host ? nullptr : widget->parentWidget())
            widget->installEventFilter(this);
    }
    const QRectF inHost(host == this ? m_toolbarFrame.topLeft() : mapTo(host, m_toolbarFrame.topLeft()),
                        m_toolbarFrame.size());
    const QRectF pageArea(host == this ? QPoint(0, 0) : mapTo(host, QPoint(0, 0)), size());
    const QRectF placed = ToolbarPlacement::keptInside(inHost, pageArea, QRectF(host->rect()));
    m_toolbar->setGeometry(placed.toAlignedRect());
    m_toolbar->raise();
    m_toolbarPosition = host == this ? placed.center() : mapFrom(host, placed.center());
}

bool PageEditorPanel::eventFilter(QObject* watched, QEvent* event)
{
    // The panel, a column holding it, the window or the text view moved or changed size: the
    // toolbar follows at once, and is placed again once the text has been laid out anew.
    if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && m_showFloatingToolbar && m_toolbar) {
        positionToolbar();
        placeToolbarAgainLater();
    }
    return QWidget::eventFilter(watched, event);
}

void PageEditorPanel::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A toolbar on the window would otherwise stay behind when another page or view is shown.
    if (m_toolbarTransition)
        m_toolbarTransition->stop();
    m_showFloatingToolbar = false;
    if (m_toolbar)
        m_toolbar->hide();
}

bool PageEditorPanel::holdsKeyboard(const QWidget* widget) const
{
    // The toolbar's popovers are windows of their own, so the chain of parents is walked past
    // window boundaries.
    for (; widget; widget = widget->parentWidget()) {
        if (widget == this || widget == m_toolbar)
            return true;
    }
    return false;
}

void PageEditorPanel::keyboardMoved(QWidget* now)
{
    // No widget: another program has the keyboard, and the window is left as it was.
    if (!now)
        return;
    if (!holdsKeyboard(now)) {
        if (m_showFloatingToolbar) {
            m_toolbarAwayWithKeyboard = true;
            hideFloatingToolbar();
        }
        return;
    }
    RichNSTextView* view = richTextView();
    if (!m_toolbarAwayWithKeyboard || now != view)
        return;
    m_toolbarAwayWithKeyboard = false;
    // After the event that brought the keyboard back, which may itself place the toolbar (a click
    // on a line's "more" icon) or move the selection (a click into the text).
    QTimer::singleShot(0, this, [this] {
        RichNSTextView* view = richTextView();
        if (!m_showFloatingToolbar && view && view->hasFocus() && view->textCursor().hasSelection())
            placeToolbarAtSelection(true, view->selectionRectInWindow());
    });
}

void PageEditorPanel::hideFloatingToolbar()
{
    if (!m_showFloatingToolbar)
        return;
    m_showFloatingToolbar = false;
    animateToolbar(0.0);
}

void PageEditorPanel::animateToolbar(qreal target)
{
    // One transition at a time, turned round from wherever it is. It goes through the toolbar's
    // own effect, which also draws its shadow.
    if (!m_toolbarTransition) {
        m_toolbarTransition = new QVariantAnimation(this);
        m_toolbarTransition->setDuration(kToolbarFadeMs);
        m_toolbarTransition->setEasingCurve(QEasingCurve::OutCubic);
        connect(m_toolbarTransition, &QVariantAnimation::valueChanged, this,
                [this](const QVariant& value) { m_toolbar->setAppearance(value.toReal()); });
        connect(m_toolbarTransition, &QVariantAnimation::finished, this, [this] {
            if (!m_showFloatingToolbar)
                m_toolbar->hide();
        });
    }
    m_toolbarTransition->stop();
    m_toolbarTransition->setStartValue(m_toolbar->opacity());
    m_toolbarTransition->setEndValue(target);
    m_toolbarTransition->start();
}

void PageEditorPanel::toggleDictation()
{
    RichNSTextView* view = richTextView();
    if (!view)
        return;
    if (!m_dictation) {
        m_dictation = new EditorDictation(view, m_dictationEngine ? *m_dictationEngine : Dictation::applicationDictation());
    }
    if (!m_dictation->onDictationStateChanged) {
        m_dictation->onDictationStateChanged = [this](bool dictating) {
            m_isDictating = dictating;
            m_toolbar->setDictating(dictating);
        };
    }
    m_dictation->toggleDictation();
}

void PageEditorPanel::chooseImageToInsert()
{
    auto* dialog = new QFileDialog(this, QStringLiteral("Select an image to insert"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // The chooser goes by picture type, so a TIFF saved as ".tif" is offered too. Name filters
    // compare case by case here; list both cases of each extension.
    QStringList extensions = ImageInsertion::acceptedExtensions();
    extensions << QStringLiteral("tif");
    QStringList patterns;
    for (const QString& extension : std::as_const(extensions))
        patterns << QStringLiteral("*.") + extension << QStringLiteral("*.") + extension.toUpper();
    dialog->setNameFilter(QStringLiteral("Images (%1)").arg(patterns.join(QLatin1Char(' '))));
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& path) {
        if (path.isEmpty())
            return;
        const std::optional<QImage> image = ImageInsertion::loadImageFile(path);
        RichNSTextView* view = richTextView();
        if (image && view)
            ImageInsertion::insertImage(*view, *image, ImageInsertion::maxInsertedWidth);
    });
    dialog->open();
}

void PageEditorPanel::convertLinkToEmbed(const QString& address)
{
    LinkEmbedding::convertLinkToEmbed(richTextView(), address, m_previewSource);
}
