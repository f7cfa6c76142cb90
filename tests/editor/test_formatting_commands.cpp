/*
 * Tests the rich text view's formatting commands: list markers, checkboxes, bold, italic,
 * underline and strikethrough, headings and text colour. Each test loads marked text through the
 * helper `load`, runs one command and reads back the plain string, the per-character attributes
 * and the typing attributes. The shared helpers use `[...]` for a selection and `|` for a caret,
 * as the data rows and the `marked` comparisons show. Several tests also check that a command is
 * one undo step and that it emits `selectionDidChange`. Data-driven slots get their rows from the
 * matching `_data` slot.
 */
#include "EditorTestText.h"

#include "editor/RichNSTextView.h"

#include <QFontDatabase>
#include <QSignalSpy>
#include <QTest>

using namespace EditorTestText;
using namespace EditorConstants;

namespace {

// Starts from the marker attributes and forces the body paragraph style before the caller's change
// runs, so a change can still override the paragraph style. The tests append several of these runs
// to build text with mixed formatting for `loadText`.
TextAttributes bodyWith(const std::function<void(TextAttributes&)>& change)
{
    TextAttributes attributes = markerAttributes();
    attributes.paragraphStyle = bodyParagraphStyle();
    change(attributes);
    return attributes;
}

} // namespace

class TestFormattingCommands : public QObject {
    Q_OBJECT

private slots:
    // Each row holds the marked text before the command, the list kind and the expected plain
    // string. A row inverts a paragraph that already has a marker of the requested kind and gives
    // the requested marker to every other paragraph. In "numbers by position" the line x stays
    // outside the selection, so numbering starts at 1 with a.
    void listsOverSeveralParagraphs_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("after");
        // The list kind is stored as an int because the column is declared as int; the test casts
        // it back with `ListKind(kind)`.
        const int bullet = int(ListKind::bullet);
        const int numbered = int(ListKind::numbered);
        const int checkbox = int(ListKind::checkbox);
        QTest::newRow("bullets") << "[a\nb\nc]" << bullet << "•\ta\n•\tb\n•\tc";
        QTest::newRow("numbers by position") << "x\n[a\nb\nc]" << numbered << "x\n1.\ta\n2.\tb\n3.\tc";
        QTest::newRow("checkboxes") << "[a\n\nc]" << checkbox << "☐\ta\n☐\t\n☐\tc";
        QTest::newRow("bullets off") << "[•\ta\n•\tb]" << bullet << "a\nb";
        QTest::newRow("numbers off") << "[7.\ta\n12.\tb]" << numbered << "a\nb";
        QTest::newRow("checkboxes off, either box") << "[☐\ta\n☑\tb]" << checkbox << "a\nb";
        QTest::newRow("each paragraph by itself") << "[•\ta\nb]" << bullet << "a\n•\tb";
        QTest::newRow("other kind replaced") << "[☑\ta\n5.\tb]" << bullet << "•\ta\n•\tb";
        QTest::newRow("renumbered") << "[5.\ta\nb]" << checkbox << "☐\ta\n☐\tb";
        QTest::newRow("caret on empty line") << "a\n|\nb" << numbered << "a\n1.\t\nb";
        QTest::newRow("empty page") << "|" << bullet << "•\t";
        QTest::newRow("empty last line") << "a\n|" << checkbox << "a\n☐\t";
    }
    void listsOverSeveralParagraphs()
    {
        QFETCH(QString, before);
        QFETCH(int, kind);
        QFETCH(QString, after);
        RichNSTextView view;
        load(view, before);
        // The text is saved before the command so that a single undo can be checked against it.
        const AttributedText original = view.attributedText();
        view.toggleList(ListKind(kind));
        QCOMPARE(view.string(), after);
        // Every paragraph ends up in the list style when it has a marker and in the body style when not.
        const AttributedText text = view.attributedText();
        // `page` builds the expected attributed text from the plain string, so this comparison
        // checks each paragraph's style as well as its characters.
        QCOMPARE(text, page(after));
        // One undo step brings the paragraphs back.
        view.undo();
        QCOMPARE(view.attributedText(), original);
    }

    void listOnEmptyLinePutsCaretAfterMarker()
    {
        RichNSTextView view;
        load(view, "a\n|");
        view.toggleList(ListKind::numbered);
        // In "1.\t|" the caret sits after the tab, at offset 3, where typing starts the item.
        QCOMPARE(marked(view), QStringLiteral("a\n1.\t|"));
        // The typing attributes take the list style, so the next typed text stays inside the list
        // paragraph.
        QCOMPARE(view.typingAttributes().paragraphStyle, listParagraphStyle());
    }

    void bulletOverDoneCheckboxDropsStrikethrough()
    {
        RichNSTextView view;
        load(view, "☐\tship|");
        // Toggling at offset 0 ticks the box and strikes the item's text; offset 3 is the 'h' of
        // "ship".
        view.toggleCheckbox(0);
        QCOMPARE(view.attributesAt(3).strikethroughStyle, std::optional<int>(1));
        view.toggleList(ListKind::bullet);
        QCOMPARE(view.string(), QStringLiteral("•\tship"));
        QVERIFY(!view.attributesAt(3).strikethroughStyle);
    }

    // Offset 3 falls inside the first paragraph "☐\tcall", so that paragraph's box is ticked and
    // the second one is not touched.
    void checkboxToggleAndUndo()
    {
        RichNSTextView view;
        load(view, "☐\tcall\nnext");
        view.toggleCheckbox(3);
        QCOMPARE(view.string(), QStringLiteral("☑\tcall\nnext"));
        const AttributedText done = view.attributedText();
        // Offsets 2 to 5 are "call". Offset 6 is the line break and offset 7 is the 'n' of the
        // next paragraph; neither is struck.
        for (qsizetype i = 2; i < 6; ++i)
            QCOMPARE(done.attributesAt(i).strikethroughStyle, std::optional<int>(1));
        QVERIFY(!done.attributesAt(6).strikethroughStyle); // the line break is not struck
        QVERIFY(!done.attributesAt(7).strikethroughStyle);
        QCOMPARE(done.attributesAt(0).font, bodyFont());
        view.undo();
        // After undo the text equals a freshly built page, which shows that both the tick and the
        // strikethrough were one step.
        QCOMPARE(view.attributedText(), page("☐\tcall\nnext"));
        // A paragraph shorter than two characters is left alone and nothing is announced.
        load(view, "☐");
        // The spy is created after `load`, so only signals from the toggle are counted.
        QSignalSpy announced(&view, &RichNSTextView::selectionDidChange);
        view.toggleCheckbox(0);
        QCOMPARE(view.string(), QStringLiteral("☐"));
        QCOMPARE(announced.count(), 0);
    }

    void boldOnCaretThenTyping()
    {
        RichNSTextView view;
        load(view, "ab|");
        QSignalSpy announced(&view, &RichNSTextView::selectionDidChange);
        view.toggleBold();
        // With a caret and no selection, bold changes only the typing attributes and announces
        // that once.
        QCOMPARE(announced.count(), 1);
        QVERIFY(view.typingAttributes().font->bold);
        // Typed characters take the typing attributes: offsets 0 and 1 ("ab") stay regular and
        // offsets 2 and 3 ("cd") are bold.
        QTest::keyClicks(&view, "cd");
        const AttributedText text = view.attributedText();
        QVERIFY(!text.attributesAt(1).font->bold);
        QVERIFY(text.attributesAt(2).font->bold);
        QVERIFY(text.attributesAt(3).font->bold);
        QCOMPARE(view.string(), QStringLiteral("abcd"));
    }

    void partlyBoldSelectionSwapsAndUndoesInOneStep()
    {
        RichNSTextView view;
        AttributedText text;
        // A bold "B" followed by a regular "r" makes the selection partly bold.
        text.append(QStringLiteral("B"), bodyWith([](TextAttributes& a) { a.font->bold = true; }));
        text.append(QStringLiteral("r"), bodyWith([](TextAttributes&) {}));
        view.loadText(text);
        view.setSelectedRange(0, 2);
        // Each character's bold flag is flipped separately rather than made uniform, so "B" loses
        // bold and "r" gains it.
        view.toggleBold();
        QVERIFY(!view.attributesAt(0).font->bold);
        QVERIFY(view.attributesAt(1).font->bold);
        QCOMPARE(marked(view), QStringLiteral("[Br]")); // the selection stays
        view.undo();
        QCOMPARE(view.attributedText(), text);

        view.setSelectedRange(0, 2);
        // Italic is added to both characters, and the bold that undo gave back to "B" is kept.
        view.toggleItalic();
        QVERIFY(view.attributesAt(0).font->italic && view.attributesAt(1).font->italic);
        QVERIFY(view.attributesAt(0).font->bold);
    }

    void underlineIsDecidedByTheFirstCharacter()
    {
        RichNSTextView view;
        AttributedText text;
        // Only the first character is underlined. The toggle reads that character's state and
        // writes one value over the whole selection.
        text.append(QStringLiteral("u"), bodyWith([](TextAttributes& a) { a.underlineStyle = 1; }));
        text.append(QStringLiteral("pp"), bodyWith([](TextAttributes&) {}));
        view.loadText(text);
        view.setSelectedRange(0, 3);
        // From the calls in this test, the two trailing arguments are the value written when
        // turning on (1) and when turning off (0). The first character is on, so all three become
        // 0. On the second call the first character reads 0, so all become 1.
        view.toggleAttribute(RichNSTextView::AttributeKey::underline, 1, 0);
        for (qsizetype i = 0; i < 3; ++i)
            QCOMPARE(view.attributesAt(i).underlineStyle, std::optional<int>(0)); // off is 0, not absent
        view.toggleAttribute(RichNSTextView::AttributeKey::underline, 1, 0);
        QCOMPARE(view.attributesAt(2).underlineStyle, std::optional<int>(1));

        // With a caret at the end there are no characters to change, so the toggle writes
        // strikethrough into the typing attributes.
        view.setSelectedRange(3);
        view.toggleAttribute(RichNSTextView::AttributeKey::strikethrough, 1, 0);
        QCOMPARE(view.typingAttributes().strikethroughStyle, std::optional<int>(1));
    }

    // Each row lists the levels toggled in turn and the font size that is expected. A size of 16
    // stands for the body font. Toggling the same level twice returns to body; a second, different
    // level replaces the first; level 7 gives the body font.
    void headings_data()
    {
        QTest::addColumn<QList<int>>("levels");
        QTest::addColumn<double>("size");
        QTest::newRow("level 1") << QList<int> { 1 } << 28.0;
        QTest::newRow("level 2") << QList<int> { 2 } << 22.0;
        QTest::newRow("level 3") << QList<int> { 3 } << 18.0;
        QTest::newRow("same level again is body") << QList<int> { 1, 1 } << 16.0;
        QTest::newRow("2 over 1") << QList<int> { 1, 2 } << 22.0;
        QTest::newRow("other level is body size") << QList<int> { 7 } << 16.0;
    }
    void headings()
    {
        QFETCH(QList<int>, levels);
        QFETCH(double, size);
        RichNSTextView view;
        AttributedText text;
        // "Ti" is italic and "tle\nbody" is red. The first paragraph, "Title" with its break,
        // covers offsets 0 to 5.
        text.append(QStringLiteral("Ti"), bodyWith([](TextAttributes& a) { a.font->italic = true; }));
        text.append(QStringLiteral("tle\nbody"), bodyWith([](TextAttributes& a) { a.foregroundColor = Qt::red; }));
        view.loadText(text);
        view.setSelectedRange(1);
        for (int level : levels)
            view.toggleHeading(level);
        const AttributedText result = view.attributedText();
        // Every character from 0 to 5 must equal `expected`, so the heading font also replaces the
        // italic on "Ti". Colour is a separate attribute and is kept.
        const TextFont expected = size == 16.0 ? bodyFont() : RichNSTextView::headingFont(size);
        for (qsizetype i = 0; i < 6; ++i) // the paragraph with its break, in one font
            QCOMPARE(result.attributesAt(i).font, expected);
        QCOMPARE(result.attributesAt(6).font, bodyFont()); // the next paragraph is untouched
        QCOMPARE(result.attributesAt(3).foregroundColor, QColor(Qt::red)); // colour kept
        QCOMPARE(view.typingAttributes().font, expected);
        // Larger lines are never capped at the body line height.
        QCOMPARE(result.attributesAt(0).paragraphStyle->maximumLineHeight.has_value(), size == 16.0);
        if (size != 16.0)
            QVERIFY(expected.bold);
    }

    void headingFallsBackWhenTheFontIsMissing()
    {
        // The tests register no application fonts: the bold system font stands in.
        const TextFont font = RichNSTextView::headingFont(28);
        QCOMPARE(font.pointSize, 28.0);
        QVERIFY(font.bold);
        // The system-font check runs only when the named family is not installed; the size and
        // bold checks always run.
        if (!QFontDatabase::families().contains(QStringLiteral("Lexend")))
            QVERIFY(font.isSystemFont());
    }

    // On an empty last paragraph there is no text to restyle. The document stays equal, no undo
    // step is recorded, and only the typing font changes, to the level-2 size of 22.
    void headingOnEmptyLastLineChangesTypingOnly()
    {
        RichNSTextView view;
        load(view, "a\n|");
        const AttributedText before = view.attributedText();
        view.toggleHeading(2);
        QCOMPARE(view.attributedText(), before);
        QCOMPARE(view.typingAttributes().font->pointSize, 22.0);
        QCOMPARE(view.document()->availableUndoSteps(), 0);
    }

    void colourOnSelectionLeavesTypingFormat()
    {
        RichNSTextView view;
        // The selection covers "red", offsets 0 to 2; offset 3 is the space.
        load(view, "[red] rest");
        const TextAttributes typingBefore = view.typingAttributes();
        view.applyTextColor(QColor(255, 0, 0));
        QCOMPARE(view.attributesAt(0).foregroundColor, QColor(255, 0, 0));
        QCOMPARE(view.attributesAt(3).foregroundColor, bodyColor());
        // Moving the caret to the end reloads the typing attributes from the text there, which
        // shows the red applied to the selection did not spread into typing.
        view.setSelectedRange(view.textLength());
        QCOMPARE(view.typingAttributes().foregroundColor, bodyColor());
        QCOMPARE(typingBefore.foregroundColor, bodyColor());
        view.undo();
        QCOMPARE(view.attributesAt(0).foregroundColor, bodyColor());

        view.setSelectedRange(3);
        // With only a caret the colour goes to the typing attributes. The typed "g" at offset 3 is
        // green, and the space it pushes to offset 4 keeps the body colour.
        view.applyTextColor(QColor(0, 255, 0)); // on the caret: the next typed text
        QTest::keyClicks(&view, "g");
        QCOMPARE(view.attributesAt(3).foregroundColor, QColor(0, 255, 0));
        QCOMPARE(view.attributesAt(4).foregroundColor, bodyColor());
    }

    void everyCommandAnnouncesTheNewState()
    {
        RichNSTextView view;
        load(view, "[text]");
        QSignalSpy announced(&view, &RichNSTextView::selectionDidChange);
        // The commands run in order on the same text, each on whatever the previous one left. Each
        // must raise the count by at least one.
        const QList<std::function<void()>> commands {
            [&] { view.toggleBold(); },
            [&] { view.toggleItalic(); },
            [&] { view.toggleAttribute(RichNSTextView::AttributeKey::underline, 1, 0); },
            [&] { view.applyTextColor(Qt::blue); },
            [&] { view.toggleHeading(1); },
            [&] { view.toggleList(ListKind::bullet); },
            [&] { view.toggleCheckbox(0); },
        };
        for (const auto& command : commands) {
            const qsizetype before = announced.count();
            command();
            QVERIFY(announced.count() > before);
        }
    }

    // Four undos go back through the steps in turn: "two", then the space before it, then the
    // bullet marker and finally "one". So the list toggle is its own step between two runs of
    // typing.
    void commandsAreSingleUndoStepsNextToTyping()
    {
        RichNSTextView view;
        load(view, "");
        QTest::keyClicks(&view, "one");
        view.toggleList(ListKind::bullet);
        QTest::keyClicks(&view, " two");
        QCOMPARE(view.string(), QStringLiteral("•\tone two"));
        view.undo();
        QCOMPARE(view.string(), QStringLiteral("•\tone ")); // a word's step ends after its space
        view.undo();
        QCOMPARE(view.string(), QStringLiteral("•\tone"));
        view.undo();
        QCOMPARE(view.string(), QStringLiteral("one"));
        view.undo();
        QCOMPARE(view.string(), QString());
    }
};

QTEST_MAIN(TestFormattingCommands)
#include "test_formatting_commands.moc"
