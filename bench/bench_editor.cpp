// Page editor speed on a large page (3,000 paragraphs, a third of them list items), against
// references measured in the same run:
// - opening the page in the editor (read, paragraph-style pass, filling and laying out the text
//   view), against the least Qt itself does to show that text: a bare QTextEdit filled with one
//   insert per run, with its character and paragraph formats, and laid out at the same width;
// - one typed character (the edit and writing the whole page back), against one typed character in
//   that bare QTextEdit plus encoding the page;
// - one typed character in the page panel on a 1 MB page without a title, against the same page with
//   a title (the send button's state must not cost a reading of the whole page);
// - pasting 10 MB of plain text in lines into a page (taller than Qt's layout handles in small
//   steps), against pasting 1 MB: a paste must cost in proportion to its size.

#include "BenchSupport.h"
#include "app/AppState.h"
#include "app/PageBinding.h"
#include "editor/EditorBridge.h"
#include "editor/PageEditorPanel.h"
#include "platform/KeyedArchive.h"
#include "platform/Preferences.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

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

// About 1 MB of prose in one style: a long page of notes.
QByteArray megabyteOfProse()
{
    const QString paragraph = QStringLiteral("Notes on the build, the release and what the agent should look at next. ").repeated(6);
    QString text;
    while (text.size() < 1000 * 1000)
        text += paragraph + QLatin1Char('\n');
    return KeyedArchive::encode(AttributedText(text, EditorConstants::markerAttributes()));
}

// The page in a bare QTextEdit by plain Qt calls: each run inserted with its character format, each
// paragraph break with the next paragraph's format.
void fillPlainTextEdit(QTextEdit& edit, const AttributedText& text)
{
    // The editor's font, so that both shape the same glyphs.
    edit.document()->setDefaultFont(EditorConstants::bodySystemQFont());
    QTextCursor cursor(edit.document());
    cursor.beginEditBlock();
    if (!text.isEmpty())
        cursor.setBlockFormat(DocumentMapping::blockFormat(text.attributesAt(0).paragraphStyle));
    const QString& characters = text.text();
    qsizetype runStart = 0;
    for (const AttributeRun& run : text.runs()) {
        const QTextCharFormat format = DocumentMapping::charFormat(run.attributes, nullptr);
        const qsizetype runEnd = runStart + run.length;
        qsizetype pieceStart = runStart;
        for (qsizetype i = runStart; i <= runEnd; ++i) {
            if (i < runEnd && characters[i] != u'\n')
                continue;
            if (i > pieceStart)
                cursor.insertText(characters.mid(pieceStart, i - pieceStart), format);
            if (i < runEnd && i + 1 < characters.size())
                cursor.insertBlock(DocumentMapping::blockFormat(text.attributesAt(i + 1).paragraphStyle), format);
            pieceStart = i + 1;
        }
        runStart = runEnd;
    }
    cursor.endEditBlock();
}

double typeOneCharacter(QWidget* view, int rounds = 5)
{
    return bestOf(rounds, [&] {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QApplication::sendEvent(view, &key);
    });
}

// A page panel on its own page, in a state of its own.
class PanelOnPage {
public:
    PanelOnPage(const QString& title, const QByteArray& content)
        : m_preferences(m_folder.filePath(QStringLiteral("Tavix.conf")))
        , m_state(m_preferences, AppStateServices {})
    {
        m_state.createProject(QStringLiteral("Project"));
        const QUuid projectId = m_state.projects().constFirst().id;
        Page page = m_state.makePage(projectId);
        page.title = title;
        page.content = content;
        m_state.addPage(page, projectId);
        m_panel = std::make_unique<PageEditorPanel>(PageBinding(m_state, projectId, page.id), nullptr);
        m_panel->resize(900, 700);
        m_panel->richTextView()->setSelectedRange(100);
    }

    double keystroke() { return typeOneCharacter(m_panel->richTextView(), 1); }

    // The time of pasting `text` at the caret in the shown page, until the window is served again.
    double paste(const QString& text)
    {
        m_panel->show();
        QCoreApplication::processEvents();
        RichNSTextView* view = m_panel->richTextView();
        return bestOf(1, [&] {
            view->insertPastedText(text);
            QCoreApplication::processEvents();
        });
    }

private:
    QTemporaryDir m_folder;
    Preferences m_preferences;
    AppState m_state;
    std::unique_ptr<PageEditorPanel> m_panel;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QByteArray content = largePage();

    const double decode = bestOf(3, [&] {
        if (!KeyedArchive::decodeAttributedText(content))
            std::abort();
    });
    AttributedText page = *KeyedArchive::decodeAttributedText(content);
    EditorBridge::applyListParagraphStyles(page);
    // Taken in turns, so that both see the same machine.
    double open = 1e30;
    double plainOpen = 1e30;
    for (int round = 0; round < 3; ++round) {
        open = std::min(open, bestOf(1, [&] {
            EditorBridge bridge({ [&] { return content; }, [](const QByteArray&) {} });
            bridge.textView()->resize(700, 600);
            bridge.textView()->show();
            (void)bridge.textView()->document()->size();
        }));
        plainOpen = std::min(plainOpen, bestOf(1, [&] {
            QTextEdit edit;
            edit.resize(700, 600);
            edit.show();
            fillPlainTextEdit(edit, page);
            (void)edit.document()->size();
        }));
    }
    std::printf("page archive %lld bytes: read %.2f ms, open %.2f ms, bare text edit %.2f ms\n", qlonglong(content.size()),
                decode * 1e3, open * 1e3, plainOpen * 1e3);
    std::printf("open against reading the archive: %.1f\n", open / decode);
    printRatio("editor_open_vs_plain_text_edit", open / plainOpen, "<=", 3);

    EditorBridge bridge({ [&] { return content; }, [&](const QByteArray& bytes) { content = bytes; } });
    bridge.textView()->resize(700, 600);
    bridge.textView()->show();
    bridge.textView()->setSelectedRange(100);
    QTextEdit plainEdit;
    plainEdit.resize(700, 600);
    plainEdit.show();
    fillPlainTextEdit(plainEdit, page);
    QTextCursor plainCaret(plainEdit.document());
    plainCaret.setPosition(100);
    plainEdit.setTextCursor(plainCaret);
    const AttributedText text = bridge.textView()->attributedText();
    double encode = 1e30;
    double keystroke = 1e30;
    double plainKeystroke = 1e30;
    for (int round = 0; round < 5; ++round) {
        encode = std::min(encode, bestOf(1, [&] { (void)KeyedArchive::encode(text); }));
        keystroke = std::min(keystroke, typeOneCharacter(bridge.textView(), 1));
        plainKeystroke = std::min(plainKeystroke, typeOneCharacter(&plainEdit, 1));
    }
    std::printf("encode %.2f ms, keystroke %.2f ms, bare text edit keystroke %.2f ms\n", encode * 1e3, keystroke * 1e3,
                plainKeystroke * 1e3);
    std::printf("keystroke against encoding the page: %.1f\n", keystroke / encode);
    printRatio("editor_keystroke_vs_plain_keystroke_and_encode", keystroke / (plainKeystroke + encode), "<=", 2);

    const QByteArray megabyte = megabyteOfProse();
    PanelOnPage untitledPanel(QString(), megabyte);
    PanelOnPage titledPanel(QStringLiteral("Notes"), megabyte);
    double untitled = 1e30;
    double titled = 1e30;
    // Taken in turns, so that both see the same machine.
    for (int round = 0; round < 7; ++round) {
        untitled = std::min(untitled, untitledPanel.keystroke());
        titled = std::min(titled, titledPanel.keystroke());
    }
    std::printf("panel keystroke on a %.1f MB page: %.1f ms without a title, %.1f ms with one\n",
                megabyte.size() / 1e6, untitled * 1e3, titled * 1e3);
    printRatio("panel_keystroke_untitled_vs_titled", untitled / titled, "<=", 1.5);

    const QString line = QStringLiteral("The agent should read the notes on the parser before it changes the tests.\n");
    const QString oneMegabyte = line.repeated(1000 * 1000 / int(line.size()));
    const QString tenMegabytes = oneMegabyte.repeated(10);
    double small = 1e30;
    double large = 1e30;
    // Taken in turns, each into a page of its own.
    for (int round = 0; round < 2; ++round) {
        small = std::min(small, PanelOnPage(QStringLiteral("Notes"), megabyteOfProse()).paste(oneMegabyte));
        large = std::min(large, PanelOnPage(QStringLiteral("Notes"), megabyteOfProse()).paste(tenMegabytes));
    }
    std::printf("paste into a page: 1 MB %.2f s, 10 MB %.2f s\n", small, large);
    printRatio("editor_paste_10mb_vs_1mb", large / small, "<=", 15);
    return 0;
}
