// The screen model fed with bytes: escape sequences in, screen text, colours and replies out.
#include "terminal/emulator/Scrollback.h"
#include "terminal/emulator/TerminalEmulator.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QtTest>

using namespace tavix::terminal;

namespace {

// Wraps an emulator of the given size and collects everything it sends back and every clipboard
// text it sets. The connected lambdas capture `this`, so a Fixture must stay where it was built:
// it is never copied or moved.
struct Fixture {
    explicit Fixture(int rows = 5, int columns = 20) : emulator(rows, columns)
    {
        QObject::connect(&emulator, &TerminalEmulator::bytesToSend, [this](const QByteArray& b) { replies += b; });
        QObject::connect(&emulator, &TerminalEmulator::clipboardTextSet,
                         [this](const QString& t) { clipboard << t; });
    }
    // One line per screen row, joined with newlines.
    QString text() const { return emulator.screen().text(); }
    // The visible text without the blank rows at the bottom.
    QString trimmedText() const
    {
        QString t = text();
        while (t.endsWith(QLatin1Char('\n')))
            t.chop(1);
        return t;
    }
    // Indexes without bounds checks; callers keep row and column inside the screen.
    Cell cell(int row, int column) const { return emulator.screen().row(row)[column]; }
    TerminalEmulator emulator;
    QByteArray replies;
    QStringList clipboard;
};

QByteArray numberedLines(int count)
{
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += "line " + QByteArray::number(i) + "\r\n";
    return out;
}

// Where two emulators' screens, histories or cursors differ, or nothing. Cells that hold the
// same text through different cluster numbers count as the same.
QString firstDifference(const TerminalEmulator& left, const TerminalEmulator& right)
{
    const TerminalScreen& a = left.screen();
    const TerminalScreen& b = right.screen();
    // The cursor is compared first, reported as column,row for each emulator.
    if (left.cursorPosition() != right.cursorPosition())
        return QString("cursor %1,%2 / %3,%4").arg(left.cursorPosition().x()).arg(left.cursorPosition().y())
            .arg(right.cursorPosition().x()).arg(right.cursorPosition().y());
    // Screen kind, history length and first line number must agree before anything else, so the
    // loop below can read both screens at the same absolute line numbers taken from the left one's
    // range.
    if (a.isAlternate() != b.isAlternate() || a.scrollback().size() != b.scrollback().size() || a.firstLine() != b.firstLine())
        return QString("screen or history: %1 / %2 lines").arg(a.scrollback().size()).arg(b.scrollback().size());
    std::vector<Cell> leftCells, rightCells;
    // Absolute line numbers run from the oldest history line to the end of the screen, so history
    // and screen are compared in one pass.
    for (long long line = a.firstLine(); line < a.endLine(); ++line) {
        a.lineCells(line, leftCells);
        b.lineCells(line, rightCells);
        if (a.isLineWrapped(line) != b.isLineWrapped(line))
            return QString("line %1 wrapped differently").arg(line);
        for (size_t c = 0; c < leftCells.size(); ++c) {
            // Runs over the left line's cells; the first mismatch ends the search and reports both
            // lines' text, unless the whole texts match and the left cell holds a cluster.
            if (!(leftCells[c] == rightCells[c]) && !(a.lineText(line) == b.lineText(line) && isCluster(leftCells[c].ch)))
                return QString("line %1 column %2: '%3' / '%4'").arg(line).arg(c).arg(a.lineText(line), b.lineText(line));
        }
    }
    return {};
}

}  // namespace

class TestTerminalEmulator : public QObject {
    Q_OBJECT
private slots:
    void screenText_data();
    void screenText();
    void colours_data();
    void colours();
    void repeatedColourChangeActsOnTheCurrentPen_data();
    void repeatedColourChangeActsOnTheCurrentPen();
    void replies_data();
    void replies();
    void colourQueriesAreAnswered_data();
    void colourQueriesAreAnswered();
    void emojiSequencesTakeTwoCells_data();
    void emojiSequencesTakeTwoCells();
    void reverseVideoScreenMode();
    void stringsSplitAtEveryOffset();
    void utf8SplitAtEveryOffset();
    void sequencesWithTooManyParametersAreDropped();
    void clipboardIsCappedAndNeverRead();
    void synchronizedOutput();
    void eraseHistoryKeepsScreen();
    void historyOrderAndCapacity();
    void historyKeepsThousandsOfStyles();
    void fullHistoryKeepsLinesOfEverySize();
    void historyKeepsEveryCell_data();
    void historyKeepsEveryCell();
    void historyHoldsWhatTheScreenShowed_data();
    void historyHoldsWhatTheScreenShowed();
    void historyTakesEachLineLeavingARegionAtTheTop();
    void alternateScreenKeepsHistoryAndRestores();
    void resizeMovesLinesThroughHistory();
    void resizeResetsMargins_data();
    void resizeResetsMargins();
    void cursorSavedBeforeShrinkingIsRestoredOnScreen_data();
    void cursorSavedBeforeShrinkingIsRestoredOnScreen();
    void softWrapsAreRemembered();
    void plainTextShortcutMatchesLibvterm();
    void lineEndsMatchLibvterm_data();
    void lineEndsMatchLibvterm();
    void bellIsReported();
    void hostileBytesNeverCrash();
    void recordedFaultsReplay_data();
    void recordedFaultsReplay();
};

void TestTerminalEmulator::screenText_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain lines") << QByteArray("hello\r\nworld") << "hello\nworld";
    // ESC[3;5H moves to row 3, column 5 (1-based), so x lands after four blanks on the third row;
    // ESC[1;1H then puts y at the top left.
    QTest::newRow("cursor position") << QByteArray("\x1b[3;5Hx\x1b[1;1Hy") << "y\n\n    x";
    // At column 3, EL erases from the cursor to the row's end, leaving "ab".
    QTest::newRow("erase to end of line") << QByteArray("abcdef\x1b[1;3H\x1b[K") << "ab";
    QTest::newRow("erase screen") << QByteArray("abc\r\ndef\x1b[2J") << "";
    QTest::newRow("backspace overwrite") << QByteArray("abc\bX") << "abX";
    // With the default stops every 8 columns, 'a' sits at column 0 and the tab moves to column 8:
    // seven spaces between.
    QTest::newRow("tab stops") << QByteArray("a\tb") << "a       b";
    // At column 2, ICH 2 pushes "bcd" two cells right and leaves two blanks: "a  bcd".
    QTest::newRow("insert characters") << QByteArray("abcd\x1b[1;2H\x1b[2@") << "a  bcd";
    // At column 2, DCH 2 removes "bc" and pulls the rest left.
    QTest::newRow("delete characters") << QByteArray("abcdef\x1b[1;2H\x1b[2P") << "adef";
    QTest::newRow("insert line") << QByteArray("one\r\ntwo\x1b[1;1H\x1b[L") << "\none\ntwo";
    QTest::newRow("delete line") << QByteArray("one\r\ntwo\r\nthree\x1b[1;1H\x1b[M") << "two\nthree";
    // The region is rows 2 to 4. Text written at row 4 and each CR LF scroll only those rows,
    // leaving a, b, c in rows 2 to 4, while "top" on row 1 never moves.
    QTest::newRow("scroll region") << QByteArray("top\x1b[2;4r\x1b[4;1Ha\r\nb\r\nc\x1b[r") << "top\na\nb\nc";
    QTest::newRow("wide characters") << QByteArray("\xe4\xb8\xad\xe6\x96\x87!") << QString::fromUtf8("中文!");
    QTest::newRow("combining mark") << QByteArray("e\xcc\x81x") << QString::fromUtf8("e\xcc\x81x");
    QTest::newRow("emoji") << QByteArray("\xf0\x9f\x98\x80.") << QString::fromUtf8("\xf0\x9f\x98\x80.");
    // 26 letters in 20 columns: the row ends after 't' and the rest goes on the next row.
    QTest::newRow("autowrap") << QByteArray("abcdefghijklmnopqrstuvwxyz") << "abcdefghijklmnopqrst\nuvwxyz";
    QTest::newRow("titles and DCS leave no trace")
        << QByteArray("a\x1b]0;title\x07" "b\x1b]2;t\x1b\\c\x1bP$qm\x1b\\d") << "abcd";
    QTest::newRow("true colour text")
        << QByteArray("\x1b[38;2;10;20;30mX\x1b[0m") << "X";
    // Plain text takes a short cut past libvterm; the modes that change what text does must stop it.
    QTest::newRow("insert mode") << QByteArray("abcdefgh\x1b[1;1H\x1b[4hXYZW\x1b[4lQ") << "XYZWQbcdefgh";
    // ESC(0 puts the line drawing set in G0, where q prints a horizontal line and x a vertical
    // one; ESC(B returns to ASCII.
    QTest::newRow("line drawing set") << QByteArray("\x1b(0qqqqx\x1b(Bdone") << QString::fromUtf8("────│done");
    QTest::newRow("line drawing right after a character beyond ASCII") << QByteArray("\x1b(0\xc3\xa9qq\x1b(B")
                                                                       << QString::fromUtf8("\xc3\xa9──");
    // ESC)0 only designates G1; SO (0x0e) shifts to it and SI (0x0f) back to G0.
    QTest::newRow("shift out to line drawing") << QByteArray("\x1b)0\x0eqqqq\x0f" "done") << QString::fromUtf8("────done");
    // In origin mode with region rows 2 to 4, ESC[1;1H means the region's top, row 2; after mode
    // and region are reset, "top" lands on row 1.
    QTest::newRow("origin mode") << QByteArray("\x1b[2;4r\x1b[?6h\x1b[1;1Hwxyz1234\x1b[?6l\x1b[r\x1b[1;1Htop")
                                 << "top\nwxyz1234";
    // A control byte right after ESC abandons the escape; the bytes after it print as text, so
    // "[1C" appears instead of moving the cursor.
    QTest::newRow("stray bytes end an escape") << QByteArray("a\x1b\x07[1Cb\x1b\x7f[3J") << "a[1Cb[3J";
    // ESC =, ESC > and ESC space F end at their final bytes and print nothing; ESC 7 saves column
    // 0, abcd is written, ESC 8 returns so X overwrites the 'a'.
    QTest::newRow("escape finals are not text") << QByteArray("\x1b=\x1b>\x1b F\x1b" "7abcd\x1b" "8X") << "Xbcd";
    QTest::newRow("overwriting half a wide character")
        << QByteArray("\xe4\xb8\xad\xe6\x96\x87\x1b[1;2Habcd") << " abcd";
    // A character moved or erased away from its other half leaves no half behind, and text written
    // there later changes nothing to its left.
    QTest::newRow("left half of a wide character deleted") << QByteArray("xy\xe4\xb8\xadz\x1b[1;3H\x1b[P") << "xy z";
    // Q then fills that blank and leaves x and y untouched: "xyQz".
    QTest::newRow("left half of a wide character deleted, then written")
        << QByteArray("xy\xe4\xb8\xadz\x1b[1;3H\x1b[PQ") << "xyQz";
    // 中 sits at columns 2 and 3; DCH at column 3 removes its right half, its left half becomes a
    // blank and 文 moves to columns 3 and 4.
    QTest::newRow("right half of a wide character deleted")
        << QByteArray("ab\xe4\xb8\xad\xe6\x96\x87" "cd\x1b[1;4H\x1b[P") << QString::fromUtf8("ab \xe6\x96\x87" "cd");
    // 18 characters fill columns 0 to 17 and 中 columns 18 and 19. ICH 1 at column 0 would put 中 at
    // columns 19 and 20, half past the edge, so it is removed entirely.
    QTest::newRow("wide character pushed half off the edge")
        << QByteArray("0123456789abcdefgh\xe4\xb8\xad\x1b[1G\x1b[@") << " 0123456789abcdefgh";
    // The cursor starts on the right half of 中; EL erases from there, and the left half goes too,
    // leaving an empty row.
    QTest::newRow("right half of a wide character erased")
        << QByteArray("\xe4\xb8\xad\xe6\x96\x87!\x1b[1;2H\x1b[K") << "";
    // Column 2 is the left half of 文; ECH 1 erases one cell, and the right half goes with it: "中
    // !".
    QTest::newRow("left half of a wide character erased")
        << QByteArray("\xe4\xb8\xad\xe6\x96\x87!\x1b[1;3H\x1b[X") << QString::fromUtf8("\xe4\xb8\xad  !");
    // With autowrap off, each letter after column 20 overwrites the last column: "a" to "s" fill 0
    // to 18, and of t, u, v, w, x, y the last one stays.
    QTest::newRow("no autowrap") << QByteArray("\x1b[?7labcdefghijklmnopqrstuvwxy") << "abcdefghijklmnopqrsy";
    // After "abcdefgh" the cursor is at column 8; ESC[3D and ESC[1C bring it to 6, where '!'
    // replaces g. On the next row, ESC[A goes up to column 4, where '+' replaces e.
    QTest::newRow("text then cursor movement") << QByteArray("abcdefgh\x1b[3D\x1b[1C!\r\nnext\x1b[A+")
                                               << "abcd+f!h\nnext";
    // REP (ESC[3b) prints the last printed character, b, three more times.
    QTest::newRow("repeat plain text") << QByteArray("ab\x1b[3bc") << "abbbbc";
    // REP uses only its first parameter: 2;7; adds two b's. In ;9 the first parameter is empty and
    // means 1, so one more c follows the written one: "abbbccd".
    QTest::newRow("repeat with further parameters") << QByteArray("ab\x1b[2;7;bc\x1b[;9bd") << "abbbccd";
    // A control character inside a sequence runs, and the sequence goes on around it.
    QTest::newRow("repeat with a control character inside") << QByteArray("ab\x1b[\x01" "3bc") << "abbbbc";
    // A repeated wide character takes two cells each time: three 中 then z.
    QTest::newRow("repeat a wide character") << QByteArray("\xe4\xb8\xad\x1b[2bz") << QString::fromUtf8("中中中z");
    // REP repeats the whole character, base and combining mark, not the mark alone.
    QTest::newRow("repeat a combined character") << QByteArray("e\xcc\x81\x1b[2bz")
                                                 << QString::fromUtf8("e\xcc\x81" "e\xcc\x81" "e\xcc\x81" "z");
    // 0xff cannot begin a UTF-8 sequence, so it becomes U+FFFD.
    QTest::newRow("invalid UTF-8 replaced") << QByteArray("a\xff" "b") << QString::fromUtf8("a\xef\xbf\xbd" "b");
    // 0xcc opens a two-byte sequence, and 'y' cannot continue it: the start becomes U+FFFD and y
    // still prints.
    QTest::newRow("UTF-8 cut short by text") << QByteArray("e\xccy") << QString::fromUtf8("e\xef\xbf\xbdy");
    // Two of three bytes, then ESC: U+FFFD is printed, and ESC[1C skips one cell before z.
    QTest::newRow("UTF-8 cut short by a sequence") << QByteArray("\xe4\xb8\x1b[1Cz")
                                                   << QString::fromUtf8("\xef\xbf\xbd z");
    // U+0085 and U+009F are C1 controls sent as UTF-8 and are dropped; U+00A0 is printable and
    // kept.
    QTest::newRow("C1 controls written as characters are dropped") << QByteArray("a\xc2\x85" "b\xc2\x9f\xc2\xa0" "c")
                                                                  << QString::fromUtf8("ab\xc2\xa0" "c");
    // APC (ESC _), PM (ESC ^) and SOS (ESC X) strings are swallowed whole, whether ended by ST or
    // by BEL.
    QTest::newRow("strings the terminal ignores leave no trace")
        << QByteArray("a\x1b_apc\x1b\\b\x1b^pm\x1b\\c\x1bXsos\x07" "d") << "abcd";
    // The '[' after ESC ) starts a control sequence instead of naming a character set, so 1;2H
    // moves to column 2 and X replaces b.
    QTest::newRow("bracket after an intermediate begins a sequence") << QByteArray("abc\x1b)[1;2HX") << "aXc";
    // The ESC ( is left unfinished when the next ESC arrives; the new CSI homes the cursor and x
    // replaces a.
    QTest::newRow("escape cut short by another") << QByteArray("ab\x1b(\x1b[1;1Hx") << "xb";
    // An escape or sequence abandoned by a new ESC leaves nothing behind, also when the new one is a
    // string that libvterm never sees.
    QTest::newRow("escape abandoned for a string")
        << QByteArray("\x1b[1;3Hx\x1b" "7\x1b[1;1H\x1b\x1b_apc\x07" "8\xc3\xa9") << QString::fromUtf8("8\xc3\xa9x");
    // ESC[2 is abandoned by the APC string, so the D after it prints as a letter instead of moving
    // the cursor back two cells.
    QTest::newRow("sequence abandoned for a string") << QByteArray("abc\x1b[2\x1b_apc\x07" "D\xc3\xa9")
                                                     << QString::fromUtf8("abcD\xc3\xa9");
    // A byte that cannot stand in a sequence ends it and is swallowed; what follows is text.
    QTest::newRow("sequence given up at a non-ASCII byte") << QByteArray("\x1b[1;2\xffX") << "X";
    // After the intermediate '$', the digit 5 ends the sequence and is swallowed; H and X then
    // print as text.
    QTest::newRow("sequence given up at a digit after an intermediate") << QByteArray("\x1b[1$5HX") << "HX";
    // The character sets and origin mode are saved and restored with the cursor, by every way of
    // saving it.
    QTest::newRow("line drawing restored by ESC 8") << QByteArray("\x1b(0\x1b" "7\x1b(Bxx\x1b" "8qqqqqqqqqq\x1b(B|")
                                                    << QString::fromUtf8("──────────|");
    QTest::newRow("line drawing restored by CSI u") << QByteArray("\x1b(0\x1b[s\x1b(Bxx\x1b[uqq\x1b(B|")
                                                    << QString::fromUtf8("──|");
    QTest::newRow("line drawing restored by mode 1048") << QByteArray("\x1b(0\x1b[?1048h\x1b(Bxx\x1b[?1048lqq\x1b(B|")
                                                        << QString::fromUtf8("──|");
    QTest::newRow("line drawing restored leaving the alternate screen")
        << QByteArray("\x1b(0\x1b[?1049h\x1b(Bxx\x1b[?1049lqq\x1b(B|") << QString::fromUtf8("──|");
    QTest::newRow("shift out restored") << QByteArray("\x1b)0\x0e\x1b" "7\x0fxx\x1b" "8qq\x0f|")
                                        << QString::fromUtf8("──|");
    // ESC 7 saves ASCII; restoring it after ESC(0 brings ASCII back, so the second qq prints as
    // letters over the first.
    QTest::newRow("ASCII restored over line drawing") << QByteArray("\x1b" "7\x1b(0qq\x1b" "8qq|") << "qq|";
    // Origin mode is saved on, turned off, and turned back on by ESC 8, so ESC[1;1H means row 2,
    // the region's top.
    QTest::newRow("origin mode restored on") << QByteArray("\x1b[2;4r\x1b[?6h\x1b" "7\x1b[?6l\x1b" "8\x1b[1;1Hx")
                                             << "\nx";
    // Origin mode is saved off and turned on afterwards; ESC 8 turns it off again, so x lands on
    // row 1.
    QTest::newRow("origin mode restored off") << QByteArray("\x1b[2;4r\x1b" "7\x1b[?6h\x1b" "8\x1b[1;1Hx") << "x";
    // In the line drawing set '_' prints as a blank; after ESC(B it is an underscore again.
    QTest::newRow("underscore is blank in line drawing") << QByteArray("\x1b(0q_q\x1b(B_") << QString::fromUtf8("─ ─_");
    // ESC)0 only designates G1; '_' stays visible until SO shifts to G1, and SI switches back.
    QTest::newRow("underscore is blank in line drawing shifted in")
        << QByteArray("\x1b)0_\x0e_\x0f_") << QString::fromUtf8("_ _");
    // Switching between 80 and 132 columns keeps the width but clears, resets margins and homes.
    QTest::newRow("132 columns clears and homes") << QByteArray("abc\r\ndef\x1b[?3hx") << "x";
    QTest::newRow("80 columns clears and resets the region")
        << QByteArray("abc\x1b[2;4r\x1b[?6h\x1b[?3lx\x1b[5;1Hy\x1b[?6l") << "x\n\n\n\ny";
    // CSI s saves column 2; "cd" is written; CSI u goes back and X replaces c.
    QTest::newRow("cursor restored by CSI u") << QByteArray("ab\x1b[scd\x1b[uX") << "abXd";
}

void TestTerminalEmulator::screenText()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, expected);
    Fixture f;
    f.emulator.feed(input);
    QCOMPARE(f.trimmedText(), expected);
}

void TestTerminalEmulator::colours_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<uint>("foreground");
    QTest::addColumn<uint>("background");
    // The expected flags, as CellFlag bits converted to uint.
    QTest::addColumn<uint>("flags");

    QTest::newRow("default") << QByteArray("X") << CellColor::Default << CellColor::Default << 0u;
    QTest::newRow("ansi red") << QByteArray("\x1b[31mX") << CellColor::indexed(1) << CellColor::Default << 0u;
    // Bright backgrounds 100 to 107 map to indices 8 to 15, so 102 gives 10.
    QTest::newRow("bright background") << QByteArray("\x1b[102mX") << CellColor::Default << CellColor::indexed(10) << 0u;
    // 38;5;n and 48;5;n take indices 0 to 255 directly.
    QTest::newRow("256 colours") << QByteArray("\x1b[38;5;200;48;5;17mX") << CellColor::indexed(200)
                                 << CellColor::indexed(17) << 0u;
    QTest::newRow("true colour") << QByteArray("\x1b[38;2;1;2;3;48;2;250;251;252mX") << CellColor::rgb(1, 2, 3)
                                 << CellColor::rgb(250, 251, 252) << 0u;
    QTest::newRow("attributes") << QByteArray("\x1b[1;3;4;7mX") << CellColor::Default << CellColor::Default
                                << uint(CellFlag::Bold | CellFlag::Italic | CellFlag::Underline | CellFlag::Reverse);
    QTest::newRow("reset after colour") << QByteArray("\x1b[1;31;44m\x1b[0mX") << CellColor::Default
                                        << CellColor::Default << 0u;
    // The colon-separated forms must give the same colours as the semicolon forms.
    QTest::newRow("colon forms") << QByteArray("\x1b[38:2:1:2:3;48:5:200mX") << CellColor::rgb(1, 2, 3)
                                 << CellColor::indexed(200) << 0u;
    QTest::newRow("dim with a colour") << QByteArray("\x1b[2;31mX") << CellColor::indexed(1) << CellColor::Default
                                       << uint(CellFlag::Dim);
    QTest::newRow("concealed") << QByteArray("\x1b[8mX") << CellColor::Default << CellColor::Default
                               << uint(CellFlag::Conceal);
    QTest::newRow("dim and conceal off") << QByteArray("\x1b[1;2;8m\x1b[22;28mX") << CellColor::Default
                                         << CellColor::Default << 0u;
    // Bold brightens a basic colour given as 30-37 but not the same index given as 38;5;n.
    QTest::newRow("256-colour index below 8") << QByteArray("\x1b[38;5;1;48;5;4mX") << CellColor::indexed256(1)
                                              << CellColor::indexed256(4) << 0u;
    // Forms with sub-parameters are read by libvterm, which knows neither dim nor conceal nor the form
    // a colour came in.
    QTest::newRow("libvterm: dim, conceal and a 256-colour index")
        << QByteArray("\x1b[2;8;4:3;38:5:1;48;5;2mX") << CellColor::indexed256(1) << CellColor::indexed256(2)
        << uint(CellFlag::Dim | CellFlag::Conceal | CellFlag::Underline);
    // The 4:3 sub-parameter sends the whole list through libvterm; the later 31 replaces the
    // 256-colour 1 with basic red, so the result is indexed(1), not indexed256(1).
    QTest::newRow("libvterm: basic colour after a 256-colour one")
        << QByteArray("\x1b[38;5;1;4:3;31mX") << CellColor::indexed(1) << CellColor::Default << uint(CellFlag::Underline);
    QTest::newRow("libvterm: dim and conceal off") << QByteArray("\x1b[2;8m\x1b[22;28;4:3mX") << CellColor::Default
                                                   << CellColor::Default << uint(CellFlag::Underline);
    // The '>' marker makes this a key modifier setting, not SGR, so X keeps the default pen.
    QTest::newRow("key modifier setting is no colour change") << QByteArray("\x1b[>4;2mX") << CellColor::Default
                                                               << CellColor::Default << 0u;
    // 21 sets double underline; 24 clears every underline.
    QTest::newRow("double underline then off") << QByteArray("\x1b[21m\x1b[24mX") << CellColor::Default
                                               << CellColor::Default << 0u;
    // ESC 7 saves the red pen, ESC 8 brings it back over green on blue.
    QTest::newRow("pen restored with the cursor") << QByteArray("\x1b[31m\x1b" "7\x1b[32;44m\x1b" "8X")
                                                  << CellColor::indexed(1) << CellColor::Default << 0u;
    QTest::newRow("pen restored by CSI u") << QByteArray("\x1b[1;31m\x1b[s\x1b[0;32m\x1b[uX")
                                           << CellColor::indexed(1) << CellColor::Default << uint(CellFlag::Bold);
    QTest::newRow("pen restored leaving the alternate screen")
        << QByteArray("\x1b[31m\x1b[?1049h\x1b[32m\x1b[?1049lX") << CellColor::indexed(1) << CellColor::Default << 0u;
    // ESC c, a full reset, also clears bold and both colours.
    QTest::newRow("reset clears the pen") << QByteArray("\x1b[1;31;44m\x1b" "cX") << CellColor::Default
                                          << CellColor::Default << 0u;
    // 39 resets only the foreground; the blue background from 44 stays.
    QTest::newRow("default foreground keeps background") << QByteArray("\x1b[31;44m\x1b[39mX") << CellColor::Default
                                                         << CellColor::indexed(4) << 0u;
    // Lists that begin alike, and the longest list still remembered (16 bytes) and one longer.
    QTest::newRow("lists that begin alike") << QByteArray("\x1b[38;5;123m\x1b[38;5;12m\x1b[38;5;1;48;5;1mX")
                                            << CellColor::indexed256(1) << CellColor::indexed256(1) << 0u;
    // A list ending in ';' has an empty last parameter, read as 0: the reset clears the bold set
    // before.
    QTest::newRow("list ending in a separator") << QByteArray("\x1b[1m\x1b[1;mX") << CellColor::Default
                                                << CellColor::Default << 0u;
    // "38;2;255;254;253" is exactly 16 bytes, the longest parameter list still remembered.
    QTest::newRow("true colour in sixteen bytes") << QByteArray("\x1b[38;2;255;254;253mX") << CellColor::rgb(255, 254, 253)
                                                  << CellColor::Default << 0u;
    // A leading zero gives 17 bytes with the same colour, one longer than any list remembered; the
    // result must not differ.
    QTest::newRow("true colour in seventeen bytes") << QByteArray("\x1b[38;2;255;254;0253mX")
                                                    << CellColor::rgb(255, 254, 253) << CellColor::Default << 0u;
}

void TestTerminalEmulator::colours()
{
    QFETCH(QByteArray, input);
    QFETCH(uint, foreground);
    QFETCH(uint, background);
    QFETCH(uint, flags);
    Fixture f;
    f.emulator.feed(input);
    // The reference cell, from one whole read.
    const Cell cell = f.cell(0, 0);
    QCOMPARE(cell.ch, char32_t('X'));
    QCOMPARE(cell.style.foreground, foreground);
    QCOMPARE(cell.style.background, background);
    QCOMPARE(uint(cell.style.flags), flags);
    // With more output after it in the same read, a change is remembered by its bytes: the first
    // time and the times after, it must act the same.
    Fixture h;
    for (int time = 0; time < 3; ++time) {
        // ESC[0m and ESC[H restore the pen and home the cursor each time, and the 20 dots after X
        // keep the change from being the read's last bytes; all three passes must give the
        // reference cell.
        h.emulator.feed("\x1b[0m\x1b[H" + input + QByteArray(20, '.'));
        QVERIFY2(h.cell(0, 0) == cell, qPrintable(QString("with more output, time %1").arg(time)));
    }
    // In one read a colour change is read in one go; split, it is put together across reads first.
    for (qsizetype split = 1; split < input.size(); ++split) {
        Fixture g;
        // split runs from 1 to size - 1, so both pieces are non-empty; "\x1b[31mX" split at 3
        // gives "\x1b[3" and "1mX".
        g.emulator.feed(input.left(split));
        g.emulator.feed(input.mid(split));
        QVERIFY2(g.cell(0, 0) == cell, qPrintable(QString("split at %1").arg(split)));
    }
}

void TestTerminalEmulator::repeatedColourChangeActsOnTheCurrentPen_data()
{
    // A change is read into masks and colours that then act on whatever pen is current: the same
    // change on two different pens. Pen before "A": bold, red on green; before "B": underlined
    // magenta on the default background.
    QTest::addColumn<QByteArray>("parameters");
    QTest::addColumn<uint>("foregroundA");
    QTest::addColumn<uint>("backgroundA");
    QTest::addColumn<uint>("flagsA");
    QTest::addColumn<uint>("foregroundB");
    QTest::addColumn<uint>("backgroundB");
    QTest::addColumn<uint>("flagsB");

    // Basic colours by index: red 1, green 2, magenta 5.
    const uint red = CellColor::indexed(1), green = CellColor::indexed(2), magenta = CellColor::indexed(5);
    const uint none = CellColor::Default;
    const uint bold = CellFlag::Bold, underline = CellFlag::Underline, doubleUnderline = CellFlag::DoubleUnderline;
    const uint dim = CellFlag::Dim, conceal = CellFlag::Conceal;
    // 34 gives blue to both pens; A keeps its green background and bold, B its default background
    // and underline.
    QTest::newRow("16 colours") << QByteArray("34") << CellColor::indexed(4) << green << bold << CellColor::indexed(4)
                                << none << underline;
    // 104 maps to index 12, since bright backgrounds 100 to 107 map to 8 to 15.
    QTest::newRow("bright background") << QByteArray("104") << red << CellColor::indexed(12) << bold << magenta
                                       << CellColor::indexed(12) << underline;
    QTest::newRow("256 colours") << QByteArray("38;5;200") << CellColor::indexed(200) << green << bold
                                 << CellColor::indexed(200) << none << underline;
    QTest::newRow("true colour") << QByteArray("38;2;1;2;3") << CellColor::rgb(1, 2, 3) << green << bold
                                 << CellColor::rgb(1, 2, 3) << none << underline;
    QTest::newRow("background only") << QByteArray("48;5;17") << red << CellColor::indexed(17) << bold << magenta
                                     << CellColor::indexed(17) << underline;
    // Bold is added to the flags already set: A stays bold, B becomes bold and underlined.
    QTest::newRow("bold") << QByteArray("1") << red << green << bold << magenta << none << (bold | underline);
    QTest::newRow("bold off") << QByteArray("22") << red << green << 0u << magenta << none << underline;
    QTest::newRow("dim and conceal") << QByteArray("2;8") << red << green << (bold | dim | conceal) << magenta << none
                                     << (underline | dim | conceal);
    // 22 clears dim as well as bold, so after 2;22 neither remains.
    QTest::newRow("bold off ends dim too") << QByteArray("2;22") << red << green << 0u << magenta << none << underline;
    QTest::newRow("underline") << QByteArray("4") << red << green << (bold | underline) << magenta << none << underline;
    // 21 sets double underline and clears the single underline, so B's underline becomes double.
    QTest::newRow("double underline replaces underline") << QByteArray("21") << red << green << (bold | doubleUnderline)
                                                         << magenta << none << doubleUnderline;
    QTest::newRow("underline off") << QByteArray("24") << red << green << bold << magenta << none << 0u;
    // 7 then 27 cancels out, leaving both pens as they were.
    QTest::newRow("inverse on and off") << QByteArray("7;27") << red << green << bold << magenta << none << underline;
    QTest::newRow("reset") << QByteArray("0") << none << none << 0u << none << none << 0u;
    // ESC[m with no parameters means 0, a full reset.
    QTest::newRow("empty means reset") << QByteArray("") << none << none << 0u << none << none << 0u;
    QTest::newRow("reset then inverse") << QByteArray("0;7") << none << none << uint(CellFlag::Reverse) << none << none
                                        << uint(CellFlag::Reverse);
    // 39;49 reset both colours but leave bold and underline.
    QTest::newRow("default colours keep attributes") << QByteArray("39;49") << none << none << bold << none << none
                                                     << underline;
    QTest::newRow("both colours in true colour") << QByteArray("38;2;100;101;102;48;2;200;201;202")
                                          << CellColor::rgb(100, 101, 102) << CellColor::rgb(200, 201, 202) << bold
                                          << CellColor::rgb(100, 101, 102) << CellColor::rgb(200, 201, 202) << underline;
}

void TestTerminalEmulator::repeatedColourChangeActsOnTheCurrentPen()
{
    QFETCH(QByteArray, parameters);
    QFETCH(uint, foregroundA);
    QFETCH(uint, backgroundA);
    QFETCH(uint, flagsA);
    QFETCH(uint, foregroundB);
    QFETCH(uint, backgroundB);
    QFETCH(uint, flagsB);
    // The same parameters are wrapped as ESC[ ... m and applied to two different pens.
    const QByteArray change = "\x1b[" + parameters + "m";
    // Alone in a read, and with more output after it (then the second change is the first one
    // remembered).
    for (const QByteArray& after : {QByteArray(), QByteArray(20, '.')}) {
    Fixture f;
    // ESC[1;31;42m sets pen A (bold red on green) and ESC[0;4;35m sets pen B (underlined magenta);
    // the same change follows each.
    f.emulator.feed("\x1b[1;31;42m" + change + "A\x1b[0;4;35m" + change + "B" + after);
    const Cell a = f.cell(0, 0), b = f.cell(0, 1);
    QCOMPARE(a.ch, char32_t('A'));
    QCOMPARE(a.style.foreground, foregroundA);
    QCOMPARE(a.style.background, backgroundA);
    QCOMPARE(uint(a.style.flags), flagsA);
    QCOMPARE(b.ch, char32_t('B'));
    QCOMPARE(b.style.foreground, foregroundB);
    QCOMPARE(b.style.background, backgroundB);
    QCOMPARE(uint(b.style.flags), flagsB);
    }
}

void TestTerminalEmulator::replies_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expectedReply");

    // DSR 6 reports row;column, 1-based, ending in R.
    QTest::newRow("cursor position report") << QByteArray("\x1b[3;5H\x1b[6n") << QByteArray("\x1b[3;5R");
    QTest::newRow("device attributes") << QByteArray("\x1b[c") << QByteArray("\x1b[?1;2c");
    // DECRQM for mode 2026: the second number is 1 when set and 2 when reset.
    QTest::newRow("synchronized output supported, off") << QByteArray("\x1b[?2026$p") << QByteArray("\x1b[?2026;2$y");
    QTest::newRow("synchronized output supported, on")
        << QByteArray("\x1b[?2026h\x1b[?2026$p") << QByteArray("\x1b[?2026;1$y");
    // An OSC 52 query gets no answer and leaves the clipboard untouched; replies() also checks
    // that no clipboard text was set.
    QTest::newRow("clipboard query unanswered") << QByteArray("\x1b]52;c;?\x07") << QByteArray();
    QTest::newRow("colour set unanswered") << QByteArray("\x1b]11;#ffffff\x07") << QByteArray();
    // "hello world" and "red" fill 14 columns, so the cursor is at column 15 of row 1; the colour
    // change in between moves nothing.
    QTest::newRow("cursor report after plain text") << QByteArray("hello world\x1b[31mred\x1b[6n")
                                                    << QByteArray("\x1b[1;15R");
    QTest::newRow("plain text sends nothing") << QByteArray("hello") << QByteArray();
    // DECRQSS for SGR: 1$r marks a valid answer, and the list starts with 0 followed by the
    // attributes in force.
    QTest::newRow("status request for a known setting")
        << QByteArray("\x1b[1;31;48;2;1;2;3m\x1bP$qm\x1b\\") << QByteArray("\x1bP1$r0;1;31;48;2;1;2;3m\x1b\\");
    QTest::newRow("status request keeps dim, conceal and a 256-colour index")
        << QByteArray("\x1b[2;8;38;5;1m\x1bP$qm\x1b\\") << QByteArray("\x1bP1$r0;2;8;38;5;1m\x1b\\");
    QTest::newRow("status request for the scrolling region")
        << QByteArray("\x1b[2;4r\x1bP$qr\x1b\\") << QByteArray("\x1bP1$r2;4r\x1b\\");
    // A control byte inside the request makes it unknown: 0$r with nothing after it.
    QTest::newRow("status request with a control character inside") << QByteArray("\x1bP$\x01q272e\x1b\\")
                                                                    << QByteArray("\x1bP0$r\x1b\\");
    // An unrecognised setting is answered with 0$r and no value.
    QTest::newRow("status request for an unknown setting") << QByteArray("\x1bP$q272e\x1b\\")
                                                           << QByteArray("\x1bP0$r\x1b\\");
    // In origin mode the cursor is reported from the scrolling region's top and the left margin.
    QTest::newRow("cursor report in origin mode") << QByteArray("\x1b[2;5r\x1b[?6h\x1b[3;4H\x1b[6n")
                                                  << QByteArray("\x1b[3;4R");
    // The DEC form ESC[?6n is answered with a '?' after the CSI.
    QTest::newRow("cursor report in origin mode, DEC form") << QByteArray("\x1b[2;5r\x1b[?6h\x1b[3;4H\x1b[?6n")
                                                            << QByteArray("\x1b[?3;4R");
    // ?69h enables left and right margins, set to columns 3 to 10; with region rows 2 to 5 and
    // origin on, ESC[1;2H is screen row 2, column 4, reported as 1;2.
    QTest::newRow("cursor report in origin mode with margins")
        << QByteArray("\x1b[?69h\x1b[3;10s\x1b[2;5r\x1b[?6h\x1b[1;2H\x1b[6n") << QByteArray("\x1b[1;2R");
    // With origin mode off, positions are absolute again: ESC[4;4H is reported as 4;4.
    QTest::newRow("cursor report after leaving origin mode")
        << QByteArray("\x1b[2;5r\x1b[?6h\x1b[3;4H\x1b[?6l\x1b[4;4H\x1b[6n") << QByteArray("\x1b[4;4R");
    // Switching to 132 columns homes the cursor, wherever it was.
    QTest::newRow("column switch homes the cursor") << QByteArray("abc\r\nde\x1b[?3h\x1b[6n") << QByteArray("\x1b[1;1R");
    QTest::newRow("alternate screen reported off") << QByteArray("\x1b[?1049$p") << QByteArray("\x1b[?1049;2$y");
    QTest::newRow("alternate screen reported on") << QByteArray("\x1b[?1049h\x1b[?1049$p") << QByteArray("\x1b[?1049;1$y");
    QTest::newRow("alternate screen without saving the cursor reported on")
        << QByteArray("\x1b[?1047h\x1b[?1047$p") << QByteArray("\x1b[?1047;1$y");
    QTest::newRow("alternate screen reported off after leaving it")
        << QByteArray("\x1b[?1049h\x1b[?1049l\x1b[?1049$p") << QByteArray("\x1b[?1049;2$y");
    // The cursor never blinks: its style is reported as the steady form of its shape.
    QTest::newRow("cursor style at start") << QByteArray("\x1bP$q q\x1b\\") << QByteArray("\x1bP1$r2 q\x1b\\");
    // 1 (blinking block) is reported as 2, its steady form.
    QTest::newRow("cursor style, blinking block asked for") << QByteArray("\x1b[1 q\x1bP$q q\x1b\\")
                                                          << QByteArray("\x1bP1$r2 q\x1b\\");
    // 3 (blinking underline) becomes 4, the steady underline.
    QTest::newRow("cursor style, underline") << QByteArray("\x1b[3 q\x1bP$q q\x1b\\") << QByteArray("\x1bP1$r4 q\x1b\\");
    // 6, the steady bar, is reported unchanged.
    QTest::newRow("cursor style, bar") << QByteArray("\x1b[6 q\x1bP$q q\x1b\\") << QByteArray("\x1bP1$r6 q\x1b\\");
}

void TestTerminalEmulator::replies()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expectedReply);
    Fixture f;
    f.emulator.feed(input);
    QCOMPARE(f.replies, expectedReply);
    QVERIFY(f.clipboard.isEmpty());
}

void TestTerminalEmulator::colourQueriesAreAnswered_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expectedReply");

    // Background 0x12, 0x14, 0x18 is set at the call to setDefaultColors; each 8-bit channel is
    // repeated to fill 16 bits, 12 becoming 1212. The reply ends with BEL, like the query.
    QTest::newRow("background, ended by BEL") << QByteArray("\x1b]11;?\x07") << QByteArray("\x1b]11;rgb:1212/1414/1818\x07");
    // Ended by ST, the reply ends with ST as well.
    QTest::newRow("text colour, ended by ST") << QByteArray("\x1b]10;?\x1b\\")
                                              << QByteArray("\x1b]10;rgb:ebeb/ecec/f0f0\x1b\\");
    QTest::newRow("cursor colour") << QByteArray("\x1b]12;?\x07") << QByteArray("\x1b]12;rgb:0404/5959/fefe\x07");
    // A second '?' goes on to the next numbered colour, 11; each is answered in a reply of its
    // own.
    QTest::newRow("text colour going on to the background")
        << QByteArray("\x1b]10;?;?\x07") << QByteArray("\x1b]10;rgb:ebeb/ecec/f0f0\x07\x1b]11;rgb:1212/1414/1818\x07");
    // OSC 4 takes index;? pairs, and each pair gets its own OSC 4 reply.
    QTest::newRow("palette entries") << QByteArray("\x1b]4;1;?;12;?\x1b\\")
                                     << QByteArray("\x1b]4;1;rgb:e0e0/0000/0000\x1b\\\x1b]4;12;rgb:6a6a/a8a8/ffff\x1b\\");
    // The 256-colour entries are xterm's: a cube of levels 0, 95, 135, 175, 215 and 255, then greys
    // from 8 up by 10.
    QTest::newRow("colour cube and grey ramp") << QByteArray("\x1b]4;17;?;67;?;231;?;232;?;255;?\x07")
                                               << QByteArray("\x1b]4;17;rgb:0000/0000/5f5f\x07\x1b]4;67;rgb:5f5f/8787/afaf\x07"
                                                             "\x1b]4;231;rgb:ffff/ffff/ffff\x07\x1b]4;232;rgb:0808/0808/0808\x07"
                                                             "\x1b]4;255;rgb:eeee/eeee/eeee\x07");
    // Indices run from 0 to 255, so 256 gets no reply. Index 255 is the last grey, 8 + 23 × 10 =
    // 238, hex ee; index 67 is 16 + 1×36 + 2×6 + 3, levels 95, 135, 175, hex 5f, 87, af.
    QTest::newRow("palette entry out of range") << QByteArray("\x1b]4;256;?\x07") << QByteArray();
    // Neither -1 nor x is an index: no reply is sent at all.
    QTest::newRow("palette entry not a number") << QByteArray("\x1b]4;-1;?;x;?\x07") << QByteArray();
    // Joined into one input here; the split across reads happens only in the byte-by-byte pass.
    QTest::newRow("query split across reads") << QByteArray("\x1b]11;") + QByteArray("?\x07")
                                              << QByteArray("\x1b]11;rgb:1212/1414/1818\x07");
}

void TestTerminalEmulator::colourQueriesAreAnswered()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expectedReply);
    Fixture f;
    // Text, background and cursor colours, in the order the replies for 10, 11 and 12 show.
    f.emulator.setDefaultColors(qRgb(0xEB, 0xEC, 0xF0), qRgb(0x12, 0x14, 0x18), qRgb(0x04, 0x59, 0xFE));
    // Fed one byte at a time as well as whole: the answer must not depend on how reads fall.
    for (const bool byteByByte : {false, true}) {
        f.replies.clear();
        if (byteByByte) {
            for (char c : input)
                f.emulator.feed(&c, 1);
        } else {
            f.emulator.feed(input);
        }
        QCOMPARE(f.replies, expectedReply);
    }
    // Queries print nothing on the screen.
    QCOMPARE(f.trimmedText(), QString());
}

// An emoji with a skin tone, emoji joined by zero-width joiners and a symbol asking for its emoji
// form are one character two cells wide, on every road text takes through the emulator.
void TestTerminalEmulator::emojiSequencesTakeTwoCells_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("column");          // where the sequence is expected
    QTest::addColumn<QString>("sequence");
    QTest::addColumn<int>("barColumn");       // where the "|" after it lands

    const QByteArray thumbsUp = "\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd";                                 // with a skin tone
    const QByteArray family = "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7";   // three joined
    const QByteArray heart = "\xe2\x9d\xa4\xef\xb8\x8f";                                               // emoji form
    const QByteArray englandFlag = "\xf0\x9f\x8f\xb4\xf3\xa0\x81\xa7\xf3\xa0\x81\xa2\xf3\xa0\x81\xa5\xf3\xa0\x81\xae"
                                   "\xf3\xa0\x81\xa7\xf3\xa0\x81\xbf";                            // tag sequence

    // The sequence fills columns 0 and 1, so the bar lands at 2.
    QTest::newRow("skin tone") << thumbsUp + "|" << 0 << QString::fromUtf8(thumbsUp) << 2;
    // "a" takes column 0 and the family columns 1 and 2; the bar is at 3.
    QTest::newRow("joined family") << "a" + family + "|" << 1 << QString::fromUtf8(family) << 3;
    QTest::newRow("emoji form") << heart + "|" << 0 << QString::fromUtf8(heart) << 2;
    QTest::newRow("tag sequence") << englandFlag + "|" << 0 << QString::fromUtf8(englandFlag) << 2;
    // 中 fills 0 and 1, the sequence 2 and 3, 中 4 and 5, and the bar 6.
    QTest::newRow("among wide characters") << "\xe4\xb8\xad" + thumbsUp + "\xe4\xb8\xad|" << 2
                                           << QString::fromUtf8(thumbsUp) << 6;
    // The last character of a read goes through libvterm, as do text in insert mode and text that
    // reaches the row's end.
    QTest::newRow("at the end of a read") << "ab" + thumbsUp << 2 << QString::fromUtf8(thumbsUp) << -1;
    // In insert mode every character takes the slower road, and the width must still be two.
    QTest::newRow("in insert mode") << "\x1b[4h" + family + "|\x1b[4l" << 0 << QString::fromUtf8(family) << 2;
    // The line drawing set leaves the sequence alone; q prints a line at column 2 and the bar
    // comes at 3.
    QTest::newRow("in line drawing mode") << "\x1b(0" + heart + "q\x1b(B|" << 0 << QString::fromUtf8(heart) << 3;
    // At column 20 a two-cell sequence cannot fit, so it moves to the next row: absolute cell 20,
    // row 1, column 0, with the bar at 22.
    QTest::newRow("wrapping at the row's end") << "\x1b[1;20H" + thumbsUp + "|" << 20 << QString::fromUtf8(thumbsUp) << 22;
    // REP 2 adds two copies at 2 and 4; the check looks at the last copy, at column 4, with the
    // bar at 6.
    QTest::newRow("repeated") << thumbsUp + "\x1b[2b|" << 4 << QString::fromUtf8(thumbsUp) << 6;
    // Through insert mode, REP 1 puts one copy at 2, and the bar follows at 4.
    QTest::newRow("repeated through libvterm") << "\x1b[4h" + thumbsUp + "\x1b[1b|\x1b[4l" << 2
                                               << QString::fromUtf8(thumbsUp) << 4;
    const QByteArray germany = "\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa";   // two regional indicators
    const QByteArray letterF = "\xf0\x9f\x87\xab";
    // Two regional indicators form one flag, two cells wide.
    QTest::newRow("country flag") << germany + "|" << 0 << QString::fromUtf8(germany) << 2;
    // A second pair starts a new flag at column 2.
    QTest::newRow("country flags side by side") << germany + germany + "|" << 2 << QString::fromUtf8(germany) << 4;
    QTest::newRow("country flag through libvterm") << "\x1b[4h" + germany + "|\x1b[4l" << 0 << QString::fromUtf8(germany)
                                                  << 2;
    // At the read's end nothing follows, so the bar check is skipped with -1.
    QTest::newRow("country flag at the end of a read") << "ab" + germany << 2 << QString::fromUtf8(germany) << -1;
    // After a pair, a third indicator starts a character of its own; only the first flag is
    // checked.
    QTest::newRow("a third regional indicator is a letter of its own") << germany + letterF + "|" << 0
                                                                       << QString::fromUtf8(germany) << -1;
    // The joiner also shapes letters of other scripts: those are not made into one cell.
    QTest::newRow("joiner between letters") << QByteArray("\xe0\xa4\x95\xe0\xa5\x8d\xe2\x80\x8d\xe0\xa4\xb7|") << -1
                                            << QString() << 2;
    // The character libvterm is handed in place of a sequence prints as itself.
    QTest::newRow("stand-in character itself") << QByteArray("\xf0\xbf\xbf\xbd\x1b[4h\xf0\xbf\xbf\xbd" "a\x1b[4l|") << 2
                                               << QString::fromUtf8("\xf0\xbf\xbf\xbd") << 5;
}

void TestTerminalEmulator::emojiSequencesTakeTwoCells()
{
    QFETCH(QByteArray, input);
    QFETCH(int, column);
    QFETCH(QString, sequence);
    QFETCH(int, barColumn);
    Fixture f(3, 20);
    f.emulator.feed(input);
    // Turns an absolute cell number into row at / 20 and column at % 20, matching the 20-column
    // fixture; appendCharacters writes out the full text a cell stands for.
    auto cellText = [&](int at) {
        QString text;
        f.emulator.screen().appendCharacters(f.cell(at / 20, at % 20).ch, text);
        return text;
    };
    // -1 skips the sequence checks.
    if (column >= 0) {
        QCOMPARE(cellText(column), sequence);
        // The sequence cell is two wide and the cell after it, which may be on the next row, is
        // zero wide.
        QCOMPARE(int(f.cell(column / 20, column % 20).width), 2);
        QCOMPARE(int(f.cell((column + 1) / 20, (column + 1) % 20).width), 0);
    }
    if (barColumn >= 0)
        QCOMPARE(cellText(barColumn), QStringLiteral("|"));
}

void TestTerminalEmulator::reverseVideoScreenMode()
{
    Fixture f;
    QSignalSpy changes(&f.emulator, &TerminalEmulator::screenChanged);
    // DECSCNM (?5h) swaps the look of every cell, so one screenChanged is emitted and the whole
    // screen is marked damaged.
    f.emulator.feed("\x1b[?5h");
    QVERIFY(f.emulator.isReverseVideo());
    QCOMPARE(changes.count(), 1);
    QVERIFY(f.emulator.screen().wholeScreenDamaged());
    f.emulator.feed("\x1b[?5l");
    QVERIFY(!f.emulator.isReverseVideo());
}

void TestTerminalEmulator::stringsSplitAtEveryOffset()
{
    // Mixes an OSC 52 clipboard set (base64 of "héllo"), an OSC 0 title ended by ST, a DCS request
    // and red text; split runs from 0 to size inclusive, so one of the two reads may be empty.
    const QByteArray stream = QByteArray("ab\x1b]52;c;") + QByteArray("h\xc3\xa9llo").toBase64()
                              + "\x07" "cd\x1b]0;a title\x1b\\ef\x1bP+q544e\x1b\\\x1b[31mgh\x1b[0m";
    for (int split = 0; split <= stream.size(); ++split) {
        Fixture f;
        f.emulator.feed(stream.left(split));
        f.emulator.feed(stream.mid(split));
        QVERIFY2(f.trimmedText() == "abcdefgh", qPrintable(QString("split at %1: %2").arg(split).arg(f.trimmedText())));
        // Exactly one clipboard text, decoded from base64 and then from UTF-8, whatever the split.
        QCOMPARE(f.clipboard, QStringList{QString::fromUtf8("h\xc3\xa9llo")});
        // "abcdef" fill columns 0 to 5, so 'g', the first red letter, sits at column 6.
        QCOMPARE(f.cell(0, 6).style.foreground, CellColor::indexed(1));
    }
    // One byte per read.
    Fixture f;
    // Every byte in a read of its own.
    for (char byte : stream)
        f.emulator.feed(&byte, 1);
    QCOMPARE(f.trimmedText(), QString("abcdefgh"));
    QCOMPARE(f.clipboard.size(), 1);
}

// libvterm stores the parameters of a control sequence in a fixed array and writes further ones past
// it (over its own callbacks: the screen then stops following resizes and freeing it crashes).
// A character split across reads is put together; one cut short by another byte becomes U+FFFD,
// wherever the reads are cut.
void TestTerminalEmulator::utf8SplitAtEveryOffset()
{
    // Complete characters of two, three and four bytes, plus a three-byte start cut short by 'd'
    // and a lone 0xc3 cut short by CR.
    const QByteArray input("a\xe4\xb8\xad" "b\xf0\x9f\x98\x80" "c\xe4" "d\xcc\x81\xc3\r\n" "e\xe2\x94\x80\xc3\xa9\xcc\x81x");
    // Each cut-short start becomes U+FFFD, and the CR LF after the lone 0xc3 still breaks the
    // line.
    const QString expected = QString::fromUtf8("a\xe4\xb8\xad" "b\xf0\x9f\x98\x80" "c\xef\xbf\xbd" "d\xcc\x81\xef\xbf\xbd\n"
                                               "e\xe2\x94\x80\xc3\xa9\xcc\x81x");
    // Every cut, including those inside a character, from 0 to size.
    for (qsizetype cut = 0; cut <= input.size(); ++cut) {
        Fixture f;
        f.emulator.feed(input.left(cut));
        f.emulator.feed(input.mid(cut));
        QCOMPARE(f.trimmedText(), expected);
    }
    Fixture f;
    for (char byte : input)
        f.emulator.feed(QByteArray(1, byte));
    QCOMPARE(f.trimmedText(), expected);
}

void TestTerminalEmulator::sequencesWithTooManyParametersAreDropped()
{
    // The ?1 mode with 20 separators and the 300-separator H are dropped, so a, b and c stay
    // together. The SGR list with 17 entries is still applied. ESC[ with 30 separators is
    // abandoned for ESC[31m, and CAN (0x18) cancels the 20 colons. The ten separators after the
    // last '[' print as text.
    const QByteArray stream = "a\x1b[?1" + QByteArray(20, ';') + "0hb\x1b[" + QByteArray(300, ';') + "Hc"
                              + "\x1b[0;1;3;4;5;7;9;22;23;24;25;27;29;39;49;1;32md"   // many, but ours to parse
                              + "\x1b[" + QByteArray(30, ';') + "\x1b[31me\x1b[" + QByteArray(20, ':') + "\x18" "f"
                              // cut short by a sequence that is dropped: libvterm never sees the ESC
                              + "\x1b[;;;;;;;;;;\x1b[" + QByteArray(16, ':') + "[" + QByteArray(10, ';') + "\x1b[0m";
    for (int split = 0; split <= stream.size(); ++split) {
        Fixture f;
        f.emulator.feed(stream.left(split));
        f.emulator.feed(stream.mid(split));
        QVERIFY2(f.trimmedText() == "abcdef" + QString(10, ';'),
                 qPrintable(QString("split at %1: %2").arg(split).arg(f.trimmedText())));
        // The long list turns each attribute on and then off again (22, 23, 24, 25, 27, 29, 39,
        // 49), then sets 1 and 32: d is just bold green.
        QCOMPARE(f.cell(0, 3).style, (CellStyle{CellColor::indexed(2), CellColor::Default, CellFlag::Bold}));
        // 'e' is red from the ESC[31m that cut off the 30-separator sequence.
        QCOMPARE(f.cell(0, 4).style.foreground, CellColor::indexed(1));
        // Checked at every split point, so no split of the over-long sequences leaves the emulator
        // unable to resize.
        f.emulator.resize(3, 7);
        QCOMPARE(f.emulator.screen().rows(), 3);
        QCOMPARE(f.emulator.screen().columns(), 7);
    }
}

void TestTerminalEmulator::clipboardIsCappedAndNeverRead()
{
    Fixture f;
    // One byte over MaxClipboardBytes: the set is refused, and the x after the string still
    // prints.
    const QByteArray big(TerminalEmulator::MaxClipboardBytes + 1, 'a');
    f.emulator.feed("\x1b]52;c;" + big.toBase64() + "\x07" "x");
    // '*' is not base64, so this set is refused too, and y prints.
    f.emulator.feed("\x1b]52;c;not*base64\x07" "y");
    QVERIFY(f.clipboard.isEmpty());
    QCOMPARE(f.trimmedText(), QString("xy"));
    // An ST terminator works like BEL, and this short set is passed on.
    f.emulator.feed("\x1b]52;c;" + QByteArray("fine").toBase64() + "\x1b\\");
    QCOMPARE(f.clipboard, QStringList{"fine"});
    // No clipboard set produces a reply.
    QVERIFY(f.replies.isEmpty());
}

void TestTerminalEmulator::synchronizedOutput()
{
    Fixture f;
    QSignalSpy held(&f.emulator, &TerminalEmulator::outputHeldChanged);
    // The mode number is split across two reads; holding starts only once the sequence is
    // complete.
    f.emulator.feed("\x1b[?20");
    QVERIFY(!f.emulator.isOutputHeld());
    f.emulator.feed("26hframe");
    QVERIFY(f.emulator.isOutputHeld());
    QCOMPARE(f.trimmedText(), QString("frame"));   // the model keeps up; only painting waits
    f.emulator.feed("\x1b[?2026l");
    QVERIFY(!f.emulator.isOutputHeld());
    // One change on and one off.
    QCOMPARE(held.count(), 2);

    // 2026 in a list with another mode still turns holding on.
    f.emulator.feed("\x1b[?25;2026h");
    QVERIFY(f.emulator.isOutputHeld());
    // A resize ends the hold at once.
    f.emulator.resize(6, 30);
    QVERIFY(!f.emulator.isOutputHeld());

    // A program that never ends its update does not freeze the view.
    f.emulator.feed("\x1b[?2026h");
    QVERIFY(f.emulator.isOutputHeld());
    // Not ended by the program, the hold lifts on its own; the test allows up to 30 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!f.emulator.isOutputHeld(), 30000);
}

void TestTerminalEmulator::eraseHistoryKeepsScreen()
{
    Fixture f;
    f.emulator.feed(numberedLines(12) + "tail");
    QCOMPARE(f.emulator.screen().scrollback().size(), 8);
    const long long top = f.emulator.screen().screenTopLine();
    const QString screen = f.text();
    // ED 3 empties the history but leaves the screen.
    f.emulator.feed("\x1b[3J");
    QCOMPARE(f.emulator.screen().scrollback().size(), 0);
    QCOMPARE(f.text(), screen);
    QCOMPARE(f.emulator.screen().screenTopLine(), top);   // absolute line numbers do not move back
    f.emulator.feed("\x1b[2J");
    QCOMPARE(f.emulator.screen().scrollback().size(), 0);  // erasing the screen adds nothing to the history
}

void TestTerminalEmulator::historyOrderAndCapacity()
{
    Fixture f;
    // 10030 lines and an empty one make 10031; 5 rows stay, so 10026 scroll off, and the cap of
    // 10000 drops the oldest 26.
    f.emulator.feed(numberedLines(10030));
    const TerminalScreen& screen = f.emulator.screen();
    QCOMPARE(screen.scrollback().size(), 10000);
    // 10030 lines and an empty one under the cursor: 4 lines stay on the screen.
    QCOMPARE(screen.lineText(screen.firstLine()), QString("line 26"));
    QCOMPARE(screen.lineText(screen.screenTopLine() - 1), QString("line 10025"));
    QCOMPARE(screen.lineText(screen.screenTopLine()), QString("line 10026"));
    // Samples every 997th line: firstLine + k must hold "line k + 26".
    for (long long line = screen.firstLine(); line < screen.screenTopLine(); line += 997)
        QCOMPARE(screen.lineText(line), QString("line %1").arg(line - screen.firstLine() + 26));

    // Colours survive the trip into the history.
    Fixture g;
    // "green" fills columns 0 to 4 in green, the space at 5 is plain, "bg" fills 6 and 7 on the
    // RGB background, and 8 is plain. With 7 lines on 5 rows, this line is the oldest in the
    // history.
    g.emulator.feed("\x1b[32mgreen\x1b[0m \x1b[48;2;1;2;3mbg\x1b[0m\r\n" + numberedLines(5));
    std::vector<Cell> cells;
    g.emulator.screen().lineCells(g.emulator.screen().firstLine(), cells);
    QCOMPARE(cells[0].style.foreground, CellColor::indexed(2));
    QCOMPARE(cells[5].style.foreground, CellColor::Default);
    QCOMPARE(cells[6].style.background, CellColor::rgb(1, 2, 3));
    QCOMPARE(cells[8].style.background, CellColor::Default);
}

void TestTerminalEmulator::historyKeepsThousandsOfStyles()
{
    // A thousand colours, each used again after the history's style table has grown on the way.
    auto colour = [](int line) { return CellColor::rgb(uint8_t(line % 1000), uint8_t((line % 1000) >> 8), 7); };
    QByteArray output;
    constexpr int Lines = 3000;
    for (int line = 0; line < Lines; ++line) {
        const uint c = colour(line);
        // Red and green come back out of the packed value to build the SGR.
        output += "\x1b[38;2;" + QByteArray::number((c >> 16) & 0xff) + ";" + QByteArray::number((c >> 8) & 0xff)
                  + ";7mx\x1b[1my\x1b[0m\r\n";
    }
    Fixture f;
    f.emulator.feed(output);
    const TerminalScreen& screen = f.emulator.screen();
    // 3000 lines and an empty one make 3001; 5 rows stay, so 2996, that is Lines - 4, go into the
    // history.
    QCOMPARE(screen.scrollback().size(), Lines - 4);
    // Each colour appears once plain and once bold, making 2000, plus the default style for the
    // cells after them.
    QCOMPARE(screen.scrollback().styleCount(), size_t(2 * 1000 + 1));   // each style once, and the default
    std::vector<Cell> cells;
    for (int line = 0; line < Lines - 4; ++line) {
        screen.lineCells(screen.firstLine() + line, cells);
        // Cell 0 is the plain x, cell 1 the bold y, and cell 2 already the default pen.
        QCOMPARE(cells[0].style.foreground, colour(line));
        QCOMPARE(uint(cells[0].style.flags), 0u);
        QCOMPARE(cells[1].style.foreground, colour(line));
        QCOMPARE(uint(cells[1].style.flags), uint(CellFlag::Bold));
        QCOMPARE(cells[2].style.foreground, CellColor::Default);
    }
}

void TestTerminalEmulator::fullHistoryKeepsLinesOfEverySize()
{
    // Once full, the history reuses the storage of the lines it drops for lines of other lengths,
    // styles and characters: every kept line must read back as it went in. From line 100 on, the
    // lines are full rows of characters beyond ASCII, which no longer fit where the shorter ones
    // lay: the storage grows while the lines wrap around its end.
    constexpr int Capacity = 8, Columns = 120;
    // Used directly, with room for 8 lines.
    Scrollback history(Capacity);
    auto lineCells = [](int line) {
        std::vector<Cell> cells(size_t(line >= 100 ? Columns : 1 + (line * 37) % Columns));
        for (size_t c = 0; c < cells.size(); ++c) {
            cells[c].ch = (line + int(c)) % 5 == 0 || (line >= 100 && c % 2 == 0) ? U'\u00e9' : char32_t('a' + (line + int(c)) % 26);
            // Every fourth group of three cells, shifting with the line, gets an indexed
            // foreground.
            if ((line + int(c / 3)) % 4 == 0)
                cells[c].style.foreground = CellColor::indexed(uint8_t(line + c / 3));
        }
        return cells;
    };
    std::vector<Cell> out;
    for (int line = 0; line < 200; ++line) {
        const std::vector<Cell> cells = lineCells(line);
        // Every third line is marked as wrapped.
        history.push(cells.data(), int(cells.size()), line % 3 == 0);
        // Every seventh line is taken back and pushed again.
        if (line % 7 == 6) {
            // Taken back (the screen grew taller) and pushed again: its place is free once more.
            bool wrapped = false;
            // Returns the newest line's cells and wrap flag; the comparison covers only the pushed
            // cells.
            out = history.popNewest(Columns, &wrapped);
            QCOMPARE(wrapped, line % 3 == 0);
            QVERIFY(std::equal(cells.begin(), cells.end(), out.begin()));
            history.push(cells.data(), int(cells.size()), line % 3 == 0);
        }
        // Until 8 lines are in, all are kept; after that, the newest 8.
        const int kept = std::min(line + 1, Capacity);
        QCOMPARE(history.size(), kept);
        for (int k = 0; k < kept; ++k) {
            const int pushed = line - kept + 1 + k;
            const std::vector<Cell> expected = lineCells(pushed);
            // Fills out to Columns cells; anything past the pushed cells must be a default Cell.
            history.cells(k, Columns, out);
            for (size_t c = 0; c < expected.size(); ++c)
                QVERIFY2(out[c] == expected[c], qPrintable(QString("line %1, column %2").arg(pushed).arg(c)));
            QVERIFY(std::all_of(out.begin() + qsizetype(expected.size()), out.end(), [](const Cell& c) { return c == Cell{}; }));
            QCOMPARE(history.isWrapped(k), pushed % 3 == 0);
        }
    }
}

void TestTerminalEmulator::historyKeepsEveryCell_data()
{
    // One style per character: '.' default, 'r' red, 'b' bold, 'B' red and bold, 'g' on a true
    // colour background. A '_' in the text is a blank cell; a CJK character takes two cells.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("styles");
    // 17 cells, more than four groups of four.
    QTest::newRow("ascii over several groups of four") << QString("abcdefghijklmnopq") << QByteArray(".................");
    QTest::newRow("style changes inside a group") << QString("abcdefghij") << QByteArray("..rrrr.bBB");
    QTest::newRow("only the attributes change") << QString("abcdefgh") << QByteArray("rrrBBBrr");
    QTest::newRow("only the background changes") << QString("abcdefgh") << QByteArray("....gggg");
    QTest::newRow("spaces and blanks") << QString("ab _ cd__ef") << QByteArray("...........");
    QTest::newRow("blanks with a background at the end") << QString("abcd____") << QByteArray("....gggg");
    QTest::newRow("beyond ascii, below 256") << QString("caf\u00e9 na\u00efve \u00ff\u00a0x") << QByteArray("..............");
    // U+0120, U+0161 and U+0100 have the low bytes of a space, an 'a' and zero, and must come back
    // whole.
    QTest::newRow("low byte of a space, an a or nothing") << QString("ab\u0120\u0161\u0100\u2020cd") << QByteArray("rrrrrrrr");
    QTest::newRow("delete and tilde") << QString("a\x7f~bcdef") << QByteArray("........");
    // Styles count code points, not cells: each wide character has one style letter, shared by
    // both its cells.
    QTest::newRow("wide characters") << QString("ab\u4e2d\u6587cdefg") << QByteArray("..rr.....");
    QTest::newRow("wide character at the end") << QString("abcdefg\u5b57") << QByteArray(".......r");
    QTest::newRow("box drawing") << QString("\u2500\u2500\u2502abcd\u2500") << QByteArray("bbb....b");
}

void TestTerminalEmulator::historyKeepsEveryCell()
{
    // Lines go into the history a group of cells at a time where they can: every cell must read
    // back as it went in (a space comes back as a blank, which looks the same).
    QFETCH(QString, text);
    QFETCH(QByteArray, styles);
    const QList<uint> codePoints = text.toUcs4();
    // One style letter per code point.
    QCOMPARE(codePoints.size(), styles.size());
    auto style = [](char name) {
        CellStyle s;
        if (name == 'r' || name == 'B')
            s.foreground = CellColor::indexed(1);
        if (name == 'b' || name == 'B')
            s.flags = CellFlag::Bold;
        if (name == 'g')
            s.background = CellColor::rgb(1, 2, 3);
        return s;
    };
    std::vector<Cell> cells;
    for (qsizetype i = 0; i < codePoints.size(); ++i) {
        Cell cell;
        // '_' stands for a blank cell, character 0.
        cell.ch = codePoints[i] == '_' ? 0 : char32_t(codePoints[i]);
        cell.style = style(styles[i]);
        // Here every code point at or above U+4E00 is wide; box drawing, at U+2500, stays narrow.
        const bool wide = codePoints[i] >= 0x4e00;
        cell.width = wide ? 2 : 1;
        cells.push_back(cell);
        // A wide character is followed by a zero-width cell with the same style.
        if (wide) {
            cell.ch = 0;
            cell.width = 0;
            cells.push_back(cell);
        }
    }
    Scrollback history(4);
    history.push(cells.data(), int(cells.size()), false);
    std::vector<Cell> out;
    // Three more columns than cells, so the check below sees blank cells past the line.
    const int columns = int(cells.size()) + 3;
    history.cells(0, columns, out);
    for (size_t c = 0; c < cells.size(); ++c) {
        Cell expected = cells[c];
        // A space goes in, but comes back as a blank cell.
        if (expected.ch == U' ')
            expected.ch = 0;
        QVERIFY2(out[c] == expected, qPrintable(QString("column %1: U+%2 / U+%3").arg(c).arg(uint(out[c].ch), 0, 16)
                                                    .arg(uint(expected.ch), 0, 16)));
    }
    QVERIFY(std::all_of(out.begin() + qsizetype(cells.size()), out.end(), [](const Cell& c) { return c == Cell{}; }));
}

void TestTerminalEmulator::historyHoldsWhatTheScreenShowed_data()
{
    // Output written into a screen of 4 rows and 12 columns in every way there is, then scrolled
    // into the history; `resize` narrows or widens the screen first.
    QTest::addColumn<QByteArray>("output");
    // 0 keeps the 12 columns; otherwise the screen is resized to this width before the snapshot.
    QTest::addColumn<int>("resize");
    QTest::newRow("plain lines") << QByteArray("one\r\ntwo\r\nthree") << 0;
    QTest::newRow("colours and attributes") << QByteArray("\x1b[31mred\x1b[1;44m bold \x1b[0m plain\x1b[7m rev") << 0;
    QTest::newRow("blank lines between") << QByteArray("a\r\n\r\n\r\nb") << 0;
    QTest::newRow("soft wrap") << QByteArray("0123456789abcdefgh") << 0;
    // The carriage return sends "short" over the start of "a long line".
    QTest::newRow("overwritten from the start, shorter") << QByteArray("a long line\rshort") << 0;
    QTest::newRow("overwritten from the start, longer") << QByteArray("short\r\x1b[32mlonger line") << 0;
    QTest::newRow("overwritten in the middle") << QByteArray("abcdefghij\x1b[4Gxyz") << 0;
    QTest::newRow("overwritten at the end") << QByteArray("abcdef\x1b[6G\x1b[31mXY") << 0;
    QTest::newRow("rewritten prompt") << QByteArray("$ ls\r\x1b[K$ ls -la") << 0;
    // Six cells skipped after "ab", then a tab on the next row.
    QTest::newRow("written after a gap") << QByteArray("ab\x1b[6Ccd\r\nx\ty") << 0;
    QTest::newRow("gap after an erased tail") << QByteArray("abcdefgh\rab\x1b[K\x1b[8Gz") << 0;
    QTest::newRow("gap over old text") << QByteArray("abcdefgh\rab\x1b[6Gz") << 0;
    QTest::newRow("erased to the end in colour") << QByteArray("abc\x1b[41m\x1b[K\x1b[0m") << 0;
    QTest::newRow("erased to the end, then written") << QByteArray("abcdefgh\x1b[3G\x1b[K\x1b[33mxy") << 0;
    QTest::newRow("erased from the start") << QByteArray("abcdefgh\x1b[1K") << 0;
    QTest::newRow("erased characters in the middle") << QByteArray("abcdefgh\x1b[3G\x1b[3X") << 0;
    QTest::newRow("erased characters in colour") << QByteArray("abcdefgh\x1b[3G\x1b[45m\x1b[3X\x1b[0m") << 0;
    QTest::newRow("erased characters past the text") << QByteArray("abc\x1b[6G\x1b[42m\x1b[2X\x1b[0m") << 0;
    QTest::newRow("whole line erased, then written") << QByteArray("abcdefgh\x1b[2K\rxy") << 0;
    QTest::newRow("whole line erased in colour") << QByteArray("abcdefgh\x1b[44m\x1b[2K\x1b[0m\rxy") << 0;
    QTest::newRow("screen erased") << QByteArray("abc\r\ndef\x1b[2J\x1b[Hxy") << 0;
    QTest::newRow("inserted characters") << QByteArray("abcdefgh\x1b[3G\x1b[2@XY") << 0;
    QTest::newRow("deleted characters") << QByteArray("abcdefgh\x1b[3G\x1b[2P") << 0;
    QTest::newRow("inserted and deleted lines") << QByteArray("a\r\nb\r\nc\x1b[1;1H\x1b[Lz\x1b[3;1H\x1b[M") << 0;
    QTest::newRow("scrolled down") << QByteArray("a\r\nb\x1b[Tc") << 0;
    QTest::newRow("wide characters") << QByteArray("a\xe4\xb8\xad" "b\xe6\x96\x87") << 0;
    // Ten digits fill columns 0 to 9, and 中 takes the last two, 10 and 11.
    QTest::newRow("wide character in the last two columns") << QByteArray("0123456789\xe4\xb8\xad") << 0;
    // Eleven characters leave one column, too few for 中, so it wraps.
    QTest::newRow("wide character wrapped") << QByteArray("0123456789a\xe4\xb8\xad") << 0;
    QTest::newRow("right half of a wide character overwritten")
        << QByteArray("\xe4\xb8\xad\xe6\x96\x87\xe5\xad\x97\x1b[4Gx") << 0;
    QTest::newRow("left half of a wide character overwritten") << QByteArray("\xe4\xb8\xad\xe6\x96\x87\x1b[1Gx") << 0;
    QTest::newRow("wide character over narrow ones") << QByteArray("abcdef\x1b[2G\xe4\xb8\xad") << 0;
    QTest::newRow("left half of a wide character deleted, then written")
        << QByteArray("xy\xe4\xb8\xadz\x1b[1;3H\x1b[PQ") << 0;
    // 中 sits at 9 and 10; ICH 2 at column 0 pushes it toward 11 and 12, past the edge.
    QTest::newRow("wide character pushed against the edge") << QByteArray("012345678\xe4\xb8\xad\x1b[1;1H\x1b[2@") << 0;
    QTest::newRow("half of a wide character erased") << QByteArray("ab\xe4\xb8\xad\xe6\x96\x87\x1b[4G\x1b[1X") << 0;
    QTest::newRow("combining marks") << QByteArray("e\xcc\x81t\xcc\x81 ok") << 0;
    QTest::newRow("emoji sequence") << QByteArray("\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd ok") << 0;
    QTest::newRow("repeated character") << QByteArray("ab\x1b[3b") << 0;
    QTest::newRow("line drawing") << QByteArray("\x1b(0lqqk\x1b(B ok") << 0;
    QTest::newRow("blanks in reverse video at the end") << QByteArray("ab\x1b[7m  \x1b[0m") << 0;
    QTest::newRow("spaces in colour at the end") << QByteArray("\x1b[1;31mab   \x1b[0m") << 0;
    QTest::newRow("alternate screen and back") << QByteArray("abc\x1b[?1049hxyz\x1b[?1049lde") << 0;
    // "abcdefghijkl" fills all 12 columns; narrowing to 5 cuts it.
    QTest::newRow("narrowed") << QByteArray("abcdefghijkl\r\nmn") << 5;
    // 中 sits at columns 7 and 8, so a width of 8 cuts through it.
    QTest::newRow("narrowed through a wide character") << QByteArray("0123456\xe4\xb8\xad") << 8;
    QTest::newRow("widened") << QByteArray("abc\r\ndef") << 20;
}

// Whichever way a row was written, the history must give back the cells it showed (less trailing
// blanks, and with spaces as blanks).
void TestTerminalEmulator::historyHoldsWhatTheScreenShowed()
{
    QFETCH(QByteArray, output);
    QFETCH(int, resize);
    constexpr int Rows = 4;
    Fixture f(Rows, 12);
    f.emulator.feed(output);
    if (resize > 0)
        f.emulator.resize(Rows, resize);
    const TerminalScreen& screen = f.emulator.screen();
    const long long top = screen.screenTopLine();
    // Each row as shown, brought into the form the history keeps: spaces as blanks, and trailing
    // plain blanks removed.
    std::vector<std::vector<Cell>> shown(Rows);
    for (int r = 0; r < Rows; ++r) {
        screen.lineCells(top + r, shown[size_t(r)]);
        std::vector<Cell>& cells = shown[size_t(r)];
        for (Cell& cell : cells) {
            if (cell.ch == U' ')
                cell.ch = 0;
        }
        // From the right, plain blank cells (not a right half, default background, not reversed)
        // become default Cells; the first cell that fails any test stops the clearing.
        for (auto c = cells.rbegin(); c != cells.rend() && c->ch == 0 && c->width != 0
                                      && CellColor::isDefault(c->style.background) && !(c->style.flags & CellFlag::Reverse);
             ++c)
            *c = Cell{};
    }
    // Resets the region, goes to the last row and sends Rows line feeds, so all four rows scroll
    // into the history.
    f.emulator.feed("\x1b[r\x1b[" + QByteArray::number(Rows) + ";1H" + QByteArray(Rows, '\n'));
    // Absolute line numbers do not change, so each row is now found at its old number in the
    // history.
    QCOMPARE(screen.screenTopLine(), top + Rows);
    std::vector<Cell> kept;
    for (int r = 0; r < Rows; ++r) {
        screen.lineCells(top + r, kept);
        QCOMPARE(kept.size(), shown[size_t(r)].size());
        for (size_t c = 0; c < kept.size(); ++c) {
            const Cell& expected = shown[size_t(r)][c];
            QVERIFY2(kept[c] == expected, qPrintable(QString("row %1, column %2: U+%3 width %4 / U+%5 width %6").arg(r).arg(c)
                                                       .arg(uint(kept[c].ch), 0, 16).arg(kept[c].width)
                                                       .arg(uint(expected.ch), 0, 16).arg(expected.width)));
        }
    }
}

// A scrolling region that begins at the top row gives the history each line that leaves it.
void TestTerminalEmulator::historyTakesEachLineLeavingARegionAtTheTop()
{
    Fixture f(5, 20);
    // Region rows 1 to 3; ESC[2S scrolls it up by two, so l0 and l1 go into the history, l2 moves
    // to row 1 and rows 2 and 3 are blank; l3 and l4 lie outside and stay.
    f.emulator.feed("l0\r\nl1\r\nl2\r\nl3\r\nl4\x1b[1;3r\x1b[3;1H\x1b[2S");
    const TerminalScreen& screen = f.emulator.screen();
    QCOMPARE(screen.scrollback().size(), 2);
    QCOMPARE(screen.lineText(screen.firstLine()), QString("l0"));
    QCOMPARE(screen.lineText(screen.firstLine() + 1), QString("l1"));
    QCOMPARE(f.text(), QString("l2\n\n\nl3\nl4"));
}

void TestTerminalEmulator::alternateScreenKeepsHistoryAndRestores()
{
    Fixture f;
    // Seven lines and the prompt make 8 lines on 5 rows: 3 go into the history.
    f.emulator.feed(numberedLines(7) + "prompt$ ");
    const QString primary = f.text();
    const int history = f.emulator.screen().scrollback().size();
    f.emulator.feed("\x1b[?1049h");
    QVERIFY(f.emulator.isAlternateScreen());
    QCOMPARE(f.trimmedText(), QString());
    // 40 lines on the alternate screen add nothing to the history.
    f.emulator.feed(numberedLines(40) + "full screen app");
    QCOMPARE(f.emulator.screen().scrollback().size(), history);
    f.emulator.feed("\x1b[?1049l");
    QVERIFY(!f.emulator.isAlternateScreen());
    QCOMPARE(f.text(), primary);
    // The cursor returns to just after "prompt$ ", column 8 of row 4.
    QCOMPARE(f.emulator.cursorPosition(), QPoint(8, 4));
}

void TestTerminalEmulator::resizeResetsMargins_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    // Margins at columns 20 to 40 on a 40-column screen.
    QTest::newRow("margins in force") << QByteArray("\x1b[?69h\x1b[20;40s") << QByteArray();
    // Margins set, then switched off; the after-resize input switches them on again.
    QTest::newRow("margins set, then out of force") << QByteArray("\x1b[?69h\x1b[20;40s\x1b[?69l")
                                                    << QByteArray("\x1b[?69h");
}

// Margins from a wider screen would lie outside the new one (libvterm then writes out of bounds).
void TestTerminalEmulator::resizeResetsMargins()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    Fixture f(5, 40);
    f.emulator.feed(before);
    f.emulator.resize(5, 10);
    // DECRQSS for the margins reports 1;10, the full new width; ICH 2 then shifts "abc" within the
    // whole row.
    f.emulator.feed(after + "\x1bP$qs\x1b\\\x1b[1;1Habc\x1b[1;1H\x1b[2@");
    QCOMPARE(f.replies, QByteArray("\x1bP1$r1;10s\x1b\\"));
    QCOMPARE(f.trimmedText(), QString("  abc"));
}

void TestTerminalEmulator::resizeMovesLinesThroughHistory()
{
    Fixture f(5, 20);
    // a to e fill the 5 rows; the cursor is after e, at row 4.
    f.emulator.feed("a\r\nb\r\nc\r\nd\r\ne");
    // Shrinking to 3 rows sends a and b into the history; the cursor moves to row 2.
    f.emulator.resize(3, 20);
    QCOMPARE(f.text(), QString("c\nd\ne"));
    QCOMPARE(f.emulator.cursorPosition(), QPoint(1, 2));
    QCOMPARE(f.emulator.screen().scrollback().size(), 2);
    // Growing again pulls them back, and the cursor returns to row 4.
    f.emulator.resize(5, 20);
    QCOMPARE(f.text(), QString("a\nb\nc\nd\ne"));
    QCOMPARE(f.emulator.cursorPosition(), QPoint(1, 4));
    f.emulator.feed("X");
    // X goes after e on the same line.
    QCOMPARE(f.emulator.screen().lineText(f.emulator.screen().screenTopLine() + 4), QString("eX"));

    // Blank rows under the cursor go before any text does; narrower screens cut lines.
    Fixture g(6, 20);
    // Two lines of text with four blank rows below the cursor: the shrink to 2 rows drops those
    // blanks, so nothing enters the history, and 8 columns cut the second line to "second 0".
    g.emulator.feed("first\r\nsecond 0123456789");
    g.emulator.resize(2, 8);
    QCOMPARE(g.text(), QString("first\nsecond 0"));
    QCOMPARE(g.emulator.screen().scrollback().size(), 0);
    QCOMPARE(g.emulator.cursorPosition().y(), 1);
    // The new line scrolls "first" off the top.
    g.emulator.feed("\r\nnext");
    QCOMPARE(g.text(), QString("second 0\nnext"));
}

void TestTerminalEmulator::cursorSavedBeforeShrinkingIsRestoredOnScreen_data()
{
    QTest::addColumn<QByteArray>("save");
    QTest::addColumn<QByteArray>("restore");
    QTest::newRow("ESC 7 and 8") << QByteArray("\x1b" "7") << QByteArray("\x1b" "8");
    QTest::newRow("alternate screen 1049") << QByteArray("\x1b[?1049h") << QByteArray("\x1b[?1049l");
    QTest::newRow("mode 1048") << QByteArray("\x1b[?1048h") << QByteArray("\x1b[?1048l");
}

// libvterm alone restores the old position and then writes outside the smaller screen.
void TestTerminalEmulator::cursorSavedBeforeShrinkingIsRestoredOnScreen()
{
    QFETCH(QByteArray, save);
    QFETCH(QByteArray, restore);
    Fixture f(10, 20);
    // The cursor is saved at row 8, column 15, that is 7 and 14 counted from 0.
    f.emulator.feed("\x1b[8;15H" + save);
    // At 3 by 5, the restored position is brought into the screen: the last column and row, (4,
    // 2).
    f.emulator.resize(3, 5);
    f.emulator.feed(restore);
    QCOMPARE(f.emulator.cursorPosition(), QPoint(4, 2));
    f.emulator.feed("X");
    // X lands at column 4 of row 3.
    QCOMPARE(f.emulator.screen().text().section('\n', 2, 2), QString("    X"));
}

void TestTerminalEmulator::softWrapsAreRemembered()
{
    Fixture f(3, 10);
    // On 3 rows of 10: "0123456789" wraps to "abc", then "short", "0123456789" fills its row
    // exactly before CR LF, then x. Five lines on 3 rows: the first two go into the history.
    f.emulator.feed("0123456789abc\r\nshort\r\n0123456789\r\nx");
    const TerminalScreen& screen = f.emulator.screen();
    const long long first = screen.firstLine();
    QVERIFY(screen.isLineWrapped(first));         // "0123456789" went on with "abc"
    QVERIFY(!screen.isLineWrapped(first + 1));    // "abc" ended with a line break
    QVERIFY(!screen.isLineWrapped(first + 2));    // "short"
    QVERIFY(!screen.isLineWrapped(first + 3));    // exactly full, then a line break

    // A wide character that does not fit in the last column goes on at the next line's start,
    // leaving that column empty: the line still wrapped. Only a wide character can do that.
    const struct {
        // The output written from the top-left of a cleared screen.
        const char* output;
        // Whether the first row counts as wrapped.
        bool wrapped;
    } lastColumnLeftEmpty[] = {
        {"012345678\xe4\xb8\xad", true},                                          // ASCII up to it
        {"a\xe4\xb8\xad\xe4\xb8\xad\xe4\xb8\xad\xe4\xb8\xad\xe4\xb8\xad", true},            // in one run
        {"a\xe4\xb8\xad\xe4\xb8\xad\xe4\xb8\xad\xe4\xb8\xad\x1b[31m\xe4\xb8\xad", true},   // after a colour change
        {"012345678\r\n\xe4\xb8\xad", false},                                    // a line break between
        {"012345678\x1b[1;1H\x1b[2;1H\xe4\xb8\xad", false},                      // the cursor moved there
        {"01234567\xe4\xb8\xad" "x", true},                                          // full to the last column
    };
    for (const auto& row : lastColumnLeftEmpty) {
        Fixture g(3, 10);
        // Every case starts with a cleared screen and the cursor at home.
        g.emulator.feed(QByteArray("\x1b[2J\x1b[H") + row.output);
        QVERIFY2(g.emulator.screen().isLineWrapped(g.emulator.screen().screenTopLine()) == row.wrapped, row.output);
    }
}

void TestTerminalEmulator::plainTextShortcutMatchesLibvterm()
{
    // Fed one character per read, every character goes through libvterm; fed whole, plain text
    // takes the short cuts. Both must leave exactly the same cells, cursor and history. (A
    // combining mark stays in the read of its character: libvterm itself places a mark that
    // arrives alone after the last column of a row on the next row.)
    const char* pieces[] = {"hello ", "world", "\r\n", "\x1b[31m", "\x1b[1;38;5;200m", "\x1b[48;2;1;2;3m", "\x1b[0m",
                            "\x1b[5;7H", "\x1b[2C", "\x1b[3D", "\x1b[K", "\x1b[1J", "\x1b[4h", "\x1b[4l", "\x1b(0",
                            "\x1b(B", "\x0e", "\x0f", "\x1b)0", "\t", "\x1b[2;8r", "\x1b[r", "\x1b[?7l", "\x1b[?7h",
                            "\xe4\xb8\xad", "e\xcc\x81", "\x1b[?6h", "\x1b[?6l", "\x1b" "7", "\x1b" "8", "\x1b[2@",
                            "\x1b[3P", "\x1b[L", "\x1b[M", "abcdefghijklmnopqrstuvwxyz0123456789", "\b", "\x1bM",
                            "\x1b[?1049h", "\x1b[?1049l", "\x1b[3J", "x",
                            // Text beyond ASCII next to plain text, and repeated.
                            "\xe2\x94\x80\xe2\x94\x80\xe2\x94\x82 ", "\xe4\xb8\xad\xe6\x96\x87\xe5\xad\x97",
                            "caf\xc3\xa9 ", "\xc3\xa9\xcc\x81", "\xf0\x9f\x98\x80\xf0\x9f\x91\x8d",
                            "\xe2\x80\xa2 \xe2\x80\xa6", "\xe2\x94\x80\x1b[4b", "\xe4\xb8\xad\x1b[2b"};
    // The fixed seed makes the same stream on every run.
    QRandomGenerator random(99);
    QByteArray stream;
    while (stream.size() < 40000)
        stream += pieces[random.bounded(int(sizeof pieces / sizeof *pieces))];

    // Compared after every read, so that a difference is seen before later output covers it.
    Fixture whole(10, 30), characterwise(10, 30);
    // Both emulators receive the same 1000-byte reads; only the characterwise one splits them
    // further.
    for (qsizetype i = 0; i < stream.size(); i += 1000) {
        const QByteArray read = stream.mid(i, 1000);
        whole.emulator.feed(read);
        for (qsizetype at = 0; at < read.size();) {
            qsizetype end = at + 1;
            // A byte of 0x80 or above takes the continuation bytes after it into the same piece.
            if (uchar(read[at]) >= 0x80) {
                while (end < read.size() && (uchar(read[end]) & 0xc0) == 0x80)
                    ++end;
                // Then pairs starting with 0xcc or 0xcd (combining marks from U+0300) join that
                // piece too.
                while (end + 1 < read.size() && (uchar(read[end]) == 0xcc || uchar(read[end]) == 0xcd))
                    end += 2;
            }
            characterwise.emulator.feed(read.mid(at, end - at));
            at = end;
        }

        // The check after each read catches the first difference before later output covers it.
        const QString difference = firstDifference(whole.emulator, characterwise.emulator);
        QVERIFY2(difference.isEmpty(), qPrintable(QString("after byte %1: %2").arg(i + read.size()).arg(difference)));
    }
}

void TestTerminalEmulator::lineEndsMatchLibvterm_data()
{
    QTest::addColumn<QByteArray>("prefix");
    QTest::addColumn<int>("lineLength");
    // Lines shorter than the 12-column row.
    QTest::newRow("plain") << QByteArray() << 5;
    // 12 letters fill a row exactly.
    QTest::newRow("lines filling the row") << QByteArray() << 12;
    // 15 letters wrap onto the next row.
    QTest::newRow("lines longer than the row") << QByteArray() << 15;
    QTest::newRow("coloured background") << QByteArray("\x1b[44m") << 5;
    QTest::newRow("scrolling region") << QByteArray("\x1b[2;4r") << 5;
    QTest::newRow("scrolling region reset") << QByteArray("\x1b[2;4r\x1b[r") << 5;
    QTest::newRow("region kept by soft reset") << QByteArray("\x1b[2;4r\x1b[!p") << 5;
    QTest::newRow("region and origin mode") << QByteArray("\x1b[2;4r\x1b[?6h") << 5;
    // ESC#6 makes the current row double width.
    QTest::newRow("double width line") << QByteArray("\x1b#6") << 5;
    QTest::newRow("full reset after all that") << QByteArray("\x1b[2;4r\x1b#6\x1b" "c") << 5;
    QTest::newRow("left and right margins") << QByteArray("\x1b[?69h\x1b[3;8s") << 5;
    // In new line mode (ESC[20h), a line feed also returns the carriage.
    QTest::newRow("new line mode") << QByteArray("\x1b[20h") << 5;
    QTest::newRow("alternate screen") << QByteArray("\x1b[?1049h") << 5;
    QTest::newRow("cursor moved first") << QByteArray("\x1b[3;4H") << 5;
}

void TestTerminalEmulator::lineEndsMatchLibvterm()
{
    // Fed whole, a line end may be handled without libvterm; fed a byte at a time it never is.
    // Lines, cursor moves and carriage returns after them must come out the same.
    QFETCH(QByteArray, prefix);
    QFETCH(int, lineLength);
    QByteArray stream = prefix;
    for (int line = 0; line < 30; ++line) {
        // Each line gets the next foreground from 30 to 37 and one repeated letter.
        stream += "\x1b[3" + QByteArray::number(line % 8) + "m" + QByteArray(lineLength, char('a' + line % 26)) + "\r\n";
        // Every seventh line adds two empty lines, goes up two rows and writes "up" there.
        if (line % 7 == 3)
            stream += "\r\n\r\n\x1b[2Aup\r";
        // Some lines end by jumping to row 5.
        if (line % 11 == 5)
            stream += "\x1b[5;1H";
        if (line % 5 == 2)
            stream += "\r\n\rxy";
    }
    stream += "end";
    // Both emulators are 6 by 12.
    Fixture whole(6, 12), bytewise(6, 12);
    whole.emulator.feed(stream);
    for (char byte : stream)
        bytewise.emulator.feed(QByteArray(1, byte));
    const QString difference = firstDifference(whole.emulator, bytewise.emulator);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void TestTerminalEmulator::bellIsReported()
{
    Fixture f;
    QSignalSpy bells(&f.emulator, &TerminalEmulator::bell);
    // Two BELs in one read give one bell signal.
    f.emulator.feed("a\x07" "b\x07");
    QCOMPARE(bells.count(), 1);   // one per read, however many arrived
    // A BEL that ends an OSC string does not ring.
    f.emulator.feed("\x1b]0;no bell here\x07");
    QCOMPARE(bells.count(), 1);
}

void TestTerminalEmulator::hostileBytesNeverCrash()
{
    Fixture f(24, 80);
    QRandomGenerator random(1234);
    // Bytes that begin sequences, strings and controls, plus text, a euro sign in UTF-8 and a lone
    // 0x9b.
    const char alphabet[] = "\x1b[]P;?0123456789mHJKhl\x07\x1b\\\r\n\x18" "abc\xe2\x82\xac\x9b";
    QByteArray bytes(400000, Qt::Uninitialized);
    // One byte in four is any value from 0 to 255; the rest come from the alphabet, less its
    // closing NUL.
    for (char& b : bytes)
        b = random.bounded(4) == 0 ? char(random.bounded(256)) : alphabet[random.bounded(int(sizeof alphabet) - 1)];
    // Reads of 4093 bytes, so boundaries fall at places unrelated to the content, inside sequences
    // and characters too.
    for (qsizetype i = 0; i < bytes.size(); i += 4093)
        f.emulator.feed(bytes.mid(i, 4093));
    // An unterminated string longer than the bound is dropped, and the text after it still shows.
    f.emulator.feed("\x18\x1b[0m\x1b[2J\x1b[H");
    // 3 MiB of OSC 52 with no end; the BEL in the next read ends it.
    f.emulator.feed("\x1b]52;c;" + QByteArray(3 * 1024 * 1024, 'A'));
    f.emulator.feed("\x07visible");
    // A parameter of 100000 nines.
    f.emulator.feed("\x1b[" + QByteArray(100000, '9') + "mtoo");
    QVERIFY(f.emulator.screen().text().contains("visible"));
    // Shrinking to 1 by 1 and growing back.
    f.emulator.resize(1, 1);
    f.emulator.resize(50, 200);
    // A scrolling region that no longer fits after a resize (libvterm alone writes out of bounds),
    // and counts far beyond the screen.
    f.emulator.feed("\x1b[8;40r\x1b[40;1H");
    f.emulator.resize(2, 5);
    f.emulator.feed("a\nb\nc\x1b[Md\x1b[Le\n\n");
    f.emulator.resize(24, 80);
    QElapsedTimer timer;
    timer.start();
    f.emulator.feed("\r\n\xcc\x81\x1b[5b");   // a lone mark has no width: libvterm alone would never return
    // REP, CHT, CBT and ICH with counts at or near INT_MAX.
    f.emulator.feed("x\x1b[2147483647b\x1b[2147483647I\x1b[2147483647Z\x1b[999999999@");
    QCOMPARE(f.emulator.cursorPosition().y(), 23);
    QVERIFY2(timer.elapsed() < 5000, "huge counts are bounded");
    QVERIFY(f.clipboard.isEmpty());
}

void TestTerminalEmulator::recordedFaultsReplay_data()
{
    QTest::addColumn<QString>("path");
    // Recordings are found below the folder named by TAVIX_FIXTURES.
    const QDir folder(qEnvironmentVariable("TAVIX_FIXTURES") + QStringLiteral("/terminal/replays"));
    // Sorted by name, so the rows come in the same order each run.
    const QStringList names = folder.entryList({QStringLiteral("*.trace")}, QDir::Files, QDir::Name);
    // An empty folder fails here, not passing silently with no rows.
    QVERIFY(!names.isEmpty());
    for (const QString& name : names)
        QTest::newRow(qPrintable(name)) << folder.filePath(name);
}

// Output on which the emulator once failed (memory damage inside libvterm, a cursor off the screen),
// recorded read by read: "start <rows>x<columns>", then "feed" with the bytes of one read in quotes
// (\xNN for anything not printable) or "resize <rows>x<columns>".
void TestTerminalEmulator::recordedFaultsReplay()
{
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // "24x80" gives QPoint(80, 24): x is columns, y rows; a missing part reads as 0.
    auto size = [](const QByteArray& text) {
        const QList<QByteArray> parts = text.trimmed().split('x');
        return QPoint(parts.value(1).toInt(), parts.value(0).toInt());
    };
    const QByteArray first = file.readLine();
    QVERIFY(first.startsWith("start "));
    // mid(6) skips "start ".
    QPoint screen = size(first.mid(6));
    Fixture f(screen.y(), screen.x());
    int step = 0;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        ++step;
        if (line.startsWith("resize ")) {
            // mid(7) skips "resize ".
            screen = size(line.mid(7));
            f.emulator.resize(screen.y(), screen.x());
        } else {
            QVERIFY(line.startsWith("feed \"") && line.endsWith('"'));
            // Drops the opening feed " and the closing quote.
            const QByteArray quoted = line.mid(6, line.size() - 7);
            QByteArray bytes;
            for (qsizetype i = 0; i < quoted.size(); ++i) {
                // \xNN needs two more characters after the x: "a\x1bz" gives 'a', 0x1b, 'z', and i
                // += 3 with the loop's ++ skips all four. Any other backslash is copied as it is.
                if (quoted[i] == '\\' && i + 3 < quoted.size() && quoted[i + 1] == 'x') {
                    bytes += char(quoted.mid(i + 2, 2).toInt(nullptr, 16));
                    i += 3;
                } else {
                    bytes += quoted[i];
                }
            }
            f.emulator.feed(bytes);
        }
        const QPoint cursor = f.emulator.cursorPosition();
        // After each step the size must be the last one recorded, and the cursor on the screen.
        QVERIFY2(f.emulator.rows() == screen.y() && f.emulator.columns() == screen.x(), qPrintable(QString::number(step)));
        QVERIFY2(cursor.x() >= 0 && cursor.x() < screen.x() && cursor.y() >= 0 && cursor.y() < screen.y(),
                 qPrintable(QStringLiteral("cursor off the screen after step %1").arg(step)));
    }
    (void)f.emulator.screen().text();
}

QTEST_GUILESS_MAIN(TestTerminalEmulator)
#include "test_terminal_emulator.moc"
