/*
 * Unit and widget tests for the spell and grammar checking stack. They cover the pure text helpers
 * (which words and sentences are checked, how suggestions are ranked, which grammar slips count),
 * the dictionary and personal word list, and the asynchronous service driving underlines and
 * context menus in RichNSTextView and the page panel. Widget tests build a SpellingService through
 * CheckingFixture, open a shown view on plain text, and poll `found` until a check arrives, since
 * results come back through the service's `checked` signal. Tests needing the system hunspell or
 * link-grammar dictionaries skip themselves when those are absent.
 */
#include "EditorTestText.h"
#include "LeakReport.h"
#include "PanelTestSupport.h"

#include "editor/PageEditorPanel.h"
#include "editor/RichNSTextView.h"
#include "editor/spelling/GrammarChecker.h"
#include "editor/spelling/GrammarRules.h"
#include "editor/spelling/PersonalWordList.h"
#include "editor/spelling/SpellCheckingController.h"
#include "editor/spelling/SpellingDictionary.h"
#include "editor/spelling/SpellingService.h"
#include "editor/spelling/TextChecking.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace EditorTestText;

namespace {

// Fixed system location; every test that needs the real en_US dictionary skips when it is missing
// rather than failing.
const QString hunspellDirectory = QStringLiteral("/usr/share/hunspell");

// Only the .dic half is looked for; the matching .aff file is taken to come with it.
bool hasEnglishDictionary() { return QFile::exists(hunspellDirectory + QStringLiteral("/en_US.dic")); }

// Turns location/length ranges back into their substrings, so expectations can be written as plain
// words; positions are UTF-16 offsets into `text`.
QStringList wordsOf(QStringView text, const QList<TextRange>& ranges)
{
    QStringList words;
    for (const TextRange& range : ranges)
        words.append(text.mid(range.location, range.length).toString());
    return words;
}

// Grammar stays off unless a language is passed, so spelling-only tests never load a grammar
// dictionary.
SpellingService::Configuration englishConfiguration(const QString& wordListPath, const QString& grammarLanguage = {})
{
    SpellingService::Configuration configuration;
    configuration.spellingLanguage = QStringLiteral("en_US");
    configuration.dictionaryDirectories = { hunspellDirectory };
    configuration.grammarLanguage = grammarLanguage;
    configuration.personalWordListPath = wordListPath;
    return configuration;
}

// A service with the fixed en_US dictionary and a word list of its own in a temporary folder.
struct CheckingFixture {
    // Declared before `service`, so the folder exists before the constructor below asks for
    // wordListPath(), and the service is destroyed before the folder is removed.
    QTemporaryDir folder;
    std::unique_ptr<SpellingService> service;

    // Each fixture gets a fresh service and word list, so words learned in one test never leak
    // into another.
    explicit CheckingFixture(const QString& grammarLanguage = {})
        : service(std::make_unique<SpellingService>(englishConfiguration(wordListPath(), grammarLanguage)))
    {
    }
    // The folders under the temporary root are not created here; the word list has to make them
    // when it first writes.
    QString wordListPath() const { return folder.filePath(QStringLiteral("config/Tavix/learned-words.txt")); }

    // The view is shown at a fixed size because checking follows what is on screen and the
    // underline helpers grab the viewport's pixels.
    std::unique_ptr<RichNSTextView> view(const QString& text, bool grammar = false)
    {
        auto view = std::make_unique<RichNSTextView>();
        view->resize(600, 300);
        view->setSpellingService(service.get());
        view->setContinuousSpellCheckingEnabled(true);
        view->setGrammarCheckingEnabled(grammar);
        view->loadText(page(text));
        view->show();
        return view;
    }
};

// A snapshot of the controller's current list with no waiting; tests wrap it in QTRY macros to
// wait for a check to land.
QList<Misspelling> found(const RichNSTextView& view) { return view.spellChecking()->misspellings(); }

// Pixels of `colour`'s kind (red or green dominant) just under the text from `from` to `to`.
int underlinePixels(RichNSTextView& view, qsizetype from, qsizetype to, bool red)
{
    // Caret rectangles at both ends give the horizontal extent of the text; this only works when
    // both positions lie on the same visual line.
    QTextCursor start(view.document());
    start.setPosition(int(from));
    QTextCursor end(view.document());
    end.setPosition(int(to));
    const QRect a = view.cursorRect(start);
    const QRect b = view.cursorRect(end);
    // The band starts at the vertical centre of the first caret and reaches 6 px below its bottom,
    // inset 1 px at each side so caret edges are not counted.
    const QRect band(QPoint(a.left() + 1, a.center().y()), QPoint(b.left() - 1, a.bottom() + 6));
    const QImage image = view.viewport()->grab().toImage();
    int count = 0;
    // Bounds are clamped to the grabbed image, so a band partly outside the viewport just counts
    // fewer pixels.
    for (int y = std::max(0, band.top()); y <= std::min(image.height() - 1, band.bottom()); ++y) {
        for (int x = std::max(0, band.left()); x <= std::min(image.width() - 1, band.right()); ++x) {
            const QColor c = image.pixelColor(x, y);
            const int main = red ? c.red() : c.green();
            const int other = red ? std::max(c.green(), c.blue()) : std::max(c.red(), c.blue());
            // A pixel counts when its chosen channel is bright and clearly dominant: (200, 100,
            // 90) counts as red because 200 > 120 and 200 > 100 + 60, while (200, 150, 90) does
            // not, since 200 is not above 210.
            if (main > 120 && main > other + 60)
                ++count;
        }
    }
    return count;
}

// Sends a synchronous mouse context-menu event and returns whatever popup is then active, so the
// result is null when the view opened no menu.
QMenu* openContextMenu(RichNSTextView& view, qsizetype position)
{
    QTextCursor cursor(view.document());
    cursor.setPosition(int(position));
    // Shifted 2 px right so the click lands inside the character after `position` rather than on
    // the boundary before it.
    const QPoint at = view.cursorRect(cursor).center() + QPoint(2, 0);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, view.viewport()->mapToGlobal(at));
    QApplication::sendEvent(view.viewport(), &event);
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

// Separators are actions too and appear here with empty text.
QStringList actionTexts(const QMenu* menu)
{
    QStringList texts;
    for (const QAction* action : menu->actions())
        texts.append(action->text());
    return texts;
}

// Returns the first action whose text matches exactly, or nullptr; callers trigger the result
// directly, so a missing entry crashes that test.
QAction* actionNamed(const QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

} // namespace

// QTEST_MAIN runs the private slots in order; each slot with a `_data` partner runs once per row
// added there.
class TestSpellChecking : public QObject {
    Q_OBJECT

private slots:
    // --- What goes to the checkers ---------------------------------------------------------------

    void wordsToCheck_data()
    {
        QTest::addColumn<QString>("paragraph");
        QTest::addColumn<int>("from");
        QTest::addColumn<QStringList>("words");
        // `from` is the offset where checking starts in the paragraph; every row but the list
        // marker starts at 0.
        QTest::newRow("plain words") << "Teh quick, brown fox." << 0 << QStringList { "Teh", "quick", "brown", "fox" };
        QTest::newRow("apostrophes inside kept, quotes around dropped")
            << "It's 'quoted' and don’t" << 0 << QStringList { "It's", "quoted", "and", "don’t" };
        // Row names state the rules: web addresses, paths, mail addresses, underscored
        // identifiers, all-capital words, inner capitals and tokens with digits are never handed
        // to the dictionary.
        QTest::newRow("addresses, paths and identifiers skipped")
            << "See https://example.com/x and src/app/main.cpp or user@example.com and fix_bug now" << 0
            << QStringList { "See", "and", "or", "and", "now" };
        QTest::newRow("acronyms, inner capitals and digits skipped")
            << "Use JSON in QTextEdit on iPhone with v2 and 3rd" << 0 << QStringList { "Use", "in", "on", "with", "and" };
        QTest::newRow("hyphenated words checked in parts") << "well-known" << 0 << QStringList { "well", "known" };
        QTest::newRow("letters beyond ASCII") << "café naïve" << 0 << QStringList { "café", "naïve" };
        // Offset 4 skips the four characters of "12.\t", so only "Item" is checked.
        QTest::newRow("list marker left out") << "12.\tItem" << 4 << QStringList { "Item" };
        // U+FFFC, the object replacement character standing for an embedded picture, must separate
        // words without becoming part of either.
        QTest::newRow("picture between words") << QString("one \uFFFC two") << 0 << QStringList { "one", "two" };
        // Directional override and isolate marks around a word are not part of it, so "word" and
        // "right" come out bare.
        QTest::newRow("bidi override around a word")
            << QString("see \u202Eword\u202C and \u2067right\u2069 now") << 0 << QStringList { "see", "word", "and", "right", "now" };
    }
    void wordsToCheck()
    {
        QFETCH(QString, paragraph);
        QFETCH(int, from);
        QFETCH(QStringList, words);
        // wordsToCheck returns ranges into the paragraph; wordsOf maps them back to text for the
        // comparison.
        QCOMPARE(wordsOf(paragraph, TextChecking::wordsToCheck(paragraph, from)), words);
    }

    void sentencesToCheck_data()
    {
        QTest::addColumn<QString>("paragraph");
        QTest::addColumn<int>("from");
        QTest::addColumn<QStringList>("sentences");
        // Row names set the rules: short sentences, ones without a leading capital or an end mark,
        // and ones containing code such as "foo()" are not sent to the grammar checker.
        QTest::newRow("two sentences, the short one left")
            << "This are a test. Short one." << 0 << QStringList { "This are a test." };
        // Offset 2 skips the bullet and its tab, so the sentence starts at its capital.
        QTest::newRow("after a bullet") << "•\tThe cat sat on the mat." << 2 << QStringList { "The cat sat on the mat." };
        QTest::newRow("question and closing quote")
            << "He said \"is this fine?\" What is this?" << 0 << QStringList { "He said \"is this fine?", "What is this?" };
        QTest::newRow("no capital, no mark, code") << "no capital here. Heading without mark" << 0 << QStringList {};
        QTest::newRow("code inside") << "Call foo() before you push." << 0 << QStringList {};
    }
    void sentencesToCheck()
    {
        QFETCH(QString, paragraph);
        QFETCH(int, from);
        QFETCH(QStringList, sentences);
        QCOMPARE(wordsOf(paragraph, TextChecking::sentencesToCheck(paragraph, from)), sentences);
    }

    void swappedLettersAreSuggestedFirst()
    {
        // Listed in the order hunspell would give them; "The" swaps the last two letters of "Teh".
        const QStringList hunspellOrder { "Te", "Th", "Eh", "Tet", "The", "Teth" };
        // The swapped-letter candidate moves to the front and the rest keep their given order.
        QCOMPARE(TextChecking::rankSuggestions("Teh", hunspellOrder), (QStringList { "The", "Te", "Th", "Eh", "Tet", "Teth" }));
        // The third argument caps the list after ranking, so the cap keeps "The" and drops the
        // later entries.
        QCOMPARE(TextChecking::rankSuggestions("Teh", hunspellOrder, 2), (QStringList { "The", "Te" }));
    }

    // --- Dictionaries ----------------------------------------------------------------------------

    void dictionaryFollowsTheLocale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("expected");
        // Only de_DE files exist; a locale without installed files, and the C locale, fall back to
        // en_US.
        QTest::newRow("installed") << "de_DE" << "de_DE";
        QTest::newRow("not installed") << "fr_FR" << "en_US";
        QTest::newRow("C locale") << "C" << "en_US";
    }
    void dictionaryFollowsTheLocale()
    {
        QFETCH(QString, locale);
        QFETCH(QString, expected);
        QTemporaryDir folder;
        // The files are left empty; this test only needs them to exist under the expected names.
        for (const char* suffix : { ".aff", ".dic" }) {
            QFile file(folder.filePath(QStringLiteral("de_DE") + QLatin1String(suffix)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // The first directory does not exist, so the search must pass over it and still find the
        // second.
        QCOMPARE(SpellingDictionary::languageFor(QLocale(locale), { folder.path() + "/missing", folder.path() }), expected);
    }

    void englishDictionary()
    {
        if (!hasEnglishDictionary())
            QSKIP("hunspell-en-us is not installed");
        const auto dictionary = SpellingDictionary::open("en_US", { hunspellDirectory });
        QVERIFY(dictionary);
        QVERIFY(!dictionary->isCorrect("Teh"));
        QVERIFY(dictionary->isCorrect("The"));
        // Written with the typographic apostrophe, which must be accepted like the straight one.
        QVERIFY(dictionary->isCorrect("don’t")); // the typographic apostrophe too
        QVERIFY(dictionary->suggestions("Teh").contains("The"));
        QVERIFY(!dictionary->isCorrect("Tavix"));
        // Adds the word to this dictionary object only; nothing here writes it to a word list.
        dictionary->addWord("Tavix");
        QVERIFY(dictionary->isCorrect("Tavix"));
        // "sub/../en_US" would reach the real file, yet a language name with path parts must open
        // nothing.
        QVERIFY(!SpellingDictionary::open("../en_US", { hunspellDirectory + "/sub" }));
    }

    void missingDictionaryFindsNothingAndSaysSoOnce()
    {
        QTemporaryDir folder;
        SpellingService::Configuration configuration;
        // No dictionary of this name exists in the empty temporary folder.
        configuration.spellingLanguage = "xx_XX";
        configuration.dictionaryDirectories = { folder.path() };
        configuration.personalWordListPath = folder.filePath("words.txt");
        SpellingService service(configuration);
        // Static because the handler must be a capture-free lambda to convert to the
        // QtMessageHandler function pointer.
        static QStringList messages;
        messages.clear();
        const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
            messages.append(text);
        });
        QSignalSpy results(&service, &SpellingService::checked);
        // Two identical requests, so the warning about the missing dictionary can be shown to
        // appear only once.
        for (int i = 0; i < 2; ++i)
            service.check({ 1, 0, 1, "Teh quick brown fox", 0, CheckKind::spelling });
        // Waits for the first result, then waits again only if the second has not arrived with it.
        const bool arrived = results.wait(5000) && (results.size() == 2 || results.wait(5000));
        // Restored before any QVERIFY, because a failing check returns from the slot and would
        // otherwise leave the capturing handler installed.
        qInstallMessageHandler(previous);
        QVERIFY(arrived);
        for (const QList<QVariant>& result : results)
            QVERIFY(result.at(0).value<SpellCheckResult>().misspellings.isEmpty());
        // One message across both checks: the missing dictionary is reported once, not per
        // request.
        QCOMPARE(messages.size(), 1);
        QVERIFY(messages.first().contains("xx_XX"));
        QVERIFY(service.suggestions("Teh").isEmpty());
    }

    void grammarChecker_data()
    {
        QTest::addColumn<QString>("sentence");
        QTest::addColumn<bool>("parses");
        QTest::newRow("sound") << "The quick brown fox jumps over the lazy dog." << true;
        QTest::newRow("agreement") << "This are a test." << false;
        QTest::newRow("verb form") << "She don't like it." << false;
    }
    void grammarChecker()
    {
        QFETCH(QString, sentence);
        QFETCH(bool, parses);
        // Static so the grammar dictionary loads once for all rows; each row skips on its own when
        // it failed to open.
        static std::unique_ptr<GrammarChecker> checker = GrammarChecker::open("en");
        if (!checker)
            QSKIP("link-grammar-dictionaries-en is not installed");
        // parses gives an optional, and an empty result would not equal the expected value, so a
        // parser that cannot decide fails the row.
        QCOMPARE(checker->parses(sentence), std::optional<bool>(parses));
    }

    void personalWordList()
    {
        QTemporaryDir folder;
        // Neither "new" nor "Tavix" exists yet; the first add must create them.
        PersonalWordList list(folder.filePath("new/Tavix/learned-words.txt"));
        QVERIFY(list.words().isEmpty());
        QVERIFY(list.add("Tavix"));
        QVERIFY(list.add("naïve"));
        // Adding a word already present still reports success.
        QVERIFY(list.add("Tavix"));
        // A second list reading the same file sees each word once, in the order they were first
        // added.
        QCOMPARE(PersonalWordList(list.filePath()).words(), (QStringList { "Tavix", "naïve" }));
        // 0x0077 masks the group and other permission bits, so both the folder and the file must
        // be readable by their owner only.
        QCOMPARE(QFileInfo(folder.filePath("new/Tavix")).permissions() & 0x0077, QFileDevice::Permissions());
        QCOMPARE(QFileInfo(list.filePath()).permissions() & 0x0077, QFileDevice::Permissions());

        // A folder where the file should be: told, not thrown.
        QVERIFY(QDir(folder.path()).mkpath("blocked/learned-words.txt"));
        // The failure must show up as a warning matching this pattern, and add returns false
        // rather than throwing.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("could not write"));
        QVERIFY(!PersonalWordList(folder.filePath("blocked/learned-words.txt")).add("Tavix"));
    }

    // --- In the text view ------------------------------------------------------------------------

    void misspeltWordIsUnderlinedButNeverPartOfThePage()
    {
        if (!hasEnglishDictionary())
            QSKIP("hunspell-en-us is not installed");
        CheckingFixture fixture;
        auto view = fixture.view("Teh quick brown fox");
        QSignalSpy changes(view.get(), &RichNSTextView::textDidChange);
        // Snapshot of the page content before checking, to prove underlines never enter it.
        const AttributedText before = view->attributedText();

        // Checking is asynchronous, so the test polls for up to 10 seconds for the single range at
        // 0, length 3.
        QTRY_COMPARE_WITH_TIMEOUT(found(*view), (QList<Misspelling> { { { 0, 3 }, "Teh" } }), 10000);
        QVERIFY(underlinePixels(*view, 0, 3, true) > 5);
        // Positions 4 to 9 span "quick", which is spelt right and must carry no red underline.
        QCOMPARE(underlinePixels(*view, 4, 9, true), 0);
        QCOMPARE(view->attributedText(), before);
        // No textDidChange may fire, since drawing underlines is no edit.
        QCOMPARE(changes.size(), 0);
    }

    void suggestionReplacesTheWordAsOneUndoStep()
    {
        if (!hasEnglishDictionary())
            QSKIP("hunspell-en-us is not installed");
        CheckingFixture fixture;
        auto view = fixture.view("Teh quick brown fox");
        QTRY_VERIFY_WITH_TIMEOUT(!found(*view).isEmpty(), 10000);

        // Position 1 lies inside "Teh".
        QMenu* menu = openContextMenu(*view, 1);
        QVERIFY(menu);
        const QStringList texts = actionTexts(menu);
        QCOMPARE(texts.first(), "The");
        QVERIFY(texts.contains("Ignore Spelling"));
        QVERIFY(texts.contains("Learn Spelling"));
        // At least two entries must follow Learn Spelling, so the spelling entries come before the
        // editing ones.
        QVERIFY(texts.indexOf("Learn Spelling") < texts.size() - 2); // the editing entries follow
        actionNamed(menu, "The")->trigger();
        menu->close();

        QCOMPARE(view->string(), "The quick brown fox");
        // The replaced word's underline goes at once, without waiting for a new check.
        QVERIFY(found(*view).isEmpty()); // at once, before any new check
        // The new word keeps the character format that plain text gets from page().
        QCOMPARE(view->attributesAt(0), page("Teh").attributesAt(0));
        // A single undo restores the whole word, so the replacement was one undo step.
        view->undo();
        QCOMPARE(view->string(), "Teh quick brown fox");
    }

    // The page panel shows a menu of its own (for pasting pictures); it carries the suggestions too,
    // and checking never touches the stored page.
    void pagePanelMenuOffersSuggestions()
    {
        if (!hasEnglishDictionary())
            QSKIP("hunspell-en-us is not installed");
        CheckingFixture checking;
        const QByteArray content = PageFixture::content("Teh quick brown fox");
        PageFixture fixture("Notes", content);
        // The panel turns on both kinds of checking by itself; grammar is then switched off so
        // only spelling results are awaited.
        PageEditorPanel panel(fixture.binding(), {});
        panel.resize(700, 500);
        panel.show();
        RichNSTextView& view = *panel.richTextView();
        view.setSpellingService(checking.service.get());
        QVERIFY(view.spellChecking()->isSpellingEnabled());
        QVERIFY(view.spellChecking()->isGrammarEnabled());
        view.setGrammarCheckingEnabled(false);
        QTRY_VERIFY_WITH_TIMEOUT(!found(view).isEmpty(), 10000);
        // The stored page bytes are unchanged after checking.
        QCOMPARE(fixture.page().content, content);

        QMenu* menu = openContextMenu(view, 1);
        QVERIFY(menu);
        QCOMPARE(actionTexts(menu).first(), "The");
        QVERIFY(actionTexts(menu).contains("Learn Spelling"));
        // Looked up by object name, so the panel's paste entry survives being merged with the
        // spelling entries.
        QVERIFY(menu->findChild<QAction*>("edit-paste")); // the panel's own entries are still there
        menu->close();
    }

    void noSpellingEntriesOffAMisspeltWord()
    {
        if (!hasEnglishDictionary())
            QSKIP("hunspell-en-us is not installed");
        CheckingFixture fixture;
        auto view = fixture.view("Teh quick brown fox");
        QTRY_VERIFY_WITH_TIMEOUT(!found(*view).isEmpty(), 10000);
        // Position 11 lies inside "brown", a correct word, so no spelling entries may show.
        QMenu* menu = openContextMenu(*view, 11);
        QVERIFY(menu);
        QVERIFY(!actionTexts(menu).contains("Ignore Spelling"));
        menu->close();
    }

    void editingTheWordRemovesItsUnderlineOnly()
    {
        if (!hasEnglishDictionary())
            QSKIP("hunspell-en-us is not installed");
        CheckingFixture fixture;
        auto view = fixture.view("Teh quick brwn fox");
        // "Teh" and "brwn" are both misspelt.
        QTRY_COMPARE_WITH_TIMEOUT(found(*view).size(), 2, 10000);

        // Selects "eh"; typing "he" over it makes "The", which clears that word's underline.
        view->setSelectedRange(1, 2);
        QTest::keyClicks(view.get(), "he");
        QCOMPARE(view->string(), "The quick brwn fox");
        // "The" has the same length as "Teh", so "brwn" stays at offset 10.
        QCOMPARE(found(*view), (QList<Misspelling> { { { 10, 4 }, "brwn" } })); // moved with its text

        view->setSelectedRange(0);
        // Inserting four characters at the start shifts "brwn" from 10 to 14 straight away, while
        // "Qzx" is only marked once a new check arrives.
        QTest::keyClicks(view.get(), "Qzx ");
        QCOMPARE(found(*view), (QList<Misspelling> { { { 14, 4 }, "brwn" } }));
        QTRY_COMPARE_WITH_TIMEOUT(found(*view), (QList<Misspelling> { { { 0, 3 }, "Qzx" }, { { 14, 4 }, "brwn" } }), 10000);
    }

    // The word the caret ends while typing is not marked until the caret leaves it.
    void wordBeingTypedIsUnderlinedOnceTheCaretLeaves()
    {
        if (!hasEnglishDictionary())
            QSKIP("hunspell-en-us is not installed");
        CheckingFixture fixture;
        // The text is 12 characters long, so typing at 12 gives "wrk" the range 12 to 15.
        auto view = fixture.view("Notes about ");
        view->setSelectedRange(12);
        QTest::keyClicks(view.get(), "wrk");
        QTRY_COMPARE_WITH_TIMEOUT(found(*view), (QList<Misspelling> { { { 12, 3 }, "wrk" } }), 10000);
        // The word is already known as misspelt, but no underline is drawn while the caret sits at
        // its end.
        QCOMPARE(underlinePixels(*view, 12, 15, true), 0);
        view->setSelectedRange(0);
        // Moving the caret away draws the underline with no new check.
        QVERIFY(underlinePixels(*view, 12, 15, true) > 5);
    }

    void ignoreStaysInOneTextLearnReachesAll()
    {
        if (!hasEnglishDictionary())
            QSKIP("hunspell-en-us is not installed");
        CheckingFixture fixture;
        // Both views share the fixture's service and word list.
        auto first = fixture.view("Tavix keeps notes. Qwzx is odd.");
        auto second = fixture.view("Tavix and Qwzx");
        QTRY_COMPARE_WITH_TIMEOUT(found(*first).size(), 2, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(found(*second).size(), 2, 10000);

        // Position 20 falls in "Qwzx", which spans 19 to 23 in the first text.
        QMenu* menu = openContextMenu(*first, 20);
        QVERIFY(menu);
        actionNamed(menu, "Ignore Spelling")->trigger();
        menu->close();
        // Ignoring applies to this view alone; the second still reports both words.
        QCOMPARE(found(*first), (QList<Misspelling> { { { 0, 5 }, "Tavix" } }));
        QCOMPARE(found(*second).size(), 2);

        // Position 2 falls in "Tavix"; learning it reaches every view using the service.
        menu = openContextMenu(*first, 2);
        QVERIFY(menu);
        actionNamed(menu, "Learn Spelling")->trigger();
        menu->close();
        QVERIFY(found(*first).isEmpty());
        // In "Tavix and Qwzx" the remaining word starts at offset 10.
        QCOMPARE(found(*second), (QList<Misspelling> { { { 10, 4 }, "Qwzx" } }));
        QCOMPARE(PersonalWordList(fixture.wordListPath()).words(), QStringList { "Tavix" });

        // A new run reads the learned word back.
        SpellingService again(englishConfiguration(fixture.wordListPath()));
        QSignalSpy results(&again, &SpellingService::checked);
        again.check({ 1, 0, 1, "Tavix and Qwzx", 0, CheckKind::spelling });
        QVERIFY(results.wait(10000));
        QCOMPARE(results.first().at(0).value<SpellCheckResult>().misspellings, (QList<Misspelling> { { { 10, 4 }, "Qwzx" } }));
    }

    void onlyParagraphsOnScreenAreCheckedAndUnderlinesSurviveScrolling()
    {
        if (!hasEnglishDictionary())
            QSKIP("hunspell-en-us is not installed");
        CheckingFixture fixture;
        QString text = "Teh first paragraph\n";
        for (int i = 0; i < 150; ++i)
            text += "A plain line of words\n";
        text += "Teh last paragraph";
        auto view = fixture.view(text);
        // "Teh last paragraph" is 18 characters, so this is where the last paragraph starts.
        const qsizetype last = text.size() - 18;
        QTRY_COMPARE_WITH_TIMEOUT(found(*view), (QList<Misspelling> { { { 0, 3 }, "Teh" } }), 10000);
        // Gives any pending check time to arrive, so a count of one shows the off-screen paragraph
        // was not checked.
        QTest::qWait(500);
        QCOMPARE(found(*view).size(), 1); // the last paragraph is off screen

        // Scrolling to the bottom brings the last paragraph on screen and starts its check.
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
        QTRY_COMPARE_WITH_TIMEOUT(found(*view).size(), 2, 10000);
        QCOMPARE(found(*view).last().range.location, last);
        QVERIFY(underlinePixels(*view, last, last + 3, true) > 5);

        view->verticalScrollBar()->setValue(0);
        // Checked with no wait: the first paragraph's underline is kept and redrawn on scrolling
        // back.
        QVERIFY(underlinePixels(*view, 0, 3, true) > 5);
    }

    void ungrammaticalSentenceIsUnderlinedInGreen()
    {
        if (!hasEnglishDictionary() || !GrammarChecker::open("en"))
            QSKIP("the English dictionaries are not installed");
        CheckingFixture fixture("en");
        auto view = fixture.view("This are a test. The cat sat on the mat.", true);
        // Grammar results are slower, hence 30 seconds; 0 to 16 covers "This are a test." with its
        // full stop.
        QTRY_COMPARE_WITH_TIMEOUT(view->spellChecking()->ungrammaticalSentences(), (QList<TextRange> { { 0, 16 } }), 30000);
        QVERIFY(underlinePixels(*view, 0, 16, false) > 10);
        // 17 to 40 covers "The cat sat on the mat.", which must carry no green.
        QCOMPARE(underlinePixels(*view, 17, 40, false), 0);
        // Grammar findings are kept apart from spelling misspellings.
        QVERIFY(found(*view).isEmpty());
    }

    // The shared service goes with the application object after the event loop has ended; its
    // worker must go with it (nothing of it is left for the leak checker to find).
    void sharedServiceEndsWithTheApplication()
    {
        // Skips when the leak checker's library cannot be found.
        const QString leakChecker = leakCheckerLibrary();
        if (leakChecker.isEmpty())
            QSKIP("needs the leak checker's library (liblsan0, installed with g++)");
        // The report must exist and must name none of the spelling classes or hunspell.
        const auto report = leakReportOf(QStringLiteral(TAVIX_SPELLING_AT_EXIT), leakChecker);
        QVERIFY(report);
        for (const char* ours : {"SpellingService", "SpellCheckWorker", "SpellingDictionary", "Hunspell"})
            QVERIFY2(!report->contains(QLatin1String(ours)), qPrintable(*report));
    }

    // --- Which sentences get a grammar underline -------------------------------------------------

    void slipsReadFromTheWords_data()
    {
        QTest::addColumn<QString>("sentence");
        QTest::addColumn<bool>("articleMismatch");
        QTest::addColumn<bool>("doubledWord");
        // Article rows need the sound, not just the first letter: silent h, "user", "one-off" and
        // acronyms read by their letters.
        QTest::newRow("a before a vowel") << "I ate a apple." << true << false;
        QTest::newRow("an before a consonant") << "He gave me an book." << true << false;
        QTest::newRow("a before a silent h") << "We waited a hour." << true << false;
        QTest::newRow("a user, an hour, a one-off") << "A user waited an hour for a one-off fix." << false << false;
        QTest::newRow("an acronym goes by its letters") << "Run an SQL query on a B-tree." << false << false;
        QTest::newRow("capital article") << "An dog barked." << true << false;
        // Doubled words count regardless of capitals or quotes, but "had had", "that that" and a
        // repeat after a comma do not.
        QTest::newRow("doubled across a capital") << "The the cat sat." << false << true;
        QTest::newRow("doubled inside quotes") << "Send “the” the file." << false << true;
        QTest::newRow("doubled on purpose") << "She had had enough, and that that was it." << false << false;
        QTest::newRow("same word after a comma") << "Yes, yes I know." << false << false;
    }
    void slipsReadFromTheWords()
    {
        QFETCH(QString, sentence);
        QFETCH(bool, articleMismatch);
        QFETCH(bool, doubledWord);
        // The article rule works on the word list from words(), while the doubled-word rule takes
        // the raw sentence.
        QCOMPARE(GrammarRules::hasArticleMismatch(GrammarRules::words(sentence)), articleMismatch);
        QCOMPARE(GrammarRules::hasDoubledWord(sentence), doubledWord);
    }

    void parserTextDropsQuotesKeepsApostrophes()
    {
        // Curly and straight quotes go, and the typographic apostrophe inside "isn’t" becomes a
        // straight one.
        QCOMPARE(GrammarRules::parserText("A “regular expression” is a 'pattern', isn’t it?"),
            QStringLiteral("A regular expression is a pattern, isn't it?"));
        // The trailing apostrophe of "users'" is dropped along with the quotes.
        QCOMPARE(GrammarRules::parserText("The users' files are \"kept\"."), QStringLiteral("The users files are kept."));
    }

    // A failed parse alone underlines nothing: only a slip whose mending makes the sentence parse.
    void mendedSlipDecidesAFailedParse_data()
    {
        QTest::addColumn<QString>("sentence");
        QTest::addColumn<QStringList>("parsing");
        QTest::addColumn<bool>("shown");
        QTest::newRow("parses") << "He goes home." << QStringList { "He goes home." } << false;
        QTest::newRow("agreement mended") << "He go home." << QStringList { "He goes home." } << true;
        QTest::newRow("nothing mends it") << "Login fails when password has a space." << QStringList {} << false;
        QTest::newRow("missing verb put in") << "The cat on the mat." << QStringList { "The cat is on the mat." } << true;
        QTest::newRow("form after a modal") << "She can sings well." << QStringList { "She can sing well." } << true;
        QTest::newRow("a noun later is no verb")
            << "Crash on startup when it is empty." << QStringList { "Crash on startups when it is empty." } << false;
        QTest::newRow("parser could not tell") << "He go home." << QStringList { "?" } << false;
    }
    void mendedSlipDecidesAFailedParse()
    {
        QFETCH(QString, sentence);
        QFETCH(QStringList, parsing);
        QFETCH(bool, shown);
        // Stub parser: a text parses only if listed in the row; the "?" row makes every call
        // undecided.
        const GrammarRules::Parser parser = [&](const QString& text) -> std::optional<bool> {
            if (parsing == QStringList { "?" })
                return std::nullopt;
            return parsing.contains(text);
        };
        // Underlined only when the sentence fails to parse and some mending of it does parse.
        QCOMPARE(GrammarRules::showsError(sentence, parser), shown);
    }

    // A parser that gives up (out of time, or the service stopping) is asked nothing more about
    // the sentence: each mending would take as long again.
    void parserThatGivesUpIsNotAskedAgain()
    {
        QStringList asked;
        // The first call, on the sentence itself, fails to parse; every later call gives up.
        const GrammarRules::Parser parser = [&](const QString& text) -> std::optional<bool> {
            asked << text;
            return asked.size() == 1 ? std::optional<bool>(false) : std::nullopt;
        };
        // More than two mendings exist, so stopping after the first give-up is visible in the
        // count.
        QVERIFY(GrammarRules::mendings("She like apples very much.").size() > 2);
        QVERIFY(!GrammarRules::showsError("She like apples very much.", parser));
        // One call for the sentence and one mending, then no more.
        QCOMPARE(asked.size(), 2);
    }

    // The real parser on well-edited prose from manuals and on sentences with classic slips: an
    // underline is rare on the first and the rule on the second. Terse notes are no slips.
    void grammarUnderlinesAreRareOnProseAndCommonOnSlips()
    {
        // Not static here, unlike in grammarChecker, so this test opens its own checker.
        std::unique_ptr<GrammarChecker> checker = GrammarChecker::open("en");
        if (!checker)
            QSKIP("link-grammar-dictionaries-en is not installed");
        const GrammarRules::Parser parser = [&](const QString& text) { return checker->parses(text); };
        const auto sentencesIn = [](const QString& name) {
            // The fixture folder comes from the TAVIX_FIXTURES environment variable; a missing
            // file aborts the run with qFatal.
            QFile file(qEnvironmentVariable("TAVIX_FIXTURES") + QStringLiteral("/grammar/") + name);
            if (!file.open(QIODevice::ReadOnly))
                qFatal("cannot read %s", qPrintable(file.fileName()));
            QStringList sentences;
            // Blank lines and lines starting with "#" are skipped.
            for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
                if (!line.trimmed().isEmpty() && !line.startsWith(u'#'))
                    sentences << line.trimmed();
            }
            return sentences;
        };
        const auto underlined = [&](const QStringList& sentences) {
            QStringList shown;
            for (const QString& sentence : sentences) {
                // Each goes whole to the checker, as the page's paragraphs give them.
                if (TextChecking::sentencesToCheck(sentence) == QList<TextRange> { { 0, sentence.size() } }
                    && GrammarRules::showsError(sentence, parser))
                    shown << sentence;
            }
            return shown;
        };
        const QStringList prose = sentencesIn("manual-sentences.txt");
        const QStringList slips = sentencesIn("error-sentences.txt");
        const QStringList notes { "Fetch forecasts from an open API and print them nicely.",
            "Login fails when password has a space.", "Steps: run make test then open the admin page.",
            "Add a retry when the upload times out.", "Crash on startup when the config file is empty.",
            "Check why the build is slow on the new machine." };
        // Guards against an empty or truncated fixture making the ratio check pass trivially.
        QVERIFY(prose.size() >= 200);
        const QStringList proseShown = underlined(prose);
        const QStringList slipsShown = underlined(slips);
        qInfo("%lld of %lld manual sentences underlined; %lld of %lld sentences with slips underlined",
            qlonglong(proseShown.size()), qlonglong(prose.size()), qlonglong(slipsShown.size()), qlonglong(slips.size()));
        for (const QString& sentence : proseShown)
            qInfo("underlined: %s", qPrintable(sentence));
        // At most one in twenty prose sentences may be underlined: with 200 sentences, up to 10.
        QVERIFY2(proseShown.size() * 20 <= prose.size(), qPrintable(proseShown.join(u'\n')));
        // At least three quarters of the slip sentences must be underlined: with 40, at least 30.
        QVERIFY2(slipsShown.size() * 4 >= slips.size() * 3, qPrintable(QString::number(slipsShown.size())));
        QCOMPARE(underlined(notes), QStringList {});
    }
};

// The moc output is included because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestSpellChecking)
#include "test_spell_checking.moc"
