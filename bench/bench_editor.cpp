// Page editor speed on a large page (3,000 paragraphs, a third of them list items), against
// references measured in the same run:
// - opening the page in the editor (read, paragraph-style pass, filling and laying out the text
//   view), against reading its archive alone;
// - one typed character (the edit and writing the whole page back), against encoding the page alone.

#include "BenchSupport.h"
#include "editor/EditorBridge.h"
#include "platform/KeyedArchive.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>

#include <algorithm>
#include <cstdio>
#include <functional>

using bench::bestOf;
using bench::printRatio;

namespace {

QByteArray largePage()
{
    QString text;
    for (int i = 0; i < 3000; ++i) {
        text += i % 3 == 0 ? QStringLiteral("•\tItem number %1 with some words in it\n").arg(i)
                           : QStringLiteral("Plain paragraph %1 with words enough to wrap once in a narrow column\n").arg(i);
    }
    AttributedText page(text, EditorConstants::markerAttributes());
    EditorBridge::applyListParagraphStyles(page);
    return KeyedArchive::encode(page);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QByteArray content = largePage();

    const double decode = bestOf(3, [&] {
        if (!KeyedArchive::decodeAttributedText(content))
            std::abort();
    });
    const double open = bestOf(3, [&] {
        EditorBridge bridge({ [&] { return content; }, [](const QByteArray&) {} });
        bridge.textView()->resize(700, 600);
        (void)bridge.textView()->document()->size();
    });
    std::printf("page archive %lld bytes: read %.2f ms, open %.2f ms\n", qlonglong(content.size()), decode * 1e3, open * 1e3);
    printRatio("editor_open_vs_archive_read", open / decode, "<=", 3);

    EditorBridge bridge({ [&] { return content; }, [&](const QByteArray& bytes) { content = bytes; } });
    bridge.textView()->resize(700, 600);
    bridge.textView()->setSelectedRange(100);
    const AttributedText text = bridge.textView()->attributedText();
    const double encode = bestOf(5, [&] { (void)KeyedArchive::encode(text); });
    const double keystroke = bestOf(5, [&] {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QApplication::sendEvent(bridge.textView(), &key);
    });
    std::printf("encode %.2f ms, keystroke %.2f ms\n", encode * 1e3, keystroke * 1e3);
    printRatio("editor_keystroke_vs_page_encode", keystroke / encode, "<=", 2);
    return 0;
}
