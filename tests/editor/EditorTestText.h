#pragma once

#include "editor/EditorBridge.h"
#include "editor/RichNSTextView.h"
#include "TestPictures.h"

#include <QTest>

// Pages written the way the editor stores them: body font and colour, and the body or list
// paragraph style per paragraph. A "|" marks the caret, "[" and "]" a selection.
namespace EditorTestText {

inline AttributedText page(const QString& text)
{
    AttributedText result(text, EditorConstants::markerAttributes());
    EditorBridge::applyListParagraphStyles(result);
    // As the editor holds it: a paragraph's break shares the paragraph's style.
    PageDocument document;
    DocumentMapping::setText(&document, result);
    return DocumentMapping::text(&document);
}

// A picture of one colour, side x side pixels, in the body attributes.
inline TextAttributes pictureAttributes(int side, QColor colour)
{
    TextAttributes picture = EditorConstants::markerAttributes();
    picture.attachment = TextAttachment { pngOfColour(side, side, colour), QSize(side, side), QSizeF() };
    return picture;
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

// Readable failures: each run with the attributes it holds.
inline char* toString(const AttributedText& text)
{
    QString out;
    qsizetype at = 0;
    for (const AttributeRun& run : text.runs()) {
        QString piece = text.text().mid(at, run.length);
        piece.replace(u'\n', QStringLiteral("\\n")).replace(u'\t', QStringLiteral("\\t"));
        const TextAttributes& a = run.attributes;
        out += u'"' + piece + QStringLiteral("\"{");
        if (a.font)
            out += QStringLiteral("font %1 %2%3%4 ").arg(a.font->family).arg(a.font->pointSize).arg(a.font->bold ? "b" : "").arg(a.font->italic ? "i" : "");
        if (a.foregroundColor)
            out += a.foregroundColor->name() + u' ';
        if (a.underlineStyle)
            out += QStringLiteral("u%1 ").arg(*a.underlineStyle);
        if (a.strikethroughStyle)
            out += QStringLiteral("s%1 ").arg(*a.strikethroughStyle);
        if (a.paragraphStyle)
            out += a.paragraphStyle->headIndent ? QStringLiteral("list ")
                : a.paragraphStyle->maximumLineHeight ? QStringLiteral("body ") : QStringLiteral("para ");
        if (a.link)
            out += QStringLiteral("link ");
        if (a.attachment)
            out += QStringLiteral("attachment ");
        out += QStringLiteral("} ");
        at += run.length;
    }
    return qstrdup(out.toUtf8().constData());
}
