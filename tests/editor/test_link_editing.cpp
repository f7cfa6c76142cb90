/*
 * Tests how the rich text view creates, changes, removes and follows links. The data-driven slots
 * check `normalizedURL` and `looksLikeAddress` against fixed rows. The other slots build a
 * `RichNSTextView` and load text, either through `EditorTestText` markup or the `withLink` helper.
 * They then act through the `LinkEditing` functions, a simulated paste or simulated keys and
 * clicks. Finally they compare the view's string and the attributes at single character positions.
 * In the markup, square brackets mark a selection and a bar marks the caret; the markers are not
 * part of the loaded string.
 */
#include "EditorTestText.h"

#include "editor/ImageInsertion.h"
#include "editor/LinkEditing.h"
#include "editor/RichNSTextView.h"

#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

using namespace LinkEditing;

namespace {

// Returns before + link + after, so the link run starts at `before.size()`. Only the link run
// carries the link, `linkColor()` and underline style 1, which are the same values the tests
// expect on links the editor makes itself.
AttributedText withLink(const QString& before, const QString& link, const QString& address, const QString& after)
{
    AttributedText text(before, EditorConstants::markerAttributes());
    TextAttributes linked = EditorConstants::markerAttributes();
    linked.link = TextLink::fromUrl(QUrl(address));
    linked.foregroundColor = linkColor();
    linked.underlineStyle = 1;
    text.append(link, linked);
    text.append(after, EditorConstants::markerAttributes());
    return text;
}

// Puts the text into MIME data as plain text only and sends it down the same
// `ImageInsertion::paste` path a real paste takes.
void paste(RichNSTextView& view, const QString& text)
{
    QMimeData data;
    data.setText(text);
    ImageInsertion::paste(view, data);
}

} // namespace

// Qt Test fixture: each private slot is one test, and a slot ending in `_data` supplies the rows
// for the slot of the same name.
class LinkEditingTest : public QObject {
    Q_OBJECT

private slots:
    // The rows show that surrounding whitespace is trimmed, that a www prefix in any case gets
    // https and a lower-cased host, that a bare host keeps no scheme, and that inner spaces reject
    // the input.
    void normalized_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("url"); // empty: none
        QTest::newRow("trimmed") << "  https://ex.com \n" << "https://ex.com";
        QTest::newRow("www gets https") << "www.ex.com" << "https://www.ex.com";
        QTest::newRow("WWW in capitals") << "WWW.Ex.com/a" << "https://www.ex.com/a";
        QTest::newRow("bare host stays without scheme") << "ex.com" << "ex.com";
        QTest::newRow("mail") << "mailto:a@ex.com" << "mailto:a@ex.com";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("only spaces") << "   " << "";
        QTest::newRow("space inside") << "https://ex.com/a b" << "";
    }
    void normalized()
    {
        QFETCH(QString, typed);
        QFETCH(QString, url);
        const std::optional<QUrl> result = normalizedURL(typed);
        // A missing result must pair with an empty expected string; the text is compared only when
        // a URL came back.
        QCOMPARE(result.has_value(), !url.isEmpty());
        if (result)
            QCOMPARE(result->toString(), url);
    }

    // Only a single token with an http or https scheme and a host, or one starting with www,
    // counts as an address; more than one word or line, a bare host, ftp and a scheme with no host
    // do not.
    void addressTest_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("address");
        QTest::newRow("https") << "https://ex.com/x?y=1" << true;
        QTest::newRow("HTTP in capitals") << "HTTP://EX.COM" << true;
        QTest::newRow("www") << "www.ex.com" << true;
        QTest::newRow("two words") << "https://ex.com and more" << false;
        QTest::newRow("two lines") << "https://ex.com\nhttps://ex.org" << false;
        QTest::newRow("bare host") << "ex.com" << false;
        QTest::newRow("ftp") << "ftp://ex.com" << false;
        QTest::newRow("scheme only") << "https://" << false;
    }
    void addressTest()
    {
        QFETCH(QString, text);
        QFETCH(bool, address);
        QCOMPARE(looksLikeAddress(text), address);
    }

    // A pasted address with spaces around it links the selected word; the word stays.
    void pasteAddressOverSelection()
    {
        RichNSTextView view;
        EditorTestText::load(view, QStringLiteral("see [this] page"));
        paste(view, QStringLiteral("  https://ex.com "));
        QCOMPARE(view.string(), QStringLiteral("see this page"));
        // Positions 4 to 7 hold "this" after "see "; positions 3 and 8 are the neighbouring
        // spaces, which must stay unlinked.
        for (qsizetype i = 4; i < 8; ++i) {
            const TextAttributes attributes = view.attributesAt(i);
            QCOMPARE(attributes.link->address, QStringLiteral("https://ex.com"));
            QCOMPARE(attributes.foregroundColor, linkColor());
            QCOMPARE(attributes.underlineStyle, 1);
        }
        QVERIFY(!view.attributesAt(3).link);
        QVERIFY(!view.attributesAt(8).link);
    }

    // The selection stays, but what it holds changed: its observers (the toolbar, the link
    // popover) hear of it, after linking as after unlinking.
    void linkingTellsTheSelectionsObservers()
    {
        RichNSTextView view;
        EditorTestText::load(view, QStringLiteral("see [this] page"));
        QSignalSpy observed(&view, &RichNSTextView::selectionDidChange);
        paste(view, QStringLiteral("https://ex.com"));
        // Exactly one emission per operation, counted cumulatively: pasting gives 1, then removing
        // gives 2, then applying gives 3.
        QCOMPARE(observed.size(), 1);
        removeLink(view);
        QCOMPARE(observed.size(), 2);
        applyLink(view, QStringLiteral("https://ex.com"));
        QCOMPARE(observed.size(), 3);
    }

    // Without a selection the address goes in as typed, linked to its https form, and what is typed
    // next is plain text.
    void pasteAddressAtCaret()
    {
        RichNSTextView view;
        view.show();
        EditorTestText::load(view, QStringLiteral("go |"));
        paste(view, QStringLiteral("www.ex.com"));
        QCOMPARE(EditorTestText::marked(view), QStringLiteral("go www.ex.com|"));
        QCOMPARE(view.attributesAt(3).link->address, QStringLiteral("https://www.ex.com"));
        QCOMPARE(view.attributesAt(12).link->address, QStringLiteral("https://www.ex.com"));
        QTest::keyClicks(&view, QStringLiteral(" ok"));
        QCOMPARE(view.string(), QStringLiteral("go www.ex.com ok"));
        // " ok" lands at 13 to 15; a missing underline counts as 0 through `value_or`.
        QVERIFY(!view.attributesAt(13).link);
        QVERIFY(!view.attributesAt(15).link);
        QCOMPARE(view.attributesAt(15).foregroundColor, EditorConstants::bodyColor());
        QVERIFY(!view.attributesAt(15).underlineStyle.value_or(0));
    }

    // Text typed at either edge of a link, or on the line after it, is plain body text; only text
    // typed between two of the link's characters joins the link.
    void typingNextToLink_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("caret");
        QTest::addColumn<bool>("returnFirst");
        QTest::addColumn<bool>("linked");
        // before + "linked" + after
        QTest::newRow("end of the text") << "see " << "" << 10 << false << false;
        QTest::newRow("end of the link, text follows") << "see " << " now" << 10 << false << false;
        QTest::newRow("end of the link, then Return") << "see " << "" << 10 << true << false;
        QTest::newRow("end of the link, Return before text") << "see " << " now" << 10 << true << false;
        QTest::newRow("start of the paragraph, before the link") << "" << " now" << 0 << false << false;
        QTest::newRow("start of a later paragraph") << "one\n" << "" << 4 << false << false;
        QTest::newRow("inside the link") << "see " << " now" << 7 << false << true;
    }
    // Puts the caret at the row's position and optionally presses Return, which moves where "ab"
    // lands by one. It then checks both typed characters: they take the link attributes only in
    // the inside-the-link row, and they keep the body font in every row.
    void typingNextToLink()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(int, caret);
        QFETCH(bool, returnFirst);
        QFETCH(bool, linked);
        RichNSTextView view;
        view.show();
        view.loadText(withLink(before, QStringLiteral("linked"), QStringLiteral("https://ex.org"), after));
        view.setSelectedRange(caret);
        int typedAt = caret;
        if (returnFirst) {
            QTest::keyClick(&view, Qt::Key_Return);
            ++typedAt;
        }
        QTest::keyClicks(&view, QStringLiteral("ab"));
        QCOMPARE(view.string().mid(typedAt, 2), QStringLiteral("ab"));
        for (int i = typedAt; i < typedAt + 2; ++i) {
            const TextAttributes attributes = view.attributesAt(i);
            QCOMPARE(attributes.link.has_value(), linked);
            QCOMPARE(attributes.foregroundColor, linked ? linkColor() : EditorConstants::bodyColor());
            QCOMPARE(attributes.underlineStyle.value_or(0), linked ? 1 : 0);
            QCOMPARE(attributes.font, EditorConstants::bodyFont());
        }
        // The link itself is untouched.
        const qsizetype linkStart = before.size() + (caret <= before.size() ? 2 + (returnFirst ? 1 : 0) : 0);
        QCOMPARE(view.attributesAt(linkStart).link->address, QStringLiteral("https://ex.org"));
    }

    // In "see ex site now" the link covers positions 4 to 10. The rows show that a caret on its
    // first character finds it, while a caret at 11, just past its last character, finds nothing.
    void linkRangeAtCursor_data()
    {
        QTest::addColumn<int>("caret");
        QTest::addColumn<int>("location"); // -1: none
        QTest::addColumn<int>("length");
        // "see " + "ex site" + " now"
        QTest::newRow("on the first link character") << 4 << 4 << 7;
        QTest::newRow("inside") << 7 << 4 << 7;
        QTest::newRow("just after the link") << 11 << -1 << 0;
        QTest::newRow("before the link") << 2 << -1 << 0;
        QTest::newRow("end of the text") << 15 << -1 << 0;
    }
    void linkRangeAtCursor()
    {
        QFETCH(int, caret);
        QFETCH(int, location);
        QFETCH(int, length);
        RichNSTextView view;
        view.loadText(withLink(QStringLiteral("see "), QStringLiteral("ex site"), QStringLiteral("https://ex.com"),
                               QStringLiteral(" now")));
        // A bold word inside the link does not split it.
        view.setSelectedRange(7, 2);
        // Bolds positions 7 and 8 ("si"), so the link's characters no longer share one attribute
        // run; the whole 7-character range must still come back.
        view.toggleBold();
        view.setSelectedRange(caret);
        const std::optional<TextRange> range = LinkEditing::linkRangeAtCursor(view);
        QCOMPARE(range.has_value(), location >= 0);
        if (range)
            QCOMPARE(*range, (TextRange{location, length}));
    }

    // With only a caret inside a link, editing or removing the link acts on the whole link.
    void caretInsideLinkActsOnRun()
    {
        RichNSTextView view;
        view.loadText(withLink(QStringLiteral("see "), QStringLiteral("ex site"), QStringLiteral("https://ex.com"),
                               QStringLiteral(" now")));
        // Position 6 is the space inside "ex site"; the given address is normalized to its https
        // form and spread over positions 4 to 10 only.
        view.setSelectedRange(6);
        applyLink(view, QStringLiteral("www.other.org"));
        QCOMPARE(view.attributesAt(4).link->address, QStringLiteral("https://www.other.org"));
        QCOMPARE(view.attributesAt(10).link->address, QStringLiteral("https://www.other.org"));
        QVERIFY(!view.attributesAt(11).link);

        view.setSelectedRange(6);
        removeLink(view);
        // Every character is checked, so no part of the old link may survive.
        for (qsizetype i = 0; i < view.textLength(); ++i)
            QVERIFY(!view.attributesAt(i).link);
        QCOMPARE(view.attributesAt(4).foregroundColor, EditorConstants::bodyColor());
        QVERIFY(!view.attributesAt(4).underlineStyle);

        // A caret outside any link changes nothing.
        const AttributedText before = view.attributedText();
        view.setSelectedRange(1);
        applyLink(view, QStringLiteral("https://ex.com"));
        removeLink(view);
        QCOMPARE(view.attributedText(), before);
    }

    // Red text loses its colour with the link: the body colour, not the old red.
    void removeLinkFromRedText()
    {
        RichNSTextView view;
        EditorTestText::load(view, QStringLiteral("[red]"));
        // The red colour is applied first and the link is laid over it; after removal the expected
        // colour is the body colour, not red.
        view.applyTextColor(Qt::red);
        applyLink(view, QStringLiteral("https://ex.com"));
        removeLink(view);
        QCOMPARE(view.attributesAt(0).foregroundColor, EditorConstants::bodyColor());
        QVERIFY(!view.attributesAt(0).link);
    }

    void invalidAddressChangesNothing()
    {
        RichNSTextView view;
        EditorTestText::load(view, QStringLiteral("[word]"));
        const AttributedText before = view.attributedText();
        // Both inputs fail normalization (whitespace only, and an inner space), so neither
        // `applyLink` nor `insertLink` may touch the text.
        applyLink(view, QStringLiteral("   "));
        insertLink(view, QStringLiteral("https://a b"));
        QCOMPARE(view.attributedText(), before);
    }

    // The rows show that only http, https and mailto open on a Control click; file, javascript, a
    // schemeless address and a click without Control open nothing.
    void ctrlClick_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<bool>("opens");
        QTest::newRow("https") << "https://ex.com/a" << Qt::KeyboardModifiers(Qt::ControlModifier) << true;
        QTest::newRow("http") << "http://ex.com" << Qt::KeyboardModifiers(Qt::ControlModifier) << true;
        QTest::newRow("mailto") << "mailto:a@ex.com" << Qt::KeyboardModifiers(Qt::ControlModifier) << true;
        QTest::newRow("file") << "file:///etc/passwd" << Qt::KeyboardModifiers(Qt::ControlModifier) << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << Qt::KeyboardModifiers(Qt::ControlModifier) << false;
        QTest::newRow("no scheme") << "ex.com" << Qt::KeyboardModifiers(Qt::ControlModifier) << false;
        QTest::newRow("plain click") << "https://ex.com/a" << Qt::KeyboardModifiers(Qt::NoModifier) << false;
    }
    void ctrlClick()
    {
        QFETCH(QString, address);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(bool, opens);
        RichNSTextView view;
        // The opener is parented to the view, so it is destroyed with it; the lambda below
        // collects each URL instead of opening it.
        auto* opener = new LinkClickOpener(&view);
        QList<QUrl> opened;
        opener->setOpener([&opened](const QUrl& url) { opened << url; });
        view.resize(500, 300);
        view.show();
        // Waits until the window is exposed, so that `cursorRect` gives real pixel positions for
        // the mouse clicks.
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        AttributedText text(QStringLiteral("go "), EditorConstants::markerAttributes());
        TextAttributes linked = EditorConstants::markerAttributes();
        // `fromText` stores the address as written, so even the schemeless row still gives a link
        // run.
        linked.link = TextLink::fromText(address);
        text.append(QStringLiteral("there now"), linked);
        view.loadText(text);

        QTextCursor cursor(view.document());
        // "go " ends at 2, so position 5 lies inside the linked "there". The point is moved 2
        // pixels right of the caret rectangle's centre, into the glyph after that position.
        cursor.setPosition(5);
        const QPoint point = view.cursorRect(cursor).center() + QPoint(2, 0);
        QTest::mouseClick(view.viewport(), Qt::LeftButton, modifiers, point);
        QCOMPARE(opened.size(), opens ? 1 : 0);
        if (opens)
            QCOMPARE(opened.first(), QUrl(address));
        // A click on plain text opens nothing either.
        cursor.setPosition(1);
        // Position 1 is inside the plain "go"; even with Control held, the count of opened URLs
        // must not grow.
        QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ControlModifier, view.cursorRect(cursor).center());
        QCOMPARE(opened.size(), opens ? 1 : 0);
    }
};

// `QTEST_MAIN` supplies `main`; the moc include is needed because the `Q_OBJECT` class is declared
// in this source file.
QTEST_MAIN(LinkEditingTest)
#include "test_link_editing.moc"
