/*
 * Tests EditorBridge, which binds a RichNSTextView to a page's stored bytes through a getter and a
 * setter. The bridge loads keyed archives, RTF and plain UTF-8 into the view, and after each edit
 * writes the whole document back as a keyed archive. update() reloads bytes that changed
 * elsewhere, but not its own bytes, not while text is being composed, and not over a selection.
 * Other tests cover list shortcuts and undoing them, the selection state and rectangle reported
 * after commands, makeSelectionState, and applyListParagraphStyles, which gives stored text the
 * editor's paragraph styles.
 */
#include "EditorTestText.h"

#include "app/PageContent.h"
#include "editor/EditorBridge.h"
#include "platform/KeyedArchive.h"
#include "platform/RtfReader.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QInputMethodEvent>
#include <QSignalSpy>
#include <QTest>

#include <functional>

using namespace EditorTestText;
using namespace EditorConstants;

namespace {

// Reads a named file from the macos folder under the directory set in the fixtures environment
// variable; a file that cannot be opened gives empty bytes.
QByteArray fixture(const QString& name)
{
    QFile file(qEnvironmentVariable("TAVIX_FIXTURES") + QStringLiteral("/macos/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The page content the bridge is bound to, with a count of the writes.
struct BoundPage {
    // The bytes the bridge reads and writes; tests also assign them directly to mimic changes made
    // elsewhere.
    QByteArray content;
    int writes = 0;

    // Both callbacks capture this, so the BoundPage must stay in place and outlive any bridge
    // using the binding. Each set replaces the content and counts one write.
    EditorBridge::ContentBinding binding()
    {
        return { [this] { return content; },
            [this](const QByteArray& bytes) {
                content = bytes;
                ++writes;
            } };
    }
};

// What the editor holds after loading `text`.
AttributedText asLoaded(AttributedText text)
{
    // Builds the expected view contents: the list styles the bridge applies on load, then a round
    // trip through a document.
    EditorBridge::applyListParagraphStyles(text);
    PageDocument document;
    DocumentMapping::setText(&document, text);
    return DocumentMapping::text(&document);
}

// A page of lists, plain paragraphs and a picture.
AttributedText mixedPage()
{
    // The markers cover bullet, numbered and unchecked-box items, and a picture sits inside the
    // plain paragraph.
    AttributedText text(QStringLiteral("Notes\n•\tone\n•\ttwo\n2.\tthree\n☐\tfour\nplain text "), markerAttributes());
    text.append(QString(QChar::ObjectReplacementCharacter), pictureAttributes(8, Qt::blue));
    text.append(QStringLiteral(" after\nlast"), markerAttributes());
    return text;
}

// Where `word` starts in the view's text.
qsizetype at(const RichNSTextView& view, const QString& word) { return view.string().indexOf(word); }

using Edit = std::function<void(RichNSTextView&)>;

} // namespace

// Registers the edit function type so that it can serve as a QTest data column.
Q_DECLARE_METATYPE(Edit)

class TestEditorBridge : public QObject {
    Q_OBJECT

private slots:
    void loadsEachStoredForm_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<AttributedText>("expected");
        QTest::newRow("empty page") << QByteArray() << AttributedText();
        // A keyed archive loads as exactly the text that was encoded.
        const AttributedText stored = page("Title\n•\tmilk\n☑\tdone");
        QTest::newRow("keyed archive") << KeyedArchive::encode(stored) << stored;
        const QByteArray rtf("{\\rtf1\\ansi{\\fonttbl\\f0 Helvetica;}\\f0\\fs24 Hello\\par •\\tItem}");
        QTest::newRow("rtf") << rtf << asLoaded(*RtfReader::read(rtf));
        QTest::newRow("utf-8 in the body font and colour, no paragraph style")
            << QByteArray("Hello\n•\tnot styled") << AttributedText(QStringLiteral("Hello\n•\tnot styled"), markerAttributes());
        for (const QString& name : { QStringLiteral("01-macos1014-foundation-NSAttributedString.archive"),
                 QStringLiteral("02-macos1014-foundation-NSMutableAttributedString.archive"),
                 QStringLiteral("03-macos-appkit-red-NSColor-2runs.plist"),
                 QStringLiteral("09-macos-sketch47-3runs-kern-lineheight.plist") }) {
            // Each fixture must decode to non-empty text here, so a missing file fails this data
            // step instead of producing an empty expected page.
            const QByteArray bytes = fixture(name);
            const std::optional<AttributedText> decoded = KeyedArchive::decodeAttributedText(bytes);
            QVERIFY2(decoded && !decoded->isEmpty(), qPrintable(name));
            QTest::newRow(qPrintable(name)) << bytes << asLoaded(*decoded);
        }
        for (const QString& name : { QStringLiteral("r1-textedit-selftest-document-cocoartf969.rtf"),
                 QStringLiteral("r3-credits-lists-links-cocoartf1504.rtf") }) {
            const QByteArray bytes = fixture(name);
            QTest::newRow(qPrintable(name)) << bytes << asLoaded(*RtfReader::read(bytes));
        }
    }
    void loadsEachStoredForm()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(AttributedText, expected);
        BoundPage bound { bytes };
        EditorBridge bridge(bound.binding());
        QCOMPARE(bridge.textView()->attributedText(), expected);
        QCOMPARE(bound.writes, 0); // loading never writes the page
        // An update with unchanged bytes must neither write nor alter the stored bytes.
        bridge.update();
        QCOMPARE(bound.writes, 0);
        QCOMPARE(bound.content, bytes);
        // Loading leaves nothing to undo.
        QCOMPARE(bridge.textView()->document()->availableUndoSteps(), 0);
    }

    void unreadableBytesLeaveViewAndPageAlone()
    {
        // Thirteen bytes that begin with 0xFF, 0xFE and 0xFD, which are never valid UTF-8, so the
        // page cannot be read as text.
        const QByteArray garbage("\xff\xfe\xfd not text", 13);
        BoundPage bound { garbage };
        EditorBridge bridge(bound.binding());
        // Unreadable bytes give an empty view.
        QCOMPARE(bridge.textView()->string(), QString());
        bound.content = KeyedArchive::encode(page("shown"));
        bridge.update();
        QCOMPARE(bridge.textView()->string(), QStringLiteral("shown"));
        bound.content = garbage;
        bridge.update(); // changed elsewhere to something unreadable: the view keeps its text
        QCOMPARE(bridge.textView()->string(), QStringLiteral("shown"));
        // Nothing here writes the page, so the bytes set by the test stay as they were.
        QCOMPARE(bound.writes, 0);
    }

    void damagedArchiveThatIsTextShowsEmptyAsItsContextText()
    {
        // An archive cut short after its header is still valid UTF-8.
        const QByteArray cut = KeyedArchive::encode(page("kept safe")).left(8);
        // The first eight bytes are only the archive header, which is plain ASCII.
        QCOMPARE(cut, QByteArray("bplist00"));
        BoundPage bound { cut };
        EditorBridge bridge(bound.binding());
        // The view shows whatever PageContent makes of these bytes, which is empty here, and the
        // page keeps the damaged bytes.
        QCOMPARE(bridge.textView()->string(), PageContent::attributedContent(cut).text());
        QCOMPARE(bridge.textView()->string(), QString());
        QCOMPARE(bound.content, cut);
    }

    void firstEditWritesTheArchive()
    {
        BoundPage bound;
        EditorBridge bridge(bound.binding());
        QTest::keyClicks(bridge.textView(), "Hi");
        // Each of the two keystrokes writes once.
        QCOMPARE(bound.writes, 2);
        const std::optional<AttributedText> stored = KeyedArchive::decodeAttributedText(bound.content);
        QVERIFY(stored);
        QCOMPARE(stored->text(), QStringLiteral("Hi"));
        // Typed text takes the body font, colour and paragraph style.
        QCOMPARE(stored->attributesAt(0).font, bodyFont());
        QCOMPARE(stored->attributesAt(0).foregroundColor, bodyColor());
        QCOMPARE(stored->attributesAt(0).paragraphStyle, bodyParagraphStyle());
        // The periodic refresh finds its own bytes and does not reload (the caret stays).
        bridge.textView()->setSelectedRange(1);
        bridge.update();
        QCOMPARE(bridge.textView()->selectedRange().location, 1);
    }

    // The text written back is kept in step change by change; whatever the edit, the bytes are
    // those of the whole document read afresh.
    void writtenPageIsTheWholeDocument_data()
    {
        QTest::addColumn<Edit>("edit");
        auto select = [](RichNSTextView& view, const QString& from, const QString& to) {
            // Selects from the second character of `from` through the first character of `to`, so
            // the range starts and ends inside words of different paragraphs.
            const qsizetype start = at(view, from) + 1;
            view.setSelectedRange(start, at(view, to) + 1 - start);
        };
        QTest::newRow("typing in a paragraph") << Edit([](RichNSTextView& view) {
            // Puts the caret after the "o" of "one".
            view.setSelectedRange(at(view, "one") + 1);
            QTest::keyClicks(&view, "xyz");
        });
        QTest::newRow("typing at the end") << Edit([](RichNSTextView& view) {
            view.setSelectedRange(view.textLength());
            QTest::keyClicks(&view, "end");
        });
        QTest::newRow("return in a list") << Edit([](RichNSTextView& view) {
            // Adding 3 puts the caret at the end of "two".
            view.setSelectedRange(at(view, "two") + 3);
            QTest::keyClick(&view, Qt::Key_Return);
        });
        QTest::newRow("return in a body paragraph") << Edit([](RichNSTextView& view) {
            // Puts the caret at the start of "text", inside the plain paragraph.
            view.setSelectedRange(at(view, "text"));
            QTest::keyClick(&view, Qt::Key_Return);
        });
        QTest::newRow("backspace joins paragraphs") << Edit([](RichNSTextView& view) {
            // Backspace at the start of "last" removes the break before it.
            view.setSelectedRange(at(view, "last"));
            QTest::keyClick(&view, Qt::Key_Backspace);
        });
        QTest::newRow("deleting across paragraphs") << Edit([=](RichNSTextView& view) {
            select(view, "one", "three");
            QTest::keyClick(&view, Qt::Key_Backspace);
        });
        QTest::newRow("typing over paragraphs") << Edit([=](RichNSTextView& view) {
            select(view, "Notes", "two");
            QTest::keyClicks(&view, "q");
        });
        QTest::newRow("bullets over paragraphs") << Edit([=](RichNSTextView& view) {
            select(view, "plain", "last");
            view.toggleList(ListKind::bullet);
        });
        QTest::newRow("numbering an item") << Edit([](RichNSTextView& view) {
            view.setSelectedRange(at(view, "one"));
            view.toggleList(ListKind::numbered);
        });
        // Toggles the unchecked box at its marker's position.
        QTest::newRow("ticking a box") << Edit([](RichNSTextView& view) { view.toggleCheckbox(at(view, "☐")); });
        QTest::newRow("list shortcut") << Edit([](RichNSTextView& view) {
            view.setSelectedRange(view.textLength());
            QTest::keyClick(&view, Qt::Key_Return);
            // Adds a new last line, converts it with the "- " shortcut, then types "x".
            QTest::keyClicks(&view, "- x");
        });
        QTest::newRow("pasting lines") << Edit([](RichNSTextView& view) {
            // Multi-line plain text with an empty line, pasted into the numbered item.
            QApplication::clipboard()->setText(QStringLiteral("p1\np2\n\np3"));
            view.setSelectedRange(at(view, "three"));
            view.paste();
        });
        QTest::newRow("bold over paragraphs") << Edit([=](RichNSTextView& view) {
            select(view, "two", "four");
            view.toggleBold();
        });
        QTest::newRow("heading") << Edit([](RichNSTextView& view) {
            view.setSelectedRange(at(view, "plain"));
            view.toggleHeading(1);
        });
        QTest::newRow("colour") << Edit([=](RichNSTextView& view) {
            select(view, "Notes", "one");
            view.applyTextColor(Qt::red);
        });
        QTest::newRow("undo") << Edit([](RichNSTextView& view) {
            view.setSelectedRange(at(view, "four") + 4);
            QTest::keyClicks(&view, "ab cd");
            QTest::keyClick(&view, Qt::Key_Return);
            view.undo();
            view.undo();
        });
        QTest::newRow("redo") << Edit([=](RichNSTextView& view) {
            select(view, "one", "plain");
            view.toggleList(ListKind::numbered);
            view.undo();
            // Undo followed by redo applies the numbering across several paragraphs again.
            view.redo();
        });
        QTest::newRow("typing beside the picture") << Edit([](RichNSTextView& view) {
            view.setSelectedRange(view.string().indexOf(QChar::ObjectReplacementCharacter) + 1);
            QTest::keyClicks(&view, "x");
        });
        QTest::newRow("deleting the picture") << Edit([](RichNSTextView& view) {
            // Selects only the picture's object character.
            view.setSelectedRange(view.string().indexOf(QChar::ObjectReplacementCharacter), 1);
            QTest::keyClick(&view, Qt::Key_Backspace);
        });
        QTest::newRow("replacing everything") << Edit([](RichNSTextView& view) {
            view.setSelectedRange(0, view.textLength());
            QTest::keyClicks(&view, "new");
        });
        QTest::newRow("deleting everything") << Edit([](RichNSTextView& view) {
            view.setSelectedRange(0, view.textLength());
            QTest::keyClick(&view, Qt::Key_Backspace);
        });
        QTest::newRow("text replaced through Qt") << Edit([](RichNSTextView& view) {
            // setHtml replaces the contents without going through the editor's own commands.
            view.setHtml(QStringLiteral("<p><b>bold</b> plain</p><p style=\"margin-left: 30px\">indented</p>"));
        });
    }

    void writtenPageIsTheWholeDocument()
    {
        QFETCH(Edit, edit);
        BoundPage bound;
        bound.content = KeyedArchive::encode(mixedPage());
        EditorBridge bridge(bound.binding());
        RichNSTextView& view = *bridge.textView();
        // Typing "s" after the "N" (giving "Nsotes") writes once, so the stored bytes are already
        // the bridge's own before the row's edit runs.
        view.setSelectedRange(at(view, "Notes") + 1);
        QTest::keyClicks(&view, "s");
        edit(view);
        // The reference is the document read afresh, compared both with the view's text kept in
        // step and with the stored bytes.
        const AttributedText whole = DocumentMapping::text(view.pageDocument());
        QCOMPARE(view.attributedText(), whole);
        QCOMPARE(bound.content, KeyedArchive::encode(whole));
    }

    // Fonts read from a page are written back under the names the page stored, unless the user
    // changed them.
    void storedFontNamesSurviveEditsElsewhere()
    {
        AttributedText text;
        // Each name plus its break is 12 characters, so the three lines start at 0, 12 and 24.
        for (const char* name : { "Avenir-Book", "Times-Roman", "MS-Gothic" }) {
            TextAttributes a = TextAttributes::bodyStyle();
            a.font = TextFont::fromPostScriptName(QString::fromLatin1(name), 13);
            text.append(QString::fromLatin1(name) + u'\n', a);
        }
        BoundPage bound;
        bound.content = KeyedArchive::encode(text);
        EditorBridge bridge(bound.binding());
        RichNSTextView* view = bridge.textView();
        const auto namesAt = [&bound](QList<qsizetype> positions) {
            const auto stored = KeyedArchive::decodeAttributedText(bound.content);
            QStringList names;
            for (qsizetype at : positions)
                names.append(stored && stored->attributesAt(at).font ? stored->attributesAt(at).font->postScriptName() : QString());
            return names;
        };

        view->setSelectedRange(view->textLength());
        // Typing at the end writes once and leaves all three stored names as they were.
        QTest::keyClicks(view, "x");
        QCOMPARE(bound.writes, 1);
        QCOMPARE(namesAt({ 0, 12, 24 }), (QStringList { "Avenir-Book", "Times-Roman", "MS-Gothic" }));

        // Selects "Times" at positions 12–16; bolding renames only that run's font, to its bold
        // face.
        view->setSelectedRange(12, 5);
        view->toggleBold();
        QCOMPARE(namesAt({ 0, 12, 24 }), (QStringList { "Avenir-Book", "Times-Bold", "MS-Gothic" }));
    }

    void compositionIsWrittenWhenCommitted()
    {
        BoundPage bound;
        EditorBridge bridge(bound.binding());
        RichNSTextView* view = bridge.textView();
        // Opens a composition with "ni" marked and nothing committed.
        QInputMethodEvent composing(QStringLiteral("ni"), {});
        QApplication::sendEvent(view, &composing);
        QVERIFY(view->hasMarkedText());
        QCOMPARE(bound.writes, 0);
        bound.content = KeyedArchive::encode(page("from elsewhere"));
        bridge.update(); // no reload during a composition
        QVERIFY(view->hasMarkedText());
        bound.content.clear();

        // Committing ends the composition and writes once, and the page then holds only the
        // committed character.
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("你"));
        QApplication::sendEvent(view, &commit);
        QVERIFY(!view->hasMarkedText());
        QCOMPARE(bound.writes, 1);
        QCOMPARE(KeyedArchive::decodeAttributedText(bound.content)->text(), QStringLiteral("你"));
    }

    void reloadsOnlyChangesFromElsewhereAndNeverUnderASelection()
    {
        BoundPage bound { KeyedArchive::encode(page("one")) };
        EditorBridge bridge(bound.binding());
        RichNSTextView* view = bridge.textView();
        // A two-character selection holds back the reload.
        view->setSelectedRange(0, 2);
        bound.content = KeyedArchive::encode(page("two"));
        bridge.update();
        QCOMPARE(view->string(), QStringLiteral("one"));
        // With a collapsed caret the next update shows the new text, and the bridge never writes.
        view->setSelectedRange(1);
        bridge.update();
        QCOMPARE(view->string(), QStringLiteral("two"));
        QCOMPARE(bound.writes, 0);
    }

    void listShortcuts_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("after");
        // Rows whose expected text contains '|' are compared with the caret marked; the other rows
        // compare the text alone.
        QTest::newRow("dash") << "|" << "- " << "•\t|";
        QTest::newRow("dash then text") << "|" << "- milk" << "•\tmilk|";
        // One to four digits become "1." followed by a tab. Five digits, a letter, text before the
        // dash or no space after it leave the typing as typed.
        QTest::newRow("number") << "|" << "12. " << "1.\t|";
        QTest::newRow("one digit") << "|" << "7. x" << "1.\tx|";
        QTest::newRow("four digits") << "|" << "1234. " << "1.\t|";
        QTest::newRow("five digits stay") << "|" << "12345. " << "12345. |";
        QTest::newRow("letter stays") << "|" << "a. " << "a. |";
        QTest::newRow("after text stays") << "abc|" << "- " << "abc- |";
        QTest::newRow("second paragraph") << "first\n|" << "- " << "first\n•\t|";
        // Typed before existing text, the shortcut still converts, and "milk" follows the marker.
        QTest::newRow("before existing text") << "|milk" << "- " << "•\tmilk";
        QTest::newRow("dash without space") << "|" << "-x" << "-x|";
    }
    void listShortcuts()
    {
        QFETCH(QString, before);
        QFETCH(QString, typed);
        QFETCH(QString, after);
        BoundPage bound;
        EditorBridge bridge(bound.binding());
        load(*bridge.textView(), before);
        QTest::keyClicks(bridge.textView(), typed);
        if (after.contains(u'|'))
            QCOMPARE(marked(*bridge.textView()), after);
        else
            QCOMPARE(bridge.textView()->string(), after);
        // The stored text matches the view's text after the typing.
        QCOMPARE(KeyedArchive::decodeAttributedText(bound.content)->text(), bridge.textView()->string());
    }

    void undoingAShortcutLeavesTheTypedPrefix()
    {
        BoundPage bound;
        EditorBridge bridge(bound.binding());
        RichNSTextView* view = bridge.textView();
        // Typing "- " turns into a bullet and a tab.
        QTest::keyClicks(view, "- ");
        QCOMPARE(view->string(), QStringLiteral("•\t"));
        // The first undo leaves the typed "- " as plain text and writes it; the second undo
        // removes the typing.
        view->undo();
        QCOMPARE(view->string(), QStringLiteral("- ")); // and it stays text
        QCOMPARE(KeyedArchive::decodeAttributedText(bound.content)->text(), QStringLiteral("- "));
        view->undo();
        QCOMPARE(view->string(), QString());

        // Only typing converts: deleting back to "- " leaves it as it is.
        load(*view, "- x|");
        QTest::keyClick(view, Qt::Key_Backspace);
        QCOMPARE(view->string(), QStringLiteral("- "));

        // Below other lines the caret stays where the typing left it.
        load(*view, "notes\n|");
        QTest::keyClicks(view, "1. ");
        view->undo();
        QCOMPARE(marked(*view), QStringLiteral("notes\n1. |"));
    }

    void selectionState_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("bullet");
        QTest::addColumn<bool>("numbered");
        QTest::addColumn<bool>("checkbox");
        // Brackets mark a selection, as in "[bold] text" further down; '|' marks the caret.
        QTest::newRow("bullet") << "•\tmi|lk" << true << false << false;
        QTest::newRow("numbered") << "12.\tx|" << false << true << false;
        // Counting the tab, "12.\t" is four characters and "100.\t" is five, which no longer
        // counts as a numbered marker.
        QTest::newRow("numbered past four characters") << "100.\tx|" << false << false << false;
        QTest::newRow("done checkbox") << "☑\tdo|ne" << false << false << true;
        QTest::newRow("plain") << "pl|ain" << false << false << false;
        // A selection that starts in a checkbox item reports the checkbox even though it ends in a
        // plain line.
        QTest::newRow("selection starts in the item") << "a\n☐\t[x\nb]" << false << false << true;
        // The empty line after a bullet item is not itself reported as a list.
        QTest::newRow("empty last line") << "•\ta\n|" << false << false << false;
    }
    void selectionState()
    {
        QFETCH(QString, text);
        QFETCH(bool, bullet);
        QFETCH(bool, numbered);
        QFETCH(bool, checkbox);
        BoundPage bound;
        EditorBridge bridge(bound.binding());
        load(*bridge.textView(), text);
        const TextSelectionState& state = bridge.selectionState();
        QCOMPARE(state.hasBulletList, bullet);
        QCOMPARE(state.hasNumberedList, numbered);
        QCOMPARE(state.hasCheckbox, checkbox);
        // Untouched text reports the 16-point body size and the default colour.
        QCOMPARE(state.fontSize, 16.0);
        QCOMPARE(state.textColor, TextSelectionState::defaultTextColor());
    }

    void commandsRefreshTheStateAndSelectionsReportTheirRectangle()
    {
        BoundPage bound;
        EditorBridge bridge(bound.binding());
        RichNSTextView* view = bridge.textView();
        // Shown and exposed so that the selection rectangle can be measured on screen.
        view->resize(400, 300);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view));
        QList<std::pair<bool, std::optional<QRect>>> reports;
        // Records each report as a pair of whether there is a selection and its rectangle.
        bridge.onSelectionChanged = [&reports](bool has, std::optional<QRect> rect) { reports.append({ has, rect }); };
        QSignalSpy states(&bridge, &EditorBridge::selectionStateChanged);

        load(*view, "[bold] text");
        QVERIFY(!reports.isEmpty());
        QVERIFY(reports.last().first);
        // A selection reports itself with a rectangle wider than 10 points.
        QVERIFY(reports.last().second && reports.last().second->width() > 10);
        view->toggleBold();
        // The bold and heading commands refresh the state at once; a level-1 heading is 28 points.
        QVERIFY(bridge.selectionState().isBold);
        view->toggleHeading(1);
        QCOMPARE(bridge.selectionState().fontSize, 28.0);
        view->setSelectedRange(2);
        // A collapsed caret reports no selection and no rectangle.
        QVERIFY(!reports.last().first);
        QVERIFY(!reports.last().second);
        // The load and the commands give at least three state signals.
        QVERIFY(states.count() >= 3);
    }

    void makeSelectionStateReadsPresentAttributesOnly()
    {
        // Empty attributes give the default state.
        QCOMPARE(EditorBridge::makeSelectionState({}), TextSelectionState());
        TextAttributes attributes;
        attributes.font = TextFont { QStringLiteral("Lexend"), 22, true, true };
        // Underline style 0 is present but does not count as underlined, while strikethrough style
        // 2 counts as struck through.
        attributes.underlineStyle = 0;
        attributes.strikethroughStyle = 2;
        attributes.foregroundColor = QColor(1, 2, 3);
        attributes.link = TextLink::fromText(QStringLiteral("www.example.com"));
        TextSelectionState expected;
        expected.fontSize = 22;
        expected.isBold = true;
        expected.isItalic = true;
        expected.isStrikethrough = true;
        expected.textColor = QColor(1, 2, 3);
        // A text link is reported by its text.
        expected.linkURL = QStringLiteral("www.example.com");
        QCOMPARE(EditorBridge::makeSelectionState(attributes), expected);
    }

    void listStylesChangeOnlyStylesAndMarkerFonts()
    {
        QList<AttributedText> pages;
        for (const QString& name : { QStringLiteral("01-macos1014-foundation-NSAttributedString.archive"),
                 QStringLiteral("03-macos-appkit-red-NSColor-2runs.plist"),
                 QStringLiteral("09-macos-sketch47-3runs-kern-lineheight.plist") })
            pages.append(*KeyedArchive::decodeAttributedText(fixture(name)));
        pages.append(*RtfReader::read(fixture(QStringLiteral("r3-credits-lists-links-cocoartf1504.rtf"))));
        AttributedText mixed;
        mixed.append(QStringLiteral("•\tred "), [] { TextAttributes a; a.foregroundColor = Qt::red; a.underlineStyle = 1; return a; }());
        mixed.append(QStringLiteral("item\r\n12"), TextAttributes::bodyStyle());
        mixed.append(QStringLiteral(".\tnum\u2029☐\tbox\n"), [] { TextAttributes a; a.strikethroughStyle = 1; return a; }());
        pages.append(mixed);
        // For each page, applying list styles must leave the text unchanged.
        for (const AttributedText& original : pages) {
            AttributedText styled = original;
            EditorBridge::applyListParagraphStyles(styled);
            QCOMPARE(styled.text(), original.text());
            for (qsizetype i = 0; i < original.length(); ++i) {
                TextAttributes before = original.attributesAt(i);
                TextAttributes after = styled.attributesAt(i);
                // Paragraph styles are left out of the comparison. Every other attribute must
                // match, except fonts that became the body font.
                before.paragraphStyle.reset();
                after.paragraphStyle.reset();
                if (after.font == bodyFont())
                    before.font = after.font; // list markers
                QCOMPARE(after, before);
            }
        }
    }

    void storedTextGetsTheEditorsParagraphStyles()
    {
        // Indices: "plain\n" is 0–5, "•\tbullet\n" is 6–14, "12.\tnumbered\n" is 15–27, and
        // "Heading" starts at 28.
        AttributedText text(QStringLiteral("plain\n•\tbullet\n12.\tnumbered\nHeading"), TextAttributes::bodyStyle());
        ParagraphStyle odd;
        odd.headIndent = 50;
        text.editAttributes({ 0, text.length() }, [&odd](TextAttributes& a) { a.paragraphStyle = odd; });
        text.editAttributes({ 31, 7 }, [](TextAttributes& a) { a.font = TextFont { QString(), 28, true, false }; });
        // The first three characters at 28 points make "plain" a heading-sized paragraph.
        text.editAttributes({ 0, 3 }, [](TextAttributes& a) { a.font = TextFont { QString(), 28, true, false }; });
        // Sets 22-point text over the whole bullet line, marker included.
        text.editAttributes({ 6, 9 }, [](TextAttributes& a) { a.font = TextFont { QString(), 22, false, false }; });
        EditorBridge::applyListParagraphStyles(text);
        // The heading-sized paragraph keeps the body minimum line height but loses its maximum.
        QCOMPARE(text.attributesAt(1).paragraphStyle->minimumLineHeight, bodyParagraphStyle().minimumLineHeight);
        QVERIFY(!text.attributesAt(1).paragraphStyle->maximumLineHeight); // a heading-sized paragraph
        // The bullet line with 22-point text gets the list style without a maximum line height;
        // its marker goes back to the body font while "bullet" keeps 22 points.
        QCOMPARE(text.attributesAt(6).paragraphStyle, [] { auto s = listParagraphStyle(); s.maximumLineHeight.reset(); return s; }());
        QCOMPARE(text.attributesAt(6).font, bodyFont()); // the marker stays at body size
        QCOMPARE(text.attributesAt(8).font->pointSize, 22.0);
        // The "12." line, at body size, gets the full list style.
        QCOMPARE(text.attributesAt(15).paragraphStyle, listParagraphStyle());
        QCOMPARE(text.attributesAt(18).font, bodyFont()); // "12.\t" all four characters
        // The odd head indent of 50 is gone from the last paragraph.
        QCOMPARE(text.attributesAt(31).paragraphStyle->headIndent, std::optional<double>());
    }
};

QTEST_MAIN(TestEditorBridge)
#include "test_editor_bridge.moc"
