#include "editor/RichNSTextView.h"

#include "app/SlimScrollBar.h"
#include "editor/EditorBridge.h"
#include "editor/spelling/SpellCheckingController.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextFrame>
#include <QTextLayout>

#include <limits>

using namespace EditorConstants;

namespace {

constexpr double iconSize = 24;

QFont moreIconFont()
{
    QFont font = bodySystemQFont();
    font.setWeight(QFont::ExtraBold);
    return font;
}

// "123" + 1 as decimal text, for numbers past the 64-bit range.
QString incrementedDecimal(QString digits)
{
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        if (digits[i] != u'9') {
            digits[i] = QChar(digits[i].unicode() + 1);
            return digits;
        }
        digits[i] = u'0';
    }
    return u'1' + digits;
}

TextAttributes listMarkerAttributes()
{
    TextAttributes attributes = markerAttributes();
    attributes.paragraphStyle = listParagraphStyle();
    return attributes;
}

} // namespace

RichNSTextView::ChangeScope::ChangeScope(RichNSTextView* view)
    : m_view(view)
{
    ++m_view->m_changeDepth;
}

RichNSTextView::ChangeScope::~ChangeScope()
{
    if (--m_view->m_changeDepth == 0 && m_view->m_changedInScope) {
        m_view->m_changedInScope = false;
        emit m_view->textDidChange();
    }
}

QTextCursor RichNSTextView::beginUndoStep() const
{
    // Undo moves the caret to where the step's cursor stood when it began.
    QTextCursor cursor(m_document);
    cursor.setPosition(textCursor().position());
    cursor.beginEditBlock();
    return cursor;
}

RichNSTextView::RichNSTextView(QWidget* parent)
    : QTextEdit(parent)
    , m_document(new PageDocument(this))
{
    m_document->setDefaultFont(bodySystemQFont());
    m_document->setDocumentMargin(0);
    QTextOption option = m_document->defaultTextOption();
    option.setTabStopDistance(28);
    m_document->setDefaultTextOption(option);
    setDocument(m_document);

    setAcceptRichText(true);
    setUndoRedoEnabled(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A slim scroller on the page's own background, not the platform's light trough and arrows.
    SlimScrollBar::install(this, SlimScrollBar::listLook(editorBackground()));
    QPalette colours = palette();
    colours.setColor(QPalette::Base, editorBackground());
    colours.setColor(QPalette::Window, editorBackground());
    colours.setColor(QPalette::Text, bodyColor());
    setPalette(colours);
    viewport()->setAutoFillBackground(true);
    viewport()->setMouseTracking(true);
    setCursorWidth(2);

    TextAttributes typing = bodyTypingAttributes();
    typing.paragraphStyle.reset();
    m_lastTypingFormat = DocumentMapping::charFormat(typing, m_document);
    loadText({}); // the empty page in the body style, with nothing to undo
    updateContainerWidth();

    connect(m_document, &QTextDocument::contentsChanged, this, &RichNSTextView::documentContentsChanged);
    connect(this, &QTextEdit::cursorPositionChanged, this, &RichNSTextView::cursorOrSelectionMoved);
    connect(this, &QTextEdit::selectionChanged, this, &RichNSTextView::cursorOrSelectionMoved);
    connect(this, &QTextEdit::currentCharFormatChanged, this, [this](const QTextCharFormat& format) {
        // Right after a picture the typing format would be the picture's.
        if (format.isImageFormat() || format.hasProperty(QTextFormat::ImageName)) {
            if (!textCursor().hasSelection())
                QTextEdit::setCurrentCharFormat(DocumentMapping::typingFormat(format));
        }
    });
}

RichNSTextView::~RichNSTextView()
{
    // The base class still changes its cursor while it goes; this class's slots are gone by then.
    delete m_spellChecking;
    m_spellChecking = nullptr;
    disconnect(m_document, nullptr, this, nullptr);
    disconnect(this, nullptr, this, nullptr);
    onSelectionChanged = nullptr;
    onMoreIconClicked = nullptr;
    onEscapePressed = nullptr;
}

void RichNSTextView::applyGutter()
{
    // The root frame's margins are part of the document and are reset when its content is replaced.
    const bool undo = m_document->isUndoRedoEnabled();
    m_document->setUndoRedoEnabled(false);
    QTextFrameFormat frame = m_document->rootFrame()->frameFormat();
    frame.setMargin(0);
    frame.setPadding(0);
    frame.setLeftMargin(editorGutterWidth);
    m_document->rootFrame()->setFrameFormat(frame);
    m_document->setUndoRedoEnabled(undo);
}

void RichNSTextView::loadText(const AttributedText& text)
{
    const Selection before = selectedRange();
    m_loading = true;
    m_document->setUndoRedoEnabled(false);
    // The text, the gutter and the typing format arrive as one change, so the layout sees a new
    // document once and lays it out from the top as it is shown.
    QTextCursor whole(m_document);
    whole.beginEditBlock();
    DocumentMapping::setText(m_document, text);
    applyGutter();
    // An empty paragraph types with the format of its block; the first block's is not a character
    // of the page, so it can hold the typing format for an empty or emptied page.
    QTextCursor first(m_document);
    first.setBlockCharFormat(m_lastTypingFormat);
    if (text.isEmpty())
        first.setBlockFormat(DocumentMapping::blockFormat(bodyParagraphStyle()));
    // The caret goes back before the layout hears of the change: moved afterwards, it would have
    // the whole text laid out up to where the filling left it, the end.
    const qsizetype caret = std::min(before.location, textLength());
    setSelectedRange(caret, 0);
    whole.endEditBlock();
    m_document->setUndoRedoEnabled(true);
    m_loading = false;
    m_typingStepOpen = false;
    // A view on screen scrolls to the caret, laying the text out only as far as there. A view not
    // shown yet has no height to scroll in: its page is shown from the top.
    if (isVisible())
        ensureCursorVisible();
    if (text.isEmpty())
        QTextEdit::setCurrentCharFormat(m_lastTypingFormat);
    clearHover();
    viewport()->update();
}

AttributedText RichNSTextView::attributedText() const { return m_document->text(); }

AttributedText RichNSTextView::attributedText(TextRange range) const { return DocumentMapping::text(m_document, range); }

TextAttributes RichNSTextView::attributesAt(qsizetype index) const
{
    if (index < 0 || index >= textLength())
        return {};
    const AttributedText one = attributedText({ index, 1 });
    return one.isEmpty() ? TextAttributes {} : one.attributesAt(0);
}

QString RichNSTextView::string() const
{
    QString text = m_document->toRawText();
    // Block breaks read as U+2029; the page has its own break characters.
    if (text.contains(QChar::ParagraphSeparator))
        return attributedText().text();
    return text;
}

qsizetype RichNSTextView::textLength() const { return DocumentMapping::length(m_document); }

RichNSTextView::Selection RichNSTextView::selectedRange() const
{
    const QTextCursor cursor = textCursor();
    return { cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart() };
}

void RichNSTextView::setSelectedRange(qsizetype location, qsizetype length)
{
    const qsizetype total = textLength();
    location = std::clamp<qsizetype>(location, 0, total);
    length = std::clamp<qsizetype>(length, 0, total - location);
    QTextCursor cursor(m_document);
    cursor.setPosition(int(location));
    if (length > 0)
        cursor.setPosition(int(location + length), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

TextAttributes RichNSTextView::typingAttributes() const
{
    TextAttributes attributes = DocumentMapping::attributes(currentCharFormat(), m_document);
    attributes.paragraphStyle = DocumentMapping::paragraphStyle(textCursor().blockFormat());
    return attributes;
}

void RichNSTextView::setTypingAttributes(const TextAttributes& attributes)
{
    TextAttributes characters = attributes;
    characters.paragraphStyle.reset();
    m_lastTypingFormat = DocumentMapping::charFormat(characters, m_document);
    // With a selection Qt would format the selected text; typing then takes the selection's own.
    if (!textCursor().hasSelection())
        QTextEdit::setCurrentCharFormat(m_lastTypingFormat);
    if (attributes.paragraphStyle != DocumentMapping::paragraphStyle(textCursor().blockFormat()))
        setTypingParagraphStyle(attributes.paragraphStyle);
}

void RichNSTextView::setTypingParagraphStyle(const std::optional<ParagraphStyle>& style)
{
    // Only an empty paragraph takes it: a paragraph's style is that of its first character.
    QTextCursor cursor = textCursor();
    if (cursor.hasSelection() || cursor.block().length() != 1)
        return;
    const QTextCharFormat typing = cursor.charFormat();
    cursor.setBlockFormat(DocumentMapping::blockFormat(style));
    QTextEdit::setCurrentCharFormat(typing);
}

bool RichNSTextView::hasMarkedText() const
{
    const QTextLayout* layout = textCursor().block().layout();
    return layout && !layout->preeditAreaText().isEmpty();
}

void RichNSTextView::documentContentsChanged()
{
    if (m_loading)
        return;
    if (m_changeDepth > 0)
        m_changedInScope = true;
    else
        emit textDidChange();
}

void RichNSTextView::cursorOrSelectionMoved()
{
    const QTextCursor cursor = textCursor();
    if (cursor.anchor() == m_notifiedAnchor && cursor.position() == m_notifiedPosition)
        return;
    postSelectionChanged();
}

void RichNSTextView::postSelectionChanged()
{
    const QTextCursor cursor = textCursor();
    m_notifiedAnchor = cursor.anchor();
    m_notifiedPosition = cursor.position();
    emit selectionDidChange();
}

// --- Geometry --------------------------------------------------------------------------------

QPointF RichNSTextView::viewportToText(QPointF point) const
{
    return point + QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

QPointF RichNSTextView::textToViewport(QPointF point) const
{
    return point - QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

void RichNSTextView::updateContainerWidth()
{
    const int width = std::max(100, viewport()->width() - editorGutterWidth);
    if (lineWrapMode() != QTextEdit::FixedPixelWidth || std::abs(lineWrapColumnOrWidth() - editorGutterWidth - width) > 1) {
        setLineWrapMode(QTextEdit::FixedPixelWidth);
        setLineWrapColumnOrWidth(width + editorGutterWidth);
    }
}

void RichNSTextView::resizeEvent(QResizeEvent* event)
{
    QTextEdit::resizeEvent(event);
    updateContainerWidth();
}

namespace {

// The bottom of a laid-out line in the text's coordinates. Lines taller than their text (minimum
// heights) keep the extra space above the glyphs, like the line fragments they stand for.
double lineBottom(const QRectF& blockRect, const QTextLine& line) { return blockRect.top() + line.y() + line.height(); }

} // namespace

QRectF RichNSTextView::lineRectOfParagraph(TextRange paragraph) const
{
    const QTextBlock block = m_document->findBlock(int(paragraph.location));
    if (!block.isValid())
        return {};
    // Asking for the block's rectangle lays it out first.
    const QRectF blockRect = m_document->documentLayout()->blockBoundingRect(block);
    const QTextLayout* layout = block.layout();
    if (!layout || layout->lineCount() == 0)
        return {};
    double bottom = lineBottom(blockRect, layout->lineAt(0));
    if (layout->lineCount() == 1 && block.next().isValid())
        bottom = std::max(bottom, m_document->documentLayout()->blockBoundingRect(block.next()).top());
    return QRectF(editorGutterWidth, blockRect.top(), std::max(100, viewport()->width() - editorGutterWidth),
        bottom - blockRect.top());
}

double RichNSTextView::lastGlyphLineBottom() const
{
    const qsizetype total = textLength();
    if (total == 0)
        return 0;
    const QTextBlock block = m_document->findBlock(int(total - 1));
    const QRectF blockRect = m_document->documentLayout()->blockBoundingRect(block);
    const QTextLayout* layout = block.layout();
    if (!layout || layout->lineCount() == 0)
        return blockRect.bottom();
    QTextLine line = layout->lineForTextPosition(int(total - 1 - block.position()));
    if (!line.isValid())
        line = layout->lineAt(layout->lineCount() - 1);
    return std::max(blockRect.bottom(), lineBottom(blockRect, line));
}

std::optional<QRectF> RichNSTextView::hoveredLineRect() const
{
    if (!m_hoveredLineRange)
        return std::nullopt;
    return lineRect(*m_hoveredLineRange);
}

std::optional<QRect> RichNSTextView::lineRectInWindow(TextRange paragraph) const
{
    const std::optional<QRectF> line = lineRect(paragraph);
    if (!line)
        return std::nullopt;
    return textToWindow(*line);
}

QRect RichNSTextView::textToWindow(const QRectF& rect) const
{
    const QRect inViewport = QRectF(textToViewport(rect.topLeft()), rect.size()).toAlignedRect();
    return QRect(viewport()->mapTo(window(), inViewport.topLeft()), inViewport.size());
}

std::optional<QRectF> RichNSTextView::lineRect(TextRange paragraph) const
{
    const qsizetype total = textLength();
    if (total > 0 && paragraph.location < total) {
        const QRectF rect = lineRectOfParagraph(paragraph);
        if (rect.isNull())
            return std::nullopt;
        return rect;
    }
    // The empty last line (or an empty page): as tall as a line in the typing font.
    const double y = lastGlyphLineBottom();
    QFont font = bodySystemQFont();
    const TextAttributes typing = DocumentMapping::attributes(currentCharFormat(), m_document);
    if (typing.font) {
        TextAttributes fontOnly;
        fontOnly.font = typing.font;
        font = DocumentMapping::charFormat(fontOnly, m_document).font();
    }
    const QFontMetricsF metrics(font);
    return QRectF(0, y, viewport()->width(), metrics.ascent() + metrics.descent() + metrics.leading() + lineSpacing);
}

std::optional<QRectF> RichNSTextView::moreIconRect() const
{
    const std::optional<QRectF> line = hoveredLineRect();
    if (!line || line->height() <= 0)
        return std::nullopt;
    return QRectF((editorGutterWidth - iconSize) / 2, line->y() + (line->height() - iconSize) / 2, iconSize, iconSize);
}

std::optional<QRect> RichNSTextView::selectionRectInWindow() const
{
    const Selection selection = selectedRange();
    if (selection.length <= 0)
        return std::nullopt;
    QRectF bounds;
    for (QTextBlock block = m_document->findBlock(int(selection.location)); block.isValid() && block.position() < selection.end();
         block = block.next()) {
        const QRectF blockRect = m_document->documentLayout()->blockBoundingRect(block);
        const QTextLayout* layout = block.layout();
        if (!layout)
            continue;
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            const qsizetype lineStart = block.position() + line.textStart();
            const qsizetype lineEnd = lineStart + line.textLength();
            if (selection.location > lineEnd || selection.end() <= lineStart)
                continue;
            const qsizetype from = std::max(selection.location, lineStart) - block.position();
            const qsizetype to = std::min(selection.end(), lineEnd) - block.position();
            const double x1 = line.cursorToX(int(from));
            const double x2 = line.cursorToX(int(to));
            const QRectF piece(blockRect.left() + std::min(x1, x2), blockRect.top() + line.y(), std::abs(x2 - x1), line.height());
            bounds = bounds.isNull() ? piece : bounds.united(piece);
        }
    }
    if (bounds.isNull())
        return std::nullopt;
    return textToWindow(bounds);
}

// --- Hover and clicks --------------------------------------------------------------------------

std::optional<TextRange> RichNSTextView::hoverCandidate(QPointF point) const
{
    const qsizetype total = textLength();
    if (total == 0)
        return TextRange { 0, 0 };
    const int index = m_document->documentLayout()->hitTest(point, Qt::FuzzyHit);
    // Below the last glyph of a text that ends with a break: the empty last line.
    if (m_document->lastBlock().length() == 1 && point.y() > lastGlyphLineBottom())
        return TextRange { total, 0 };
    return DocumentMapping::paragraphRange(m_document, std::clamp<qsizetype>(index, 0, total - 1));
}

void RichNSTextView::updateHover(QPointF point)
{
    const std::optional<TextRange> candidate = hoverCandidate(point);
    const bool lineChanged = m_hoveredLineRange != candidate;
    if (lineChanged)
        m_hoveredLineRange = candidate;
    const std::optional<QRectF> icon = moreIconRect();
    if (!icon) {
        if (m_isIconHovered) {
            m_isIconHovered = false;
            viewport()->setCursor(Qt::IBeamCursor);
            viewport()->update();
        } else if (lineChanged) {
            viewport()->update();
        }
        return;
    }
    const bool inside = icon->contains(point);
    if (inside != m_isIconHovered) {
        m_isIconHovered = inside;
        viewport()->setCursor(inside ? Qt::PointingHandCursor : Qt::IBeamCursor);
        viewport()->update();
    } else if (lineChanged) {
        viewport()->update();
    }
}

void RichNSTextView::clearHover()
{
    if (!m_hoveredLineRange && !m_isIconHovered)
        return;
    m_hoveredLineRange.reset();
    m_isIconHovered = false;
    viewport()->update();
}

void RichNSTextView::mouseMoveEvent(QMouseEvent* event)
{
    QTextEdit::mouseMoveEvent(event);
    updateHover(viewportToText(event->position()));
}

bool RichNSTextView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::Leave)
        clearHover();
    return QTextEdit::viewportEvent(event);
}

void RichNSTextView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QTextEdit::mousePressEvent(event);
        return;
    }
    const QPointF point = viewportToText(event->position());
    if (const std::optional<QRectF> icon = moreIconRect(); icon && icon->contains(point) && m_hoveredLineRange) {
        const std::optional<QRect> line = lineRectInWindow(*m_hoveredLineRange);
        setSelectedRange(m_hoveredLineRange->location, m_hoveredLineRange->length);
        if (onMoreIconClicked && line)
            onMoreIconClicked(*line);
        event->accept();
        return;
    }
    const qsizetype total = textLength();
    const int index = m_document->documentLayout()->hitTest(point, Qt::FuzzyHit);
    if (index >= 0 && index < total) {
        const TextRange paragraph = DocumentMapping::paragraphRange(m_document, index);
        const QTextBlock block = m_document->findBlock(int(paragraph.location));
        const QString text = block.text();
        const QRectF blockRect = m_document->documentLayout()->blockBoundingRect(block);
        if (paragraph.length > 1 && !text.isEmpty() && (text[0] == u'☐' || text[0] == u'☑') && block.layout()
            && block.layout()->lineCount() > 0) {
            const QTextLine line = block.layout()->lineAt(0);
            const double x1 = line.cursorToX(0);
            const double x2 = line.cursorToX(1);
            const QRectF box = QRectF(blockRect.left() + std::min(x1, x2), blockRect.top() + line.y(), std::abs(x2 - x1),
                line.height())
                                   .adjusted(-5, -5, 5, 5);
            if (box.contains(point)) {
                toggleCheckbox(paragraph.location);
                event->accept();
                return;
            }
        }
    }
    QTextEdit::mousePressEvent(event);
}

void RichNSTextView::paintEvent(QPaintEvent* event)
{
    QTextEdit::paintEvent(event);
    QPainter painter(viewport());
    if (m_spellChecking)
        m_spellChecking->paintUnderlines(painter);
    const std::optional<QRectF> icon = moreIconRect();
    if (!icon)
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF square(textToViewport(icon->topLeft()), icon->size());
    if (m_isIconHovered) {
        QPainterPath path;
        path.addRoundedRect(square, 6, 6);
        painter.fillPath(path, moreIconHoverColor());
    }
    painter.setFont(moreIconFont());
    painter.setPen(moreIconGlyphColor());
    painter.drawText(square, Qt::AlignCenter, QStringLiteral("⋮"));
}

QMenu* RichNSTextView::createContextMenu(QPointF viewportPoint)
{
    const QPointF textPoint = viewportToText(viewportPoint);
    QMenu* menu = createStandardContextMenu(textPoint.toPoint());
    if (menu && m_spellChecking)
        m_spellChecking->addContextMenuActions(menu, textPoint);
    return menu;
}

void RichNSTextView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = createContextMenu(event->pos());
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

// --- Spelling and grammar ------------------------------------------------------------------------

void RichNSTextView::setSpellingService(SpellingService* service)
{
    const bool spelling = m_spellChecking && m_spellChecking->isSpellingEnabled();
    const bool grammar = m_spellChecking && m_spellChecking->isGrammarEnabled();
    delete m_spellChecking;
    m_spellChecking = nullptr;
    m_spellingService = service;
    setContinuousSpellCheckingEnabled(spelling);
    setGrammarCheckingEnabled(grammar);
}

SpellCheckingController* RichNSTextView::makeSpellChecking()
{
    if (!m_spellChecking)
        m_spellChecking = new SpellCheckingController(this, m_spellingService ? m_spellingService : SpellingService::shared());
    return m_spellChecking;
}

void RichNSTextView::setContinuousSpellCheckingEnabled(bool enabled)
{
    if (enabled || m_spellChecking)
        makeSpellChecking()->setSpellingEnabled(enabled);
}

void RichNSTextView::setGrammarCheckingEnabled(bool enabled)
{
    if (enabled || m_spellChecking)
        makeSpellChecking()->setGrammarEnabled(enabled);
}

// --- Keys and typing ----------------------------------------------------------------------------

void RichNSTextView::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        m_typingStepOpen = false;
        // The keypad's Enter only breaks the line; Return also continues or ends a list.
        if (event->key() == Qt::Key_Return && handleReturnInList()) {
            event->accept();
            return;
        }
        if (isReadOnly() || (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
            QTextEdit::keyPressEvent(event);
            return;
        }
        // With or without Shift a paragraph break: a line break inside a paragraph would hide the
        // next line from the list keys.
        insertParagraphBreak();
        event->accept();
        return;
    }
    case Qt::Key_Backspace:
        if (handleBackspaceInList() || handleBackspaceOverEmoji(event)) {
            m_typingStepOpen = false;
            event->accept();
            return;
        }
        break;
    case Qt::Key_Escape:
        if (onEscapePressed)
            onEscapePressed();
        break;
    default:
        break;
    }
    const QString text = event->text();
    const bool commandKey = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const bool printable = !text.isEmpty()
        && std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c == u'\t' || c.isPrint() || c.isSurrogate(); });
    if (!isReadOnly() && !commandKey && printable && event->key() != Qt::Key_Backtab) {
        insertTypedText(text);
        event->accept();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

QTextCharFormat RichNSTextView::typingFormatAt(const QTextCursor& cursor) const
{
    const QTextCharFormat format = DocumentMapping::typingFormat(cursor.charFormat());
    TextAttributes attributes = DocumentMapping::attributes(format, m_document);
    // Typing at either edge of a link or of a card starts plain text; between two of a link's
    // characters it goes on with the link.
    const bool leavesLink = (attributes.link || attributes.linkPreviewData) && !isInsideLink(cursor);
    if (!leavesLink && attributes.font && attributes.foregroundColor)
        return format;
    if (leavesLink) {
        dropLink(attributes);
        attributes.linkPreviewData.reset();
    }
    // Text next to characters stored without a font or colour is still written in the body style.
    const TextAttributes body = bodyTypingAttributes();
    if (!attributes.font)
        attributes.font = body.font;
    if (!attributes.foregroundColor)
        attributes.foregroundColor = body.foregroundColor;
    attributes.paragraphStyle.reset();
    return DocumentMapping::charFormat(attributes, m_document);
}

bool RichNSTextView::isInsideLink(const QTextCursor& cursor) const
{
    const QTextBlock block = cursor.block();
    const int position = cursor.position();
    if (position <= block.position() || position >= block.position() + block.length() - 1)
        return false;
    QTextCursor probe(block);
    probe.setPosition(position);
    const std::optional<TextLink> before = DocumentMapping::attributes(probe.charFormat(), nullptr).link;
    probe.setPosition(position + 1);
    return before && before == DocumentMapping::attributes(probe.charFormat(), nullptr).link;
}

void RichNSTextView::insertParagraphBreak()
{
    // Qt's own Return drops the block format of an empty paragraph and then breaks with an empty
    // character format; the break here always carries the typing attributes, and the new
    // paragraph the current one's style.
    {
        ChangeScope scope(this);
        QTextCursor cursor = textCursor();
        cursor.beginEditBlock();
        if (cursor.hasSelection())
            DocumentMapping::remove(cursor, { cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart() });
        const QTextCharFormat format = typingFormatAt(cursor);
        // A paragraph stored without a style gets the body style, so its lines are spaced alike.
        if (!DocumentMapping::paragraphStyle(cursor.blockFormat()))
            cursor.setBlockFormat(DocumentMapping::blockFormat(bodyParagraphStyle()));
        cursor.insertBlock(cursor.blockFormat(), format);
        cursor.endEditBlock();
        setTextCursor(cursor);
        QTextEdit::setCurrentCharFormat(format);
    }
    ensureCursorVisible();
}

void RichNSTextView::insertTypedText(const QString& text)
{
    ChangeScope scope(this);
    QTextCursor cursor = textCursor();
    // Typing stays one undo step until a space, a tab or a line break ends a word, or until the
    // caret or the text changed by other means.
    const bool continueStep = m_typingStepOpen && !cursor.hasSelection() && cursor.position() == m_typingStepEnd
        && m_document->availableUndoSteps() == m_typingUndoSteps;
    const QTextCharFormat format = typingFormatAt(cursor);
    if (continueStep)
        cursor.joinPreviousEditBlock();
    else
        cursor.beginEditBlock();
    cursor.insertText(text, format);
    cursor.endEditBlock();
    setTextCursor(cursor);
    m_typingStepOpen = !(text.endsWith(u' ') || text.endsWith(u'\t'));
    m_typingStepEnd = cursor.position();
    m_typingUndoSteps = m_document->availableUndoSteps();
    emit textTyped();
    ensureCursorVisible();
}

void RichNSTextView::inputMethodEvent(QInputMethodEvent* event)
{
    ChangeScope scope(this);
    if (!event->commitString().isEmpty() && !textCursor().hasSelection())
        QTextEdit::setCurrentCharFormat(typingFormatAt(textCursor()));
    QTextEdit::inputMethodEvent(event);
    if (!event->commitString().isEmpty()) {
        m_typingStepOpen = false;
        emit textTyped();
    }
}

bool RichNSTextView::canInsertFromMimeData(const QMimeData* source) const { return source && source->hasText(); }

void RichNSTextView::insertFromMimeData(const QMimeData* source)
{
    // Pasted and dropped text comes in plain, in the default typing style, as one undo step;
    // markup from elsewhere (and the files or addresses it names) is never read.
    if (!source || !source->hasText() || source->text().isEmpty())
        return;
    insertPastedText(source->text());
}

QMimeData* RichNSTextView::createMimeDataFromSelection() const
{
    return DocumentMapping::mimeDataForOtherPrograms(textCursor());
}

namespace {

// A paste of megabytes holds the window for a few seconds; meanwhile the pointer says it is busy.
class BusyPointer {
public:
    explicit BusyPointer(bool busy)
        : m_busy(busy)
    {
        if (!m_busy)
            return;
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        QGuiApplication::sync(); // shown before the work starts, not after it
    }
    ~BusyPointer()
    {
        if (m_busy)
            QGuiApplication::restoreOverrideCursor();
    }
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;

private:
    bool m_busy;
};

} // namespace

void RichNSTextView::insertPastedText(const QString& pasted)
{
    // A CR LF pair is one line break, not two paragraph breaks with an empty line between them.
    QString lines = pasted;
    lines.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // An object placeholder in plain text stands for a picture that did not come along; alone it
    // would be an invisible character in the page.
    lines.remove(QChar::ObjectReplacementCharacter);
    if (lines.isEmpty())
        return;
    AttributedText text(lines, bodyTypingAttributes());
    EditorBridge::applyListParagraphStyles(text);
    const Selection selection = selectedRange();
    {
        const BusyPointer busy(lines.size() >= kBusyPasteLength);
        // Qt lays an insertion into a page out at once, and once the page grows taller than some
        // 8 million pixels (about 8 MB of text) that takes it minutes. A page laid out anew is
        // laid out lazily, up to what is shown and then from the event loop, in time in
        // proportion to its size.
        const QSizeF pageSize = m_document->pageSize();
        m_document->setPageSize(QSizeF());
        replaceCharactersWithUndo({ selection.location, selection.length }, text);
        m_document->setPageSize(pageSize);
    }
    setSelectedRange(selection.location + text.length());
}

void RichNSTextView::replaceCharactersWithUndo(TextRange range, const AttributedText& text)
{
    ChangeScope scope(this);
    QTextCursor cursor = beginUndoStep();
    cursor.setPosition(int(range.location));
    cursor.setPosition(int(range.end()), QTextCursor::KeepAnchor);
    DocumentMapping::insert(cursor, text);
    cursor.endEditBlock();
}

// --- List keys -----------------------------------------------------------------------------------

bool RichNSTextView::handleReturnInList()
{
    const Selection selection = selectedRange();
    const TextRange paragraph = DocumentMapping::paragraphRange(m_document, selection.location);
    if (paragraph.length == 0)
        return false;
    const QString text = m_document->findBlock(int(paragraph.location)).text();
    const ListMarkerInfo marker = listMarkerInfo(text);
    if (!marker.isList())
        return false;

    if (text.mid(marker.length).trimmed().isEmpty()) {
        // An item with nothing but its marker ends the list: the line goes, no new line comes.
        {
            ChangeScope scope(this);
            QTextCursor cursor = beginUndoStep();
            DocumentMapping::remove(cursor, paragraph);
            setTypingParagraphStyle(bodyParagraphStyle());
            cursor.endEditBlock();
        }
        postSelectionChanged();
        return true;
    }

    QString markerText = QStringLiteral("\n");
    if (marker.kind == ListKind::numbered) {
        static const QRegularExpression number(QStringLiteral("^(\\d+)\\."));
        const QString digits = number.match(text).captured(1);
        bool ok = false;
        const qint64 n = digits.toLongLong(&ok);
        if (ok && n == std::numeric_limits<qint64>::max())
            markerText += incrementedDecimal(digits) + QStringLiteral(".\t");
        else
            markerText += listMarkerText(ListKind::numbered, ok ? n + 1 : 2);
    } else {
        // A new checkbox is always open.
        markerText += listMarkerText(marker.kind);
    }
    {
        ChangeScope scope(this);
        QTextCursor cursor = beginUndoStep();
        cursor.setPosition(int(selection.location));
        cursor.setPosition(int(selection.end()), QTextCursor::KeepAnchor);
        DocumentMapping::insert(cursor, AttributedText(markerText, listMarkerAttributes()));
        cursor.endEditBlock();
    }
    setSelectedRange(selection.location + markerText.size());
    postSelectionChanged();
    return true;
}

bool RichNSTextView::handleBackspaceOverEmoji(const QKeyEvent* event)
{
    // Backspace takes one code point back, so an accent typed after its letter can be taken back
    // alone; but a flag, a family or a skin tone is one picture made of several, and goes whole.
    const Selection selection = selectedRange();
    if (isReadOnly() || selection.length > 0 || selection.location == 0 || event->modifiers() != Qt::NoModifier)
        return false;
    const QTextBlock block = m_document->findBlock(int(selection.location));
    const QString text = block.text();
    const int inBlock = int(selection.location) - block.position();
    if (inBlock <= 0)
        return false;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(inBlock);
    const qsizetype start = finder.toPreviousBoundary();
    if (start < 0)
        return false;
    const QStringView cluster = QStringView(text).mid(start, inBlock - start);
    const auto isEmojiPart = [](char32_t c) {
        return (c >= 0x1F1E6 && c <= 0x1F1FF) // regional indicators: flags
            || (c >= 0x1F3FB && c <= 0x1F3FF) // skin tones
            || c == 0x200D || c == 0xFE0F || c == 0x20E3 || (c >= 0xE0020 && c <= 0xE007F);
    };
    const QList<uint> points = cluster.toUcs4();
    if (points.size() < 2 || std::none_of(points.begin(), points.end(), [&](uint c) { return isEmojiPart(c); }))
        return false;
    {
        ChangeScope scope(this);
        QTextCursor cursor = beginUndoStep();
        DocumentMapping::remove(cursor, { block.position() + start, inBlock - start });
        setSelectedRange(block.position() + start);
        cursor.endEditBlock();
    }
    postSelectionChanged();
    return true;
}

bool RichNSTextView::handleBackspaceInList()
{
    const Selection selection = selectedRange();
    // With a selection Backspace deletes the selection, marker or not.
    if (selection.location == 0 || selection.length > 0)
        return false;
    const TextRange paragraph = DocumentMapping::paragraphRange(m_document, selection.location);
    if (paragraph.length == 0)
        return false;
    const ListMarkerInfo marker = listMarkerInfo(m_document->findBlock(int(paragraph.location)).text());
    if (!marker.isList() || selection.location - paragraph.location != marker.length)
        return false;
    {
        ChangeScope scope(this);
        QTextCursor cursor = beginUndoStep();
        DocumentMapping::remove(cursor, { paragraph.location, marker.length });
        if (paragraph.length - marker.length > 0)
            DocumentMapping::setParagraphStyle(cursor, { paragraph.location, paragraph.length - marker.length }, bodyParagraphStyle());
        setSelectedRange(paragraph.location);
        setTypingParagraphStyle(bodyParagraphStyle());
        cursor.endEditBlock();
    }
    postSelectionChanged();
    return true;
}
