#pragma once

#include "editor/EditorBridge.h"
#include "editor/RichNSTextView.h"

#include <QTest>

// Pages written the way the editor stores them: body font and colour, and the body or list
// paragraph style per paragraph. A "|" marks the caret, "[" and "]" a selection.
namespace EditorTestText {

inline AttributedText page(const QString& text)
{
    AttributedText result(text, EditorConstants::markerAttributes());
    EditorBridge::applyListParagraphStyles(result);
    return result;
}

inline void load(RichNSTextView& view, QString marked)
{
    const qsizetype open = marked.indexOf(u'[');
    const qsizetype caret = marked.indexOf(u'|');
    marked.remove(u'|');
    if (open >= 0) {
        marked.remove(open, 1);
        const qsizetype close = marked.indexOf(u']');
        marked.remove(close, 1);
        view.loadText(page(marked));
        view.setSelectedRange(open, close - open);
    } else {
        view.loadText(page(marked));
        view.setSelectedRange(caret >= 0 ? caret : marked.size());
    }
}

// The text with "|" at the caret (or "[...]" around the selection).
inline QString marked(const RichNSTextView& view)
{
    QString text = view.string();
    const auto selection = view.selectedRange();
    if (selection.length > 0) {
        text.insert(selection.end(), u']');
        text.insert(selection.location, u'[');
    } else {
        text.insert(selection.location, u'|');
    }
    return text;
}

} // namespace EditorTestText
