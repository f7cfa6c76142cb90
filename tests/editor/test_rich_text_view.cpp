/*
 * Tests RichNSTextView, the page's text widget. Covered: what Return and Backspace do around list
 * markers (a marker, a tab, then the item text), how emoji sequences are deleted, how edits group
 * into undo steps and where undo leaves the caret, and when the typing and change signals fire.
 * Also covered: checkbox and hover-icon clicks, wrap width, drawing pictures, the scroll bar's
 * look, and paste. Texts are loaded and read back through EditorTestText helpers using marked
 * strings, in which "|" is the caret and "[...]" the selection. Mouse tests work in the text's own
 * coordinates: sendMouse maps a point to the viewport, and firstGlyphRect measures a paragraph's
 * first character from the document layout.
 */
#include "EditorTestText.h"

#include "editor/RichNSTextView.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QInputMethodEvent>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QSignalSpy>
#include <QMouseEvent>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>

using namespace EditorTestText;

namespace {

void sendMouse(RichNSTextView& view, QEvent::Type type, QPointF textPoint, Qt::MouseButton button = Qt::NoButton)
{
    // The point is given in text coordinates and mapped to the viewport, because scrolling and the
    // gutter offset it. A move carries no held buttons, so it hovers rather than drags.
    const QPointF at = view.textToViewport(textPoint);
    QMouseEvent event(type, at, view.viewport()->mapToGlobal(at), button,
        type == QEvent::MouseMove ? Qt::NoButton : Qt::MouseButtons(button), Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &event);
}

void click(RichNSTextView& view, QPointF textPoint)
{
    sendMouse(view, QEvent::MouseButtonPress, textPoint, Qt::LeftButton);
    sendMouse(view, QEvent::MouseButtonRelease, textPoint, Qt::LeftButton);
}

// The first character's glyph box of a paragraph, in the text's coordinates.
QRectF firstGlyphRect(const RichNSTextView& view, int paragraphStart)
{
    // The box runs from the left of the first character to the right of it, cursorToX(0) to
    // cursorToX(1), on the block's first line. It is offset by the block's position in the
    // document, so callers get text coordinates they can pass to sendMouse.
    const QTextBlock block = view.document()->findBlock(paragraphStart);
    const QRectF blockRect = view.document()->documentLayout()->blockBoundingRect(block);
    const QTextLine line = block.layout()->lineAt(0);
    const double x1 = line.cursorToX(0);
    const double x2 = line.cursorToX(1);
    return QRectF(blockRect.left() + x1, blockRect.top() + line.y(), x2 - x1, line.height());
}

} // namespace

class TestRichTextView : public QObject {
    Q_OBJECT

private slots:
    // Key and modifiers are stored as ints and cast back in the test. Numbered items count on from
    // the item holding the caret, even past the 64-bit limit (9223372036854775807 becomes
    // 9223372036854775808), and later items are not renumbered. Return on an item holding only a
    // marker removes the marker instead of continuing. Keypad Enter inserts a plain break even in
    // a list.
    void returnInLists_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("after");
        const int none = Qt::NoModifier;
        QTest::newRow("bullet continues") << "•\tmilk|" << int(Qt::Key_Return) << none << "•\tmilk\n•\t|";
        QTest::newRow("number 9 gives 10") << "8.\ta\n9.\tb|" << int(Qt::Key_Return) << none << "8.\ta\n9.\tb\n10.\t|";
        QTest::newRow("only the new item is numbered") << "1.\ta|\n2.\tb" << int(Qt::Key_Return) << none << "1.\ta\n2.\t|\n2.\tb";
        QTest::newRow("largest number goes on") << "9223372036854775807.\tx|" << int(Qt::Key_Return) << none
                                                << "9223372036854775807.\tx\n9223372036854775808.\t|";
        QTest::newRow("done checkbox gives open one") << "☑\tship|" << int(Qt::Key_Return) << none << "☑\tship\n☐\t|";
        QTest::newRow("rest of the item moves") << "•\tmi|lk" << int(Qt::Key_Return) << none << "•\tmi\n•\t|lk";
        QTest::newRow("selection replaced") << "•\t[milk]" << int(Qt::Key_Return) << none << "•\t\n•\t|";
        QTest::newRow("shift-return alike") << "•\tmilk|" << int(Qt::Key_Return) << int(Qt::ShiftModifier) << "•\tmilk\n•\t|";
        QTest::newRow("empty item ends list mid-list") << "•\ta\n•\t|\n•\tc" << int(Qt::Key_Return) << none << "•\ta\n|•\tc";
        QTest::newRow("empty item at end") << "•\ta\n•\t|" << int(Qt::Key_Return) << none << "•\ta\n|";
        QTest::newRow("marker and spaces only") << "☐\t   |" << int(Qt::Key_Return) << none << "|";
        QTest::newRow("plain paragraph") << "plain|" << int(Qt::Key_Return) << none << "plain\n|";
        QTest::newRow("keypad enter left alone") << "•\tmilk|" << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << "•\tmilk\n|";
        QTest::newRow("plain shift-return is a paragraph break") << "a|" << int(Qt::Key_Return) << int(Qt::ShiftModifier) << "a\n|";
    }
    void returnInLists()
    {
        QFETCH(QString, before);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, after);
        // The view is not shown; key clicks go straight to the widget.
        RichNSTextView view;
        load(view, before);
        QTest::keyClick(&view, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(marked(view), after);
    }

    void returnBreaksOnceWithTheBodyStyle_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QStringList>("keys"); // "\r" Return, "\n" keypad Enter, else typed text
        QTest::addColumn<QString>("after");
        const QString r = QStringLiteral("\r");
        const QString enter = QStringLiteral("\n");
        // Each Return adds exactly one break: three Returns after "Hello" leave two empty lines
        // before "x".
        QTest::newRow("new page") << "|" << QStringList { "Hello", r, r, r, "x" } << "Hello\n\n\nx";
        QTest::newRow("new page, first line") << "|" << QStringList { r, r, "x" } << "\n\nx";
        QTest::newRow("keypad enter") << "|" << QStringList { "Hello", enter, enter, enter, "x" } << "Hello\n\n\nx";
        QTest::newRow("empty last line") << "a\n|" << QStringList { r, r, "x" } << "a\n\n\nx";
        QTest::newRow("empty line between paragraphs") << "a\n|\nb" << QStringList { r, "x" } << "a\n\nx\nb";
        // After typing, the first Return starts a new bullet and the second, on that empty bullet,
        // removes its marker. The third adds one break, so one empty line separates the list from
        // "x".
        QTest::newRow("after a list ends") << "•\tfirst\n•\t|"
                                           << QStringList { "second bullet", r, r, r, "x" }
                                           << "•\tfirst\n•\tsecond bullet\n\nx";
        // The selected "bc" and the Return become one break.
        QTest::newRow("selection replaced by one break") << "a[bc]d" << QStringList { r, "x" } << "a\nxd";
    }
    void returnBreaksOnceWithTheBodyStyle()
    {
        QFETCH(QString, before);
        QFETCH(QStringList, keys);
        QFETCH(QString, after);
        RichNSTextView view;
        view.resize(500, 400);
        load(view, before);
        for (const QString& key : keys) {
            if (key == QStringLiteral("\r"))
                QTest::keyClick(&view, Qt::Key_Return);
            else if (key == QStringLiteral("\n"))
                QTest::keyClick(&view, Qt::Key_Enter, Qt::KeypadModifier);
            else
                QTest::keyClicks(&view, key);
        }
        QCOMPARE(view.string(), after);
        // Every character, breaks included, is stored with the body font and colour and a
        // paragraph style; body paragraphs are laid out one body line apart.
        const AttributedText text = view.attributedText();
        // The failure message names the character's index.
        for (qsizetype i = 0; i < text.length(); ++i) {
            const TextAttributes attributes = text.attributesAt(i);
            QCOMPARE(attributes.font, EditorConstants::bodyFont());
            QCOMPARE(attributes.foregroundColor, EditorConstants::bodyColor());
            QVERIFY2(attributes.paragraphStyle, qPrintable(QString::number(i)));
        }
        // Only the last paragraph is checked for the exact body paragraph style; earlier ones may
        // be list items.
        const AttributedText last = view.attributedText(DocumentMapping::paragraphRange(view.document(), text.length() - 1));
        QCOMPARE(last.attributesAt(0).paragraphStyle, EditorConstants::bodyParagraphStyle());
        // A reference view of the same size, loaded with "a\nb", gives the height of one body
        // paragraph. Every non-list block must match it, so empty lines made by Return are neither
        // taller nor shorter.
        RichNSTextView reference;
        reference.resize(500, 400);
        load(reference, "a\nb");
        const double lineHeight = reference.document()->documentLayout()->blockBoundingRect(reference.document()->begin()).height();
        for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
            if (!listMarkerInfo(block.text()).isList())
                QCOMPARE(view.document()->documentLayout()->blockBoundingRect(block).height(), lineHeight);
        }
        // Formatting at a caret there works.
        view.toggleBold();
        QTest::keyClicks(&view, "b");
        QVERIFY(view.attributesAt(view.selectedRange().location - 1).font->bold);
    }

    void listItemsKeepTheirLook()
    {
        RichNSTextView view;
        // After Return the text is "text\n•\ta\n•\t\nplain": index 9 is the new bullet and index
        // 12 the "p" of "plain".
        load(view, "text\n•\ta|\nplain");
        QTest::keyClick(&view, Qt::Key_Return);
        const AttributedText text = view.attributedText();
        // The new item carries the list style and the body marker font; the paragraph after the
        // list keeps the body style.
        QCOMPARE(view.string(), QStringLiteral("text\n•\ta\n•\t\nplain"));
        QCOMPARE(text.attributesAt(9).paragraphStyle, EditorConstants::listParagraphStyle());
        QCOMPARE(text.attributesAt(9).font, EditorConstants::bodyFont());
        QCOMPARE(text.attributesAt(12).paragraphStyle, EditorConstants::bodyParagraphStyle());
        // Ending the list turns the caret's empty line to the body style.
        load(view, "•\ta\n•\t|");
        QTest::keyClick(&view, Qt::Key_Return);
        QCOMPARE(view.typingAttributes().paragraphStyle, EditorConstants::bodyParagraphStyle());
    }

    void backspaceAfterMarker_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("once");
        QTest::addColumn<QString>("twice");
        QTest::addColumn<bool>("becomesBody");
        // The first Backspace after a marker removes the marker and its tab and turns the
        // paragraph to body style. A second one then acts as an ordinary Backspace: it joins
        // lines, or does nothing at the start of the text. With a selection, or inside the item,
        // Backspace deletes as usual and the marker rule does not apply.
        QTest::newRow("bullet") << "a\n•\t|milk" << "a\n|milk" << "a|milk" << true;
        QTest::newRow("numbered") << "12.\t|x" << "|x" << "|x" << true;
        QTest::newRow("checkbox only marker") << "☑\t|" << "|" << "|" << true;
        QTest::newRow("inside the item deletes a character") << "•\tmi|lk" << "•\tm|lk" << "•\t|lk" << false;
        QTest::newRow("selection after marker is deleted") << "•\t[mi]lk" << "•\t|lk" << "|lk" << false;
        QTest::newRow("selection over the marker is deleted") << "a\n[•\tmi]lk" << "a\n|lk" << "a|lk" << false;
        QTest::newRow("not a list") << "ab|" << "a|" << "|" << false;
    }
    void backspaceAfterMarker()
    {
        QFETCH(QString, before);
        QFETCH(QString, once);
        QFETCH(QString, twice);
        QFETCH(bool, becomesBody);
        RichNSTextView view;
        load(view, before);
        QTest::keyClick(&view, Qt::Key_Backspace);
        QCOMPARE(marked(view), once);
        // Only rows where the marker is removed check the typing paragraph style.
        if (becomesBody)
            QCOMPARE(view.typingAttributes().paragraphStyle, EditorConstants::bodyParagraphStyle());
        QTest::keyClick(&view, Qt::Key_Backspace);
        QCOMPARE(marked(view), twice);
    }

    // Backspace takes a picture made of several code points back whole, and undo brings it back;
    // anything else still goes one code point at a time.
    void backspaceTakesAnEmojiWhole_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        // The caret sits after the second of two flags, so only the second flag is removed.
        QTest::newRow("flag") << QString("ab\U0001F1E9\U0001F1EA|") << "ab|";
        QTest::newRow("two flags, caret between") << QString("\U0001F1E9\U0001F1EA|\U0001F1EB\U0001F1F7")
                                                  << QString("|\U0001F1EB\U0001F1F7");
        QTest::newRow("skin tone") << QString("ok \U0001F44D\U0001F3FD|") << "ok |";
        QTest::newRow("family joined") << QString("x\U0001F469\u200D\U0001F469\u200D\U0001F467|") << "x|";
        QTest::newRow("heart with selector") << QString("\u2764\uFE0F|!") << "|!";
        // The digit, the variation selector and the keycap mark go together.
        QTest::newRow("keycap") << QString("1\uFE0F\u20E3|") << "|";
        QTest::newRow("single emoji") << QString("a\U0001F600|") << "a|";
        // Only the combining accent is removed, leaving "cafe".
        QTest::newRow("accent typed after its letter") << QString("cafe\u0301|") << "cafe|";
        QTest::newRow("plain letter") << "abc|" << "ab|";
    }
    void backspaceTakesAnEmojiWhole()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        RichNSTextView view;
        load(view, before);
        QTest::keyClick(&view, Qt::Key_Backspace);
        QCOMPARE(marked(view), after);
        // One undo restores every removed code point, so the whole removal is a single undo step.
        view.undo();
        QCOMPARE(view.string(), QString(before).remove(u'|'));
    }

    void escapeCallsBackAndGoesOn()
    {
        RichNSTextView view;
        int calls = 0;
        view.onEscapePressed = [&calls] { ++calls; };
        // Sent directly, so afterwards isAccepted reports what the view decided.
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&view, &escape);
        QCOMPARE(calls, 1);
        QVERIFY(!escape.isAccepted()); // the key still goes on (the panel may close its popovers)
    }

    void typingIsUndoneWordByWord()
    {
        RichNSTextView view;
        QCOMPARE(view.document()->availableUndoSteps(), 0);
        QCOMPARE(view.typingAttributes(), EditorConstants::bodyTypingAttributes());
        QTest::keyClicks(&view, "hello world");
        QCOMPARE(view.string(), QStringLiteral("hello world"));
        // The first undo leaves "hello ", so the step boundary falls after the space, which stays
        // with the first word.
        view.undo();
        QCOMPARE(view.string(), QStringLiteral("hello "));
        view.undo();
        QCOMPARE(view.string(), QString());
        view.redo();
        view.redo();
        QCOMPARE(view.string(), QStringLiteral("hello world"));

        // Lines are steps of their own, and moving the caret ends a step.
        load(view, "");
        QTest::keyClicks(&view, "ab");
        QTest::keyClick(&view, Qt::Key_Return);
        QTest::keyClicks(&view, "cd");
        // Moving the caret to 0 ends the "cd" step. The undos then remove "x", then "cd", leaving
        // "ab\n", so the break is not part of the "cd" step.
        view.setSelectedRange(0);
        QTest::keyClicks(&view, "x");
        QCOMPARE(view.string(), QStringLiteral("xab\ncd"));
        view.undo();
        QCOMPARE(view.string(), QStringLiteral("ab\ncd"));
        view.undo();
        QCOMPARE(view.string(), QStringLiteral("ab\n"));
    }

    void listKeysAreUndoSteps()
    {
        RichNSTextView view;
        load(view, "•\tmilk|");
        // Return in a list, which adds a break and a marker, is one undo step, and the typed
        // "eggs" is another.
        QTest::keyClick(&view, Qt::Key_Return);
        QTest::keyClicks(&view, "eggs");
        view.undo();
        QCOMPARE(view.string(), QStringLiteral("•\tmilk\n•\t"));
        view.undo();
        QCOMPARE(view.string(), QStringLiteral("•\tmilk"));

        load(view, "•\t|milk");
        QTest::keyClick(&view, Qt::Key_Backspace);
        QCOMPARE(view.string(), QStringLiteral("milk"));
        view.undo();
        QCOMPARE(view.string(), QStringLiteral("•\tmilk"));
        // Undo of the marker removal restores attributes as well; page builds the styled text that
        // loading "•\tmilk" produces.
        QCOMPARE(view.attributedText(), page("•\tmilk"));
    }

    void undoLeavesTheCaretWhereTheCommandFoundIt_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("after");
        // After undoing a command on a selection, the caret sits at the end of the former
        // selection rather than reselecting it. For the other commands it returns to where it was.
        QTest::newRow("bold") << "one\ntwo\nth[ree]" << "bold" << "one\ntwo\nthree|";
        QTest::newRow("colour") << "one\n[two]\nthree" << "colour" << "one\ntwo|\nthree";
        QTest::newRow("heading") << "one\ntw|o" << "heading" << "one\ntw|o";
        QTest::newRow("bullet list") << "one\ntw|o" << "bullets" << "one\ntw|o";
        QTest::newRow("list on an empty line") << "one\n|" << "bullets" << "one\n|";
        QTest::newRow("checkbox") << "one\n☐\tta|sk" << "check" << "one\n☐\tta|sk";
        QTest::newRow("return in a list") << "one\n•\tmilk|" << "return" << "one\n•\tmilk|";
        QTest::newRow("return on an empty item") << "one\n•\tmilk\n•\t|" << "return" << "one\n•\tmilk\n•\t|";
        QTest::newRow("backspace at a marker") << "one\n•\t|milk" << "backspace" << "one\n•\t|milk";
        QTest::newRow("paste") << "one\nt|wo" << "paste" << "one\nt|wo";
    }

    void undoLeavesTheCaretWhereTheCommandFoundIt()
    {
        QFETCH(QString, before);
        QFETCH(QString, command);
        QFETCH(QString, after);
        RichNSTextView view;
        load(view, before);
        const QString loaded = view.string();
        if (command == u"bold")
            view.toggleBold();
        else if (command == u"colour")
            view.applyTextColor(Qt::red);
        else if (command == u"heading")
            view.toggleHeading(1);
        else if (command == u"bullets")
            view.toggleList(ListKind::bullet);
        else if (command == u"check")
            view.toggleCheckbox(4);
        else if (command == u"return")
            QTest::keyClick(&view, Qt::Key_Return);
        else if (command == u"backspace")
            QTest::keyClick(&view, Qt::Key_Backspace);
        else if (command == u"paste")
            view.insertPastedText(QStringLiteral("pasted"));
        // Checks that the command changed characters or attributes, so the following undo has
        // something to undo.
        QVERIFY(view.attributedText() != page(loaded) || view.string() != loaded);
        view.undo();
        QCOMPARE(view.string(), loaded);
        QCOMPARE(marked(view), after);
    }

    void textTypedSignalOnlyForTyping()
    {
        RichNSTextView view;
        QSignalSpy typed(&view, &RichNSTextView::textTyped);
        QSignalSpy changed(&view, &RichNSTextView::textDidChange);
        // loadText emits neither signal.
        view.loadText(page("loaded"));
        QCOMPARE(changed.count(), 0); // loading is no change of the page
        QTest::keyClicks(&view, "ab");
        // Each typed character emits both signals once.
        QCOMPARE(typed.count(), 2);
        QCOMPARE(changed.count(), 2);
        // Undo changes the text, so it emits textDidChange but not textTyped.
        view.undo();
        QCOMPARE(typed.count(), 2);
        QCOMPARE(changed.count(), 3);
    }

    void checkboxClicks()
    {
        RichNSTextView view;
        view.resize(500, 300);
        // The view must be shown and exposed so clicks land on laid-out glyphs.
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        load(view, "☐\tcall mom\nnext");
        const QRectF box = firstGlyphRect(view, 0);

        // Clicking the box turns it to a checked box and strikes through the item text, indices 2
        // to 9 ("call mom"), but not the marker at 0 or the break at 10.
        click(view, box.center());
        QCOMPARE(view.string(), QStringLiteral("☑\tcall mom\nnext"));
        AttributedText text = view.attributedText();
        QCOMPARE(text.attributesAt(2).strikethroughStyle, std::optional<int>(1));
        QCOMPARE(text.attributesAt(9).strikethroughStyle, std::optional<int>(1));
        QCOMPARE(text.attributesAt(10).strikethroughStyle, std::optional<int>()); // the line break
        QCOMPARE(text.attributesAt(0).strikethroughStyle, std::optional<int>());

        click(view, QPointF(box.left() - 4, box.center().y())); // within 5 points
        QCOMPARE(view.string(), QStringLiteral("☐\tcall mom\nnext"));
        // Unchecking removes the strikethrough again.
        QVERIFY(!view.attributedText().attributesAt(3).strikethroughStyle);

        click(view, QPointF(box.right() + 40, box.center().y())); // further away: the caret moves
        QCOMPARE(view.string(), QStringLiteral("☐\tcall mom\nnext"));

        // A box alone in its paragraph is not a checkbox item.
        load(view, "☐");
        click(view, firstGlyphRect(view, 0).center());
        QCOMPARE(view.string(), QStringLiteral("☐"));
    }

    void hoverIconAndItsClick()
    {
        RichNSTextView view;
        view.resize(500, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        std::optional<QRect> clicked;
        view.onMoreIconClicked = [&clicked](QRect rect) { clicked = rect; };
        load(view, "first\nsecond line\n");

        const QRectF second = firstGlyphRect(view, 6);
        // Hovering anywhere on the second line, even right of its text, makes that line hovered.
        // Its range is {6, 12}: it starts after "first\n" and holds "second line" plus its break.
        sendMouse(view, QEvent::MouseMove, QPointF(second.right() + 20, second.center().y()));
        QCOMPARE(view.hoveredLineRange(), std::optional<TextRange>(TextRange { 6, 12 }));
        const std::optional<QRectF> icon = view.moreIconRect();
        QVERIFY(icon);
        QCOMPARE(icon->size(), QSizeF(24, 24));
        QCOMPARE(icon->left(), 4.0);
        const QRectF line = *view.hoveredLineRect();
        QCOMPARE(icon->center().y(), line.center().y());
        QVERIFY(!view.isIconHovered());

        // Over the icon the pointer becomes a pointing hand. A click selects the hovered line with
        // its break and passes onMoreIconClicked a rect whose top is the line's top in window
        // coordinates.
        sendMouse(view, QEvent::MouseMove, icon->center());
        QVERIFY(view.isIconHovered());
        QCOMPARE(view.viewport()->cursor().shape(), Qt::PointingHandCursor);
        click(view, icon->center());
        QCOMPARE(marked(view), QStringLiteral("first\n[second line\n]"));
        QVERIFY(clicked);
        QCOMPARE(clicked->top(), view.viewport()->mapTo(view.window(), view.textToViewport(line.topLeft()).toPoint()).y());

        sendMouse(view, QEvent::MouseMove, QPointF(200, line.center().y()));
        QVERIFY(!view.isIconHovered());
        QCOMPARE(view.viewport()->cursor().shape(), Qt::IBeamCursor);

        // Below the text that ends with a break: the empty last line.
        sendMouse(view, QEvent::MouseMove, QPointF(200, 250));
        QCOMPARE(view.hoveredLineRange(), std::optional<TextRange>(TextRange { 18, 0 }));
        QVERIFY(view.moreIconRect()->top() > icon->top());

        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(view.viewport(), &leave);
        QVERIFY(!view.hoveredLineRange());
        QVERIFY(!view.moreIconRect());
    }

    void emptyPageShowsTheIconOnItsFirstLine()
    {
        RichNSTextView view;
        view.resize(400, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // On an empty page the first line is still hovered and gets an icon.
        sendMouse(view, QEvent::MouseMove, QPointF(100, 10));
        const std::optional<QRectF> body = view.moreIconRect();
        QVERIFY(body);
        // The empty line's height follows the typing font, so a level-1 heading makes it more than
        // 8 points taller.
        view.toggleHeading(1); // the empty line's height follows the typing font
        sendMouse(view, QEvent::MouseMove, QPointF(101, 10));
        QVERIFY(view.hoveredLineRect()->height() > body->height() + 8);
    }

    void narrowViewKeepsContainerWidth()
    {
        RichNSTextView view;
        view.resize(110, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // A view narrower than its minimum wraps at 100 plus the gutter width rather than at its
        // viewport width; once wide enough, it wraps at the viewport width.
        QCOMPARE(view.lineWrapColumnOrWidth(), 100 + EditorConstants::editorGutterWidth);
        view.resize(600, 200);
        QCOMPARE(view.lineWrapColumnOrWidth(), view.viewport()->width());
    }

    void clearedPageKeepsTheTypingFormat_data()
    {
        QTest::addColumn<bool>("selectAllFirst");
        QTest::newRow("selected and deleted") << true;
        QTest::newRow("deleted character by character") << false;
    }
    void clearedPageKeepsTheTypingFormat()
    {
        QFETCH(bool, selectAllFirst);
        RichNSTextView view;
        load(view, "abc|");
        // Clearing all the text, with one Backspace on a selection or one per character, still
        // leaves body font and colour for the next typed character.
        if (selectAllFirst) {
            view.selectAll();
            QTest::keyClick(&view, Qt::Key_Backspace);
        } else {
            for (int i = 0; i < 3; ++i)
                QTest::keyClick(&view, Qt::Key_Backspace);
        }
        QCOMPARE(view.string(), QString());
        QTest::keyClicks(&view, "x");
        const TextAttributes typed = view.attributesAt(0);
        QCOMPARE(typed.font, EditorConstants::bodyFont());
        QCOMPARE(typed.foregroundColor, EditorConstants::bodyColor());
        // An empty page loaded later types in the body style too.
        view.loadText({});
        QTest::keyClicks(&view, "y");
        QCOMPARE(view.attributedText(), page("y"));
    }

    void randomEditsKeepPageAndDocumentInStep()
    {
        // Whatever mix of typing, list keys, commands and undo: the page read from the document
        // has the document's characters, and storing and loading it again changes nothing.
        RichNSTextView view;
        // A fixed seed makes each run repeat the same 400 steps, so a failure reproduces. Draws 12
        // and 13 fall to the default case and set a selection.
        QRandomGenerator random(20261214);
        load(view, "Title\n•\tone\n2.\ttwo\n☐\tthree\nplain");
        for (int step = 0; step < 400; ++step) {
            // The length is read before the step, so positions drawn below stay in range for the
            // text the step sees.
            const qsizetype total = view.textLength();
            switch (random.bounded(14)) {
            case 0: QTest::keyClicks(&view, QStringLiteral("ab ")); break;
            case 1: QTest::keyClick(&view, Qt::Key_Return); break;
            case 2: QTest::keyClick(&view, Qt::Key_Backspace); break;
            case 3: view.toggleList(ListKind(random.bounded(3))); break;
            case 4: view.toggleCheckbox(random.bounded(int(total) + 1)); break;
            case 5: view.toggleBold(); break;
            case 6: view.toggleHeading(random.bounded(4)); break;
            case 7: view.toggleAttribute(RichNSTextView::AttributeKey::strikethrough, 1, 0); break;
            case 8: view.undo(); break;
            case 9: view.redo(); break;
            case 10: QTest::keyClicks(&view, QStringLiteral("- ")); break;
            case 11: view.applyTextColor(QColor::fromRgb(random.generate())); break;
            default: {
                const qsizetype at = random.bounded(int(total) + 1);
                // A random start and a length of at most half of what remains after it.
                view.setSelectedRange(at, random.bounded(int(total - at) + 1) / 2);
            }
            }
            // After every step, four rules are checked: the view's text equals the text read from
            // its page document; the lengths agree; writing the text into a fresh PageDocument and
            // reading it back gives it unchanged; and the plain string matches.
            const AttributedText text = view.attributedText();
            QCOMPARE(text, DocumentMapping::text(view.pageDocument()));
            QCOMPARE(text.length(), view.textLength());
            PageDocument copy;
            DocumentMapping::setText(&copy, text);
            QCOMPARE(DocumentMapping::text(&copy), text);
            QCOMPARE(view.string(), text.text());
        }
    }

    void textTypedNextToAPictureIsText()
    {
        const TextAttributes picture = pictureAttributes(10, Qt::red);
        AttributedText text(QStringLiteral("a"), EditorConstants::markerAttributes());
        text.append(QString(QChar::ObjectReplacementCharacter), picture);

        RichNSTextView view;
        view.loadText(text);
        // Position 2 is just after the picture.
        view.setSelectedRange(2);
        QTest::keyClicks(&view, "xy");
        QTest::keyClick(&view, Qt::Key_Return);
        // Text committed by an input method is checked too, not only key clicks.
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("z"));
        QApplication::sendEvent(&view, &commit);
        const AttributedText result = view.attributedText();
        QCOMPARE(result.text(), QStringLiteral("a\uFFFCxy\nz"));
        for (qsizetype i = 0; i < result.length(); ++i)
            QCOMPARE(result.attributesAt(i).attachment.has_value(), i == 1);
        QCOMPARE(result.attributesAt(1).attachment, picture.attachment);
        QTextCursor cursor(view.document());
        // charFormat reads the character before position 3, the typed "x", which must not be an
        // image in the underlying document either.
        cursor.setPosition(3);
        QVERIFY(!cursor.charFormat().isImageFormat());
    }

    // Every stored picture is drawn, scaled down to its paragraph's column when wider; the text
    // column itself never moves sideways.
    void picturesAreDrawnInsideTheColumn_data()
    {
        QTest::addColumn<QString>("before"); // "#" is the picture
        QTest::addColumn<QSize>("pixels");
        QTest::addColumn<QSizeF>("shownAtMost");
        QTest::newRow("very tall") << "a\n#\nb" << QSize(400, 20000) << QSizeF(400, 20000);
        // With the view 484 wide, a 500-pixel picture shows at most 452 wide in a plain paragraph
        // and 20 less in a list item. The very tall one keeps its size.
        QTest::newRow("wider than the column") << "#\nb" << QSize(500, 100) << QSizeF(500 - 32 - 16, 100);
        QTest::newRow("wide, in a list item") << "•\t#\nb" << QSize(500, 100) << QSizeF(500 - 32 - 16 - 20, 100);
    }
    void picturesAreDrawnInsideTheColumn()
    {
        QFETCH(QString, before);
        QFETCH(QSize, pixels);
        QFETCH(QSizeF, shownAtMost);
        // A one-entry red colour table filled with index 0 makes every pixel red; the image is
        // stored as PNG bytes in the attachment.
        QImage image(pixels, QImage::Format_Indexed8);
        image.setColorTable({ qRgb(255, 0, 0) });
        image.fill(0);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(image.save(&buffer, "PNG"));
        TextAttributes pictureAttributes = EditorConstants::markerAttributes();
        pictureAttributes.attachment = TextAttachment { png, pixels, QSizeF(pixels) };
        const qsizetype at = before.indexOf(u'#');
        AttributedText text = page(before.left(at));
        text.append(QString(QChar::ObjectReplacementCharacter), pictureAttributes);
        text.append(page(before.mid(at + 1)));
        // Gives the "•\t" paragraph its list style, and with it the left margin the width check
        // subtracts.
        EditorBridge::applyListParagraphStyles(text);

        RichNSTextView view;
        view.resize(500 - 16, 400); // the page column at the default window, its scroll bar beside
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.loadText(text);
        view.setSelectedRange(at + 1);
        view.ensureCursorVisible();
        // Showing the caret after the picture must not scroll sideways: the horizontal range stays
        // empty.
        QCOMPARE(view.horizontalScrollBar()->value(), 0);
        QCOMPARE(view.horizontalScrollBar()->maximum(), 0);

        // The picture's shown width is the distance the cursor moves across its replacement
        // character.
        const QTextBlock block = view.document()->findBlock(int(at));
        const QTextLine line = block.layout()->lineForTextPosition(int(at - block.position()));
        const double left = line.cursorToX(int(at - block.position()));
        const double right = line.cursorToX(int(at - block.position() + 1));
        const QRectF blockRect = view.document()->documentLayout()->blockBoundingRect(block);
        // It must fit within the viewport less the gutter and the block's left margin. It must not
        // exceed the expected maximum, nor fall more than 40 below the smaller of its pixel width
        // and that maximum.
        QVERIFY2(right - left <= view.viewport()->width() - EditorConstants::editorGutterWidth - block.blockFormat().leftMargin(),
                 qPrintable(QString::number(right - left)));
        QVERIFY(right - left <= shownAtMost.width());
        QVERIFY(right - left >= std::min<double>(pixels.width(), shownAtMost.width()) - 40);
        // Drawn: the picture's last rows show in red.
        const QPointF textPoint(blockRect.left() + (left + right) / 2, blockRect.top() + line.y() + line.ascent() - 10);
        view.verticalScrollBar()->setValue(int(textPoint.y()) - 200);
        const QPointF inside = view.textToViewport(textPoint);
        // The grabbed image is in device pixels, so the point is scaled by the device pixel ratio.
        const QColor shown = view.viewport()->grab().toImage().pixelColor(inside.toPoint() * view.devicePixelRatioF());
        QCOMPARE(shown, QColor(Qt::red));
    }

    // The scroller sits on the page's dark background: its trough is the page colour and its
    // handle a faint light bar, with no arrows.
    void scrollBarSitsOnThePage()
    {
        RichNSTextView view;
        view.resize(400, 200);
        // Sixty lines overflow a 200-high view, so the vertical bar appears; QTRY waits for it.
        load(view, QString(QStringLiteral("line\n")).repeated(60));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QScrollBar* bar = view.verticalScrollBar();
        QTRY_VERIFY(bar->isVisible());
        bar->setValue(0);
        const QImage image = bar->grab().toImage();
        const qreal ratio = image.devicePixelRatio();
        // With the bar at 0 its handle is at the top, so a point 3 above the bottom shows the
        // trough and a point 12 down shows the handle.
        const QColor trough = image.pixelColor(QPoint(bar->width() / 2, bar->height() - 3) * ratio);
        const QColor handle = image.pixelColor(QPoint(bar->width() / 2, 12) * ratio);
        QCOMPARE(trough, EditorConstants::editorBackground());
        QVERIFY2(handle.lightness() > trough.lightness() && handle.lightness() < 128, qPrintable(handle.name()));
        QVERIFY(bar->width() <= 10);
    }

    void pastedMarkupComesInAsPlainText()
    {
        RichNSTextView view;
        load(view, "a|b");
        // The clipboard takes ownership of the mime data.
        auto* data = new QMimeData;
        data->setHtml(QStringLiteral("<b style=\"color:red\">X</b><img src=\"/etc/hostname\">"));
        data->setText(QStringLiteral("X\nY"));
        QApplication::clipboard()->setMimeData(data);
        // Both HTML and plain text are offered; the plain text goes in, in the body font, and the
        // bold, colour and image markup is dropped.
        view.paste();
        QCOMPARE(marked(view), QStringLiteral("aX\nY|b"));
        QCOMPARE(view.attributedText().attributesAt(1).font, EditorConstants::bodyFont());
        // One undo removes the whole paste.
        view.undo();
        QCOMPARE(view.string(), QStringLiteral("ab"));
    }

    // A paste of megabytes takes seconds: the pointer shows the window is busy while it goes in,
    // and only then.
    void largePasteShowsTheBusyPointer_data()
    {
        QTest::addColumn<qsizetype>("length");
        QTest::addColumn<bool>("busy");
        QTest::newRow("a line") << qsizetype(40) << false;
        // kBusyPasteLength is the length that counts as a large paste.
        QTest::newRow("megabytes") << RichNSTextView::kBusyPasteLength << true;
    }

    void largePasteShowsTheBusyPointer()
    {
        QFETCH(qsizetype, length);
        QFETCH(bool, busy);
        RichNSTextView view;
        load(view, "a|b");
        std::optional<Qt::CursorShape> pointerWhileInserting;
        // Records the override cursor at the first document change, while the text goes in, or an
        // arrow if none is set.
        connect(view.document(), &QTextDocument::contentsChange, &view, [&] {
            if (!pointerWhileInserting)
                pointerWhileInserting = QGuiApplication::overrideCursor() ? QGuiApplication::overrideCursor()->shape()
                                                                          : Qt::ArrowCursor;
        });
        view.insertPastedText(QString(length, u'x'));
        QCOMPARE(pointerWhileInserting, std::optional<Qt::CursorShape>(busy ? Qt::WaitCursor : Qt::ArrowCursor));
        // The busy pointer is removed once the insert is done.
        QVERIFY(!QGuiApplication::overrideCursor());
        // The pasted run plus the loaded "a" and "b".
        QCOMPARE(view.string().size(), length + 2);
    }
};

QTEST_MAIN(TestRichTextView)
#include "test_rich_text_view.moc"
