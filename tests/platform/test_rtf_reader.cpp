/*
 * Tests RtfReader::read against RTF files saved on macOS, found under the folder named by the
 * TAVIX_FIXTURES environment variable, and against small inline documents. Checks look at the
 * resulting text and at the attributes of single runs found by their text: fonts, colours,
 * underline, strikethrough, links, tab stops and indents. Several tests also send the result
 * through KeyedArchive encode and decode and require the same AttributedText back. One reads the
 * output of plainTextToRtf and expects the body style throughout. The last table feeds input that
 * is not RTF, or that is extreme in depth or size, and checks only whether any result is returned.
 */
#include "platform/KeyedArchive.h"
#include "platform/PlainRtfWriter.h"
#include "platform/RtfReader.h"

#include <QFile>
#include <QTest>

namespace {

// Stops the whole run with qFatal when the file is absent, rather than letting empty bytes look
// like a parse failure.
QByteArray fixture(const QString& name)
{
    QFile file(qEnvironmentVariable("TAVIX_FIXTURES") + QStringLiteral("/macos/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

// The attributes at the first occurrence of `needle`, which must be one run.
TextAttributes attributesOf(const AttributedText& text, const QString& needle)
{
    const qsizetype at = text.text().indexOf(needle);
    if (at < 0)
        qFatal("text not found: %s", qPrintable(needle));
    TextRange range;
    // attributesAt fills `range` with the run holding `at`. If that run ends before the needle
    // does, the needle spans several runs, and no single attribute set describes it.
    const TextAttributes a = text.attributesAt(at, &range);
    if (range.end() < at + needle.size())
        qFatal("not one run: %s", qPrintable(needle));
    return a;
}

} // namespace

class TestRtfReader : public QObject {
    Q_OBJECT

private slots:
    void textEditDocument()
    {
        const auto text = RtfReader::read(fixture(QStringLiteral("r1-textedit-selftest-document-cocoartf969.rtf")));
        QVERIFY(text);
        QVERIFY(text->text().startsWith(
            QStringLiteral("This is a test document for Apple's self-test suite. Saved on 10.3.3. \nSome bold text.")));
        // Code page bytes and Unicode escapes with \uc0.
        QVERIFY(text->text().contains(QStringLiteral("\u00f6\u00fc\u00e4\u00e7\u00e6\u00e9\u00ea\u0192\u00a9\u2020\u00a2\u221e\u00a7")));
        QVERIFY(text->text().contains(QStringLiteral("\u0410\u0411\u0412\u0413\u0414\u0415")));
        // Shift-JIS bytes in a font with that character set.
        QVERIFY(text->text().contains(QStringLiteral("このファイル")));
        QVERIFY(text->text().contains(QStringLiteral("Left\tTabs\tEvery\tInch.\n")));

        const TextAttributes body = attributesOf(*text, QStringLiteral("This is a test"));
        // The font table's own name is kept, to be written back as it came.
        QCOMPARE(body.font, std::optional<TextFont>(TextFont{QStringLiteral("Helvetica"), 12, false, false, QStringLiteral("Helvetica")}));
        QVERIFY(!body.foregroundColor);
        QVERIFY(attributesOf(*text, QStringLiteral("Some bold text.")).font->bold);
        QVERIFY(attributesOf(*text, QStringLiteral("Some italic text.")).font->italic);
        QVERIFY(!attributesOf(*text, QStringLiteral("Some italic text.")).font->bold);
        QCOMPARE(attributesOf(*text, QStringLiteral("Single Underlined.")).underlineStyle, 1);
        QCOMPARE(attributesOf(*text, QStringLiteral("Double Underlined.")).underlineStyle, 9);
        QCOMPARE(attributesOf(*text, QStringLiteral("Single Strikethrough.")).strikethroughStyle, 1);
        // Purple here is full red and full blue with no green.
        QCOMPARE(attributesOf(*text, QStringLiteral("Purple text.")).foregroundColor,
                 std::optional<QColor>(QColor(255, 0, 255)));

        const TextAttributes link = attributesOf(*text, QStringLiteral("Link to Apple."));
        QCOMPARE(link.link, std::optional<TextLink>(TextLink{TextLink::Kind::url, QStringLiteral("http://www.apple.com")}));
        QCOMPARE(link.underlineStyle, 1);

        const TextAttributes rightTabs = attributesOf(*text, QStringLiteral("Right\tTabs"));
        QVERIFY(rightTabs.paragraphStyle && rightTabs.paragraphStyle->tabStops);
        QCOMPARE(rightTabs.paragraphStyle->tabStops->first(), (TextTab{1, 71}));
    }

    void listsAndLinks()
    {
        const auto text = RtfReader::read(fixture(QStringLiteral("r3-credits-lists-links-cocoartf1504.rtf")));
        QVERIFY(text);
        QVERIFY(text->text().contains(QStringLiteral("\t\u2022\tMichael Str\u00f6ck\n")));
        QVERIFY(attributesOf(*text, QStringLiteral("Vienna development team")).font->bold);
        QCOMPARE(attributesOf(*text, QStringLiteral("Emey87")).link->address,
                 QStringLiteral("https://emey87.deviantart.com"));
        QCOMPARE(attributesOf(*text, QStringLiteral("Dave Gand")).link->address, QStringLiteral("https://fontawesome.io"));
        QVERIFY(!attributesOf(*text, QStringLiteral(", used under a SIL")).link);
        // Hanging indent: \li425\fi-426.
        const auto style = attributesOf(*text, QStringLiteral("Nick Daz")).paragraphStyle;
        QVERIFY(style);
        // \li425 is 425 twips, and 425 / 20 gives 21.25 points. \fi-426 gives −21.3 points,
        // measured from the head indent, so the first line starts at 21.25 − 21.3.
        QCOMPARE(*style->headIndent, 21.25);
        QCOMPARE(*style->firstLineHeadIndent, 21.25 - 21.3);
    }

    void convertedPagesReadInTheBodyStyle()
    {
        const QString original = QStringLiteral("Plan {a}\\b\tc\nline two 😀 é\n");
        // The plain text holds braces, a backslash, a tab, an emoji and an accent. All of it must
        // come back exactly and carry bodyStyle throughout.
        const auto text = RtfReader::read(plainTextToRtf(original, 16, QColor(0xEB, 0xEC, 0xF0)));
        QVERIFY(text);
        QCOMPARE(*text, AttributedText(original, TextAttributes::bodyStyle()));
    }

    void controlWords_data()
    {
        QTest::addColumn<QByteArray>("rtf");
        QTest::addColumn<QString>("text");
        QTest::newRow("unicode with one fallback") << QByteArray("{\\rtf1 a\\u8226?b}") << QStringLiteral("a\u2022b");
        QTest::newRow("unicode with two fallbacks")
            << QByteArray("{\\rtf1\\uc2 a\\u8226\\'95\\'95b}") << QStringLiteral("a\u2022b");
        // 55357 and 56832 are a high and a low UTF-16 unit that join into one character.
        QTest::newRow("surrogate pair") << QByteArray("{\\rtf1\\uc0\\u55357\\u56832 x}") << QStringLiteral("😀x");
        // The parameter is a signed 16-bit value: −10179 + 65536 = 55357 and −8704 + 65536 =
        // 56832, the same pair as the row above.
        QTest::newRow("negative code unit") << QByteArray("{\\rtf1\\uc0\\u-10179\\u-8704 }") << QStringLiteral("😀");
        // \ansicpg1251 picks the code page through which the \' bytes are decoded.
        QTest::newRow("code page byte") << QByteArray("{\\rtf1\\ansi\\ansicpg1251 \\'c4\\'e0}") << QStringLiteral("Да");
        QTest::newRow("mac roman byte") << QByteArray("{\\rtf1\\mac \\'8e}") << QStringLiteral("é");
        // \bin4 takes the next four bytes raw, here "}}{x", so those braces neither open nor close
        // groups.
        QTest::newRow("binary data skipped") << QByteArray("{\\rtf1 a{\\bin4 }}{x}b}") << QStringLiteral("ab");
        QTest::newRow("unknown destination skipped")
            << QByteArray("{\\rtf1 a{\\*\\unknown hidden {deeper}}b{\\info {\\title t}}c}") << QStringLiteral("abc");
        QTest::newRow("escapes and specials")
            << QByteArray("{\\rtf1 \\{\\}\\\\\\tab\\emdash\\~\\line x\\par}")
            << QStringLiteral("{}\\\t\u2014\u00a0\u2028x\n");
        // Bare CR and LF are not text; only control words such as \par and \line break lines.
        QTest::newRow("raw line breaks ignored") << QByteArray("{\\rtf1 a\r\nb}") << QStringLiteral("ab");
        // A document whose braces never close still gives its text.
        QTest::newRow("unclosed document") << QByteArray("{\\rtf1 open") << QStringLiteral("open");
        QTest::newRow("attachment stand-in")
            << QByteArray("{\\rtf1 {{\\NeXTGraphic pic.png \\width40 \\height40}\xac}x}") << QStringLiteral("\uFFFCx");
    }

    void controlWords()
    {
        QFETCH(QByteArray, rtf);
        QFETCH(QString, text);
        const auto read = RtfReader::read(rtf);
        QVERIFY(read);
        QCOMPARE(read->text(), text);
    }

    // "\u" gives one UTF-16 unit at a time: a unit without its partner becomes U+FFFD as it is
    // read, in the text and in a link's address, so that the page a save writes reads back as the
    // page that was read.
    void loneSurrogatesReadAsTheyAreSaved_data()
    {
        QTest::addColumn<QByteArray>("rtf");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("fontFamily");
        QTest::addColumn<QString>("link");
        const QString fffd(QChar::ReplacementCharacter);
        const QString helvetica = QStringLiteral("Helvetica");
        QTest::newRow("high alone") << QByteArray("{\\rtf1\\uc0 a\\u-10179 b}") << "a" + fffd + "b" << QString() << QString();
        QTest::newRow("low alone") << QByteArray("{\\rtf1\\uc0 a\\u-8704 b}") << "a" + fffd + "b" << QString() << QString();
        QTest::newRow("pair reversed")
            << QByteArray("{\\rtf1\\uc0 \\u-8704\\u-10179 }") << fffd + fffd << QString() << QString();
        QTest::newRow("high at the end") << QByteArray("{\\rtf1 a\\u-10179?}") << "a" + fffd << QString() << QString();
        // The pair is split over two groups with different attributes, yet it still joins into one
        // character, whose font is the outer Helvetica.
        QTest::newRow("pair across an underline")
            << QByteArray("{\\rtf1{\\fonttbl\\f0 Helvetica;}\\f0\\uc0\\u-10179{\\ul\\u-8704}}") << QStringLiteral("\U0001F600")
            << helvetica << QString();
        QTest::newRow("link address")
            << QByteArray("{\\rtf1{\\field{\\*\\fldinst HYPERLINK \"https://a.example/\\u-8704?\"}{\\fldrslt go}}}")
            << QStringLiteral("go") << QString() << "https://a.example/" + fffd;
    }

    void loneSurrogatesReadAsTheyAreSaved()
    {
        QFETCH(QByteArray, rtf);
        QFETCH(QString, text);
        QFETCH(QString, fontFamily);
        QFETCH(QString, link);
        const auto read = RtfReader::read(rtf);
        QVERIFY(read);
        QCOMPARE(read->text(), text);
        // The attributes of the last character, where the replaced or joined unit ends up.
        const TextAttributes last = read->attributesAt(read->length() - 1);
        QCOMPARE(last.font ? last.font->family : QString(), fontFamily);
        QCOMPARE(last.link ? last.link->address : QString(), link);
        // Encoding to the archive and decoding again must give the very same AttributedText.
        QCOMPARE(KeyedArchive::decodeAttributedText(KeyedArchive::encode(*read)), read);
    }

    // Bold and italic from control words make a face the font table does not name; the page
    // then reads back from its archive as it was read from RTF.
    void fontTraitsSurviveTheArchive_data()
    {
        QTest::addColumn<QByteArray>("fontName");
        QTest::addColumn<QByteArray>("traits");
        QTest::addColumn<QString>("family");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("italic");
        QTest::newRow("family, bold") << QByteArray("Helvetica") << QByteArray("\\b") << "Helvetica" << true << false;
        QTest::newRow("family, italic") << QByteArray("Helvetica") << QByteArray("\\i") << "Helvetica" << false << true;
        // A face name with a weight suffix reads as the bare family, with bold coming only from
        // \b.
        QTest::newRow("book weight, bold") << QByteArray("Avenir-Book") << QByteArray("\\b") << "Avenir" << true << false;
        QTest::newRow("roman, bold italic") << QByteArray("Times-Roman") << QByteArray("\\b\\i") << "Times" << true << true;
        // Bold named in the face stays set when \i adds italic.
        QTest::newRow("bold face, italic") << QByteArray("Helvetica-Bold") << QByteArray("\\i") << "Helvetica" << true << true;
        QTest::newRow("bold face, bold") << QByteArray("Helvetica-Bold") << QByteArray("\\b") << "Helvetica" << true << false;
        QTest::newRow("book weight, no traits") << QByteArray("Avenir-Book") << QByteArray() << "Avenir" << false << false;
    }

    void fontTraitsSurviveTheArchive()
    {
        QFETCH(QByteArray, fontName);
        QFETCH(QByteArray, traits);
        QFETCH(QString, family);
        QFETCH(bool, bold);
        QFETCH(bool, italic);
        // \fswiss is a font family class, and \fs24 is a size in half-points, so 12 points.
        const auto read = RtfReader::read("{\\rtf1{\\fonttbl\\f0\\fswiss " + fontName + ";}\\f0\\fs24 " + traits + " x}");
        QVERIFY(read);
        const TextFont font = read->attributesAt(0).font.value();
        QCOMPARE(font.family, family);
        QCOMPARE(font.bold, bold);
        QCOMPARE(font.italic, italic);
        QCOMPARE(KeyedArchive::decodeAttributedText(KeyedArchive::encode(*read)), read);
    }

    void colourTables()
    {
        // The table starts with an empty entry, so \cf1 is red and \cf0 is the default, which
        // reads as no colour.
        const QByteArray rtf = "{\\rtf1{\\colortbl;\\red255\\green0\\blue0;\\red0\\green128\\blue0;}"
                               "{\\*\\expandedcolortbl;;\\csgenericrgb\\c0\\c50196\\c0\\a50000;}"
                               "\\cf1 r\\cf2 g\\cf0 n\\cf9 x}";
        const auto text = RtfReader::read(rtf);
        QVERIFY(text);
        QCOMPARE(text->attributesAt(0).foregroundColor, std::optional<QColor>(QColor(255, 0, 0)));
        QCOMPARE(text->attributesAt(1).foregroundColor->rgb(), QColor(0, 128, 0).rgb());
        QCOMPARE(text->attributesAt(1).foregroundColor->alpha(), 128);
        QVERIFY(!text->attributesAt(2).foregroundColor);
        QVERIFY(!text->attributesAt(3).foregroundColor); // index beyond the table
    }

    void notRtfOrHostile_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("plain text") << QByteArray("hello") << false;
        QTest::newRow("archive") << QByteArray("bplist00") << false;
        // 100000 opening braces must be refused rather than nested without bound.
        QTest::newRow("deep nesting") << QByteArray("{\\rtf1 ") + QByteArray(100000, '{') << false;
        // Parameters too large for an int are still accepted and give a result.
        QTest::newRow("huge parameters") << QByteArray("{\\rtf1\\uc99999999999\\u99999999999 \\bin99999999999 x}") << true;
        QTest::newRow("long control word") << QByteArray("{\\rtf1\\") + QByteArray(100000, 'a') + " x}" << true;
        // Input that ends right after \' is accepted, not refused.
        QTest::newRow("cut escape") << QByteArray("{\\rtf1 \\'") << true;
    }

    void notRtfOrHostile()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, accepted);
        QCOMPARE(bool(RtfReader::read(bytes)), accepted);
    }
};

QTEST_GUILESS_MAIN(TestRtfReader)
#include "test_rtf_reader.moc"
