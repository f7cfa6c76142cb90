#pragma once

#include "editor/RichNSTextView.h"
#include "editor/TextSelectionState.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>
#include <optional>

// Puts a page's content bytes on screen in a RichNSTextView and keeps both in step: loads the
// bytes (keyed archive, else RTF, else UTF-8 text), writes the whole text back after every change,
// reloads only when the page was changed by something else, turns a typed "- " or "12. " at a
// paragraph start into a list item, and reports the formatting at the caret or selection.
//
// The bridge belongs to its text view (it is a child of it); the owner puts textView() into its
// layout.
class EditorBridge : public QObject {
    Q_OBJECT
public:
    // The page's content: read to load and to notice changes made elsewhere, written at each edit.
    struct ContentBinding {
        std::function<QByteArray()> get;
        std::function<void(const QByteArray&)> set;
    };

    explicit EditorBridge(ContentBinding content, QWidget* parent = nullptr);

    RichNSTextView* textView() const { return m_textView; }
    const TextSelectionState& selectionState() const { return m_selectionState; }

    std::function<void(bool hasSelection, std::optional<QRect> selectionRectInWindow)> onSelectionChanged;
    std::function<void(QRect lineRectInWindow)> onMoreIconClicked;
    std::function<void()> onEscapePressed;

    // The owner's periodic refresh: reloads the text when the page content was changed by
    // something other than this view, but never under a selection or an input method's composition.
    void update();

    void loadContent();
    // Gives each paragraph of stored text the body or the list paragraph style, and list markers
    // the body font.
    static void applyListParagraphStyles(AttributedText& text);
    static TextSelectionState makeSelectionState(const TextAttributes& attributes);
    void updateSelectionState();
    // A typed "- ", or one to four digits, "." and a space, at a paragraph start becomes a list item.
    bool applyListShortcut();

signals:
    void selectionStateChanged(const TextSelectionState& state);

private:
    void textDidChange();
    void textViewDidChangeSelection();

    ContentBinding m_content;
    QPointer<RichNSTextView> m_textView;
    TextSelectionState m_selectionState;
    bool m_isUpdating = false;
    // The content as this bridge last loaded or wrote it.
    QByteArray m_knownContent;
};
