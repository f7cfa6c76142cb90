#pragma once

#include "editor/DocumentMapping.h"
#include "editor/EditorConstants.h"

#include <QTextEdit>

#include <functional>
#include <optional>

class QMenu;
class SpellCheckingController;
class SpellingService;

// The text surface of the page editor: a QTextEdit whose document holds the page's attributed text
// (see DocumentMapping), with a gutter on the left that shows a "more" icon beside the paragraph
// under the pointer, checkbox items toggled by a click on their box, Return and Backspace that edit
// list items, and typing undone word by word. The formatting commands of the toolbar are operations
// of this class too (FormattingCommands.cpp).
//
// Every command and list key is one undo step. The view announces a finished change of its text
// with textDidChange() (never for loadText()) and a change of its selection, or of the formatting a
// command put there, with selectionDidChange().
class RichNSTextView : public QTextEdit {
    Q_OBJECT
public:
    explicit RichNSTextView(QWidget* parent = nullptr);
    ~RichNSTextView() override;

    PageDocument* pageDocument() const { return m_document; }

    // Replaces the whole text without announcing a change; the undo history starts afresh.
    void loadText(const AttributedText& text);
    AttributedText attributedText() const;
    AttributedText attributedText(TextRange range) const;
    // The attributes of the character at `index` (its paragraph style included); empty outside.
    TextAttributes attributesAt(qsizetype index) const;
    QString string() const;
    qsizetype textLength() const;

    struct Selection {
        qsizetype location = 0;
        qsizetype length = 0;
        qsizetype end() const { return location + length; }
    };
    Selection selectedRange() const;
    void setSelectedRange(qsizetype location, qsizetype length = 0);

    // What the next typed text gets when nothing is selected. The paragraph style is taken by an
    // empty paragraph at the caret (a paragraph's style is that of its first character).
    TextAttributes typingAttributes() const;
    void setTypingAttributes(const TextAttributes& attributes);

    // An input method (or dictation) is composing text that is not in the document yet.
    bool hasMarkedText() const;

    // Callbacks installed by the bridge.
    std::function<void(bool hasSelection, std::optional<QRect> selectionRectInWindow)> onSelectionChanged;
    std::function<void(QRect lineRectInWindow)> onMoreIconClicked;
    std::function<void()> onEscapePressed;

    // Geometry, in the coordinates of the whole text (see textToViewport()).
    std::optional<QRectF> moreIconRect() const;
    std::optional<QRectF> hoveredLineRect() const;
    std::optional<TextRange> hoveredLineRange() const { return m_hoveredLineRange; }
    bool isIconHovered() const { return m_isIconHovered; }
    // Bounding rectangle of the selected text in the window's coordinates; none for a caret.
    std::optional<QRect> selectionRectInWindow() const;
    // The rectangle of a paragraph's first line, as a "more" icon click reports it, in the window's
    // coordinates; none when the paragraph has no laid-out line.
    std::optional<QRect> lineRectInWindow(TextRange paragraph) const;
    QPointF textToViewport(QPointF point) const;
    QPointF viewportToText(QPointF point) const;

    // The list keys; true when the key was used.
    bool handleReturnInList();
    bool handleBackspaceInList();
    bool handleBackspaceOverEmoji(const QKeyEvent* event);

    // Formatting commands (FormattingCommands.cpp).
    enum class AttributeKey { underline, strikethrough };
    void toggleBold();
    void toggleItalic();
    void toggleAttribute(AttributeKey key, int onValue, int offValue);
    void applyTextColor(const QColor& color);
    void toggleHeading(int level);
    void toggleList(ListKind kind);
    void toggleCheckbox(qsizetype characterIndex);

    // One undo step that gives `range` the attributes `transform` makes from a copy of it.
    void applyAttributeChange(TextRange range, const std::function<void(AttributedText&)>& transform);
    void setAttributeWithUndo(TextRange range, const std::function<void(TextAttributes&)>& set);
    // One undo step that replaces `range` with `text`.
    void replaceCharactersWithUndo(TextRange range, const AttributedText& text);
    // Puts pasted plain text in place of the selection, styled as a reopened page would style it,
    // and the caret after it.
    void insertPastedText(const QString& pasted);
    // Pasted texts from this length on show the busy pointer while they go in.
    static constexpr qsizetype kBusyPasteLength = 512 * 1024;

    // The font a heading of `pointSize` uses: "Lexend-Bold", else "Lexend Bold", else the bold
    // system font.
    static TextFont headingFont(double pointSize);

    // Spelling and grammar checking as the user types, with underlines and the context menu's
    // suggestions; off until turned on. The checks go to `service`, by default the shared one.
    void setContinuousSpellCheckingEnabled(bool enabled);
    void setGrammarCheckingEnabled(bool enabled);
    void setSpellingService(SpellingService* service);
    SpellCheckingController* spellChecking() const { return m_spellChecking; }
    // The text's context menu at `viewportPoint`: the standard entries, with the spelling entries
    // on top when the point is on a misspelt word. The caller owns the menu.
    QMenu* createContextMenu(QPointF viewportPoint);

    // Tells the selection's observers to look again (the formatting at the caret may have changed).
    void postSelectionChanged();

    // A cursor on the page with an undo step begun at the caret: undoing the step puts the caret
    // back where it was, rather than at the start of the page. The caller ends the step.
    QTextCursor beginUndoStep() const;

signals:
    void textDidChange();
    void selectionDidChange();
    // Text was typed or committed by an input method (not undo, not a command).
    void textTyped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    QMimeData* createMimeDataFromSelection() const override;

    // Counts nested edits; when the outermost one ends after a change, textDidChange() goes out once.
    class ChangeScope {
    public:
        explicit ChangeScope(RichNSTextView* view);
        ~ChangeScope();
        ChangeScope(const ChangeScope&) = delete;
        ChangeScope& operator=(const ChangeScope&) = delete;

    private:
        RichNSTextView* m_view;
    };

private:
    friend class ChangeScope;
    void applyGutter();
    SpellCheckingController* makeSpellChecking();
    void documentContentsChanged();
    void cursorOrSelectionMoved();
    void updateContainerWidth();
    void insertTypedText(const QString& text);
    void insertParagraphBreak();
    // What text typed at `cursor` gets: its character format without a picture, in the body font
    // and colour where the format has none, and without a link unless typed inside one.
    QTextCharFormat typingFormatAt(const QTextCursor& cursor) const;
    // Whether the characters on both sides of `cursor` belong to the same link.
    bool isInsideLink(const QTextCursor& cursor) const;
    void setTypingParagraphStyle(const std::optional<ParagraphStyle>& style);
    void toggleTrait(bool bold);
    std::optional<TextRange> hoverCandidate(QPointF textPoint) const;
    void updateHover(QPointF textPoint);
    void clearHover();
    QRectF lineRectOfParagraph(TextRange paragraph) const;
    std::optional<QRectF> lineRect(TextRange paragraph) const;
    QRect textToWindow(const QRectF& rect) const;
    double lastGlyphLineBottom() const;

    PageDocument* m_document = nullptr;
    SpellCheckingController* m_spellChecking = nullptr;
    SpellingService* m_spellingService = nullptr;
    std::optional<TextRange> m_hoveredLineRange;
    bool m_isIconHovered = false;

    int m_changeDepth = 0;
    bool m_changedInScope = false;
    bool m_loading = false;
    // Typing continues one undo step while the caret stays where the last typed text ended.
    bool m_typingStepOpen = false;
    int m_typingStepEnd = -1;
    int m_typingUndoSteps = -1;
    // What the last selection notification reported, so a caret move and its selection change
    // are announced once.
    int m_notifiedAnchor = -1;
    int m_notifiedPosition = -1;
    QTextCharFormat m_lastTypingFormat;
};
