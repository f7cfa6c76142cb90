/*
 * Tests DocumentMapping, which moves attributed text into and out of a PageDocument. setText loads
 * a model, text() reads back the whole document or a range, and insert and remove edit through a
 * cursor while each paragraph keeps its own style. The checks cover exact round trips, model
 * indices matching document positions, how paragraph styles and attachments become Qt block and
 * image formats, and layout with absurd stored numbers. One test confirms that the document does
 * not load image resources from files.
 */
#include "editor/DocumentMapping.h"
#include "editor/EditorConstants.h"

#include <QBuffer>
#include <QAbstractTextDocumentLayout>

#include <cmath>
#include <limits>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextImageFormat>

namespace {

// Encodes a solid red picture of the given size as PNG bytes in memory, for use as attachment
// data.
QByteArray pngBytes(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Attributes holding only a font, so every other attribute stays absent.
TextAttributes withFont(const QString& family, double size, bool bold, bool italic)
{
    TextAttributes attributes;
    attributes.font = TextFont { family, size, bold, italic };
    return attributes;
}

// A page using every attribute the editor writes.
AttributedText richPage()
{
    AttributedText text;
    TextAttributes heading = withFont(QStringLiteral("Lexend"), 28, true, false);
    heading.foregroundColor = QColor(235, 236, 240);
    heading.paragraphStyle = EditorConstants::bodyParagraphStyle();
    text.append(QStringLiteral("Title"), heading);
    TextAttributes headingBreak = heading;
    headingBreak.font->pointSize = 16; // the break's own attributes differ from the text before it
    text.append(QStringLiteral("\n"), headingBreak);

    TextAttributes marker = EditorConstants::markerAttributes();
    marker.paragraphStyle = EditorConstants::listParagraphStyle();
    // A checked-box marker in list style, followed by struck-through text.
    text.append(QStringLiteral("☑\t"), marker);
    TextAttributes done = marker;
    done.strikethroughStyle = 1;
    done.underlineStyle = 0; // present with 0 is not the same as absent
    text.append(QStringLiteral("ship"), done);
    // A lone carriage return ends this paragraph; the next one ends with \r\n, which counts as two
    // characters.
    text.append(QStringLiteral("\r"), marker);

    TextAttributes link = withFont(QString(), 16.5, false, true);
    // One link made from a URL and one made from plain text, so both kinds of link must survive.
    link.link = TextLink::fromUrl(QUrl(QStringLiteral("https://example.com/a?b=c")));
    link.foregroundColor = QColor(99, 179, 237);
    text.append(QStringLiteral("link"), link);
    TextAttributes textLink = link;
    textLink.link = TextLink::fromText(QStringLiteral("www.example.com"));
    text.append(QStringLiteral("text"), textLink);
    text.append(QStringLiteral("\r\n"), TextAttributes {});

    TextAttributes picture = EditorConstants::bodyTypingAttributes();
    // The picture is 40 × 20 pixels but shown at 20 × 10, and it carries link preview data on the
    // same character.
    picture.attachment = TextAttachment { pngBytes(40, 20), QSize(40, 20), QSizeF(20, 10) };
    picture.linkPreviewData = QStringLiteral("https://example.com");
    text.append(QString(QChar::ObjectReplacementCharacter), picture);
    TextAttributes odd;
    ParagraphStyle tabs;
    // A tab-stop list that is present but empty, which is distinct from having none.
    tabs.tabStops = QList<TextTab> {};
    tabs.headIndent = 12.5;
    odd.paragraphStyle = tabs;
    TextAttributes pictureBreak = odd;
    // The break after the picture takes the picture's paragraph style, while the text after it
    // takes odd's.
    pictureBreak.paragraphStyle = picture.paragraphStyle;
    text.append(QStringLiteral("\n"), pictureBreak);
    // A line separator stays inside its paragraph, while the paragraph separator starts a new one.
    text.append(QStringLiteral("line\u2028same paragraph\u2029last"), odd);
    return text;
}

} // namespace

class TestDocumentMapping : public QObject {
    Q_OBJECT

private slots:
    void roundTripKeepsEveryAttribute_data()
    {
        QTest::addColumn<AttributedText>("text");
        QTest::newRow("empty") << AttributedText();
        QTest::newRow("plain without attributes") << AttributedText(QStringLiteral("a\nb"));
        QTest::newRow("body style") << AttributedText(QStringLiteral("Hello"), TextAttributes::bodyStyle());
        QTest::newRow("only breaks") << AttributedText(QStringLiteral("\n\n\n"), TextAttributes::bodyStyle());
        QTest::newRow("rich page") << richPage();
        // Each emoji takes two UTF-16 units, so lengths and positions must count code units.
        QTest::newRow("surrogates") << AttributedText(QStringLiteral("a😀b\n😀"), withFont(QString(), 16, false, false));
    }
    void roundTripKeepsEveryAttribute()
    {
        QFETCH(AttributedText, text);
        PageDocument document;
        DocumentMapping::setText(&document, text);
        QCOMPARE(DocumentMapping::text(&document), text);
        // The document length matches the model's even though \r\n counts as two characters.
        QCOMPARE(DocumentMapping::length(&document), text.length());
        // Loading the text is not an undoable edit.
        QCOMPARE(document.availableUndoSteps(), 0);
        // Positions are model indices: every character sits where the model has it.
        for (qsizetype i = 0; i < text.length(); ++i) {
            const QChar expected = text.text()[i];
            const QChar actual = document.characterAt(int(i));
            // \n, \r and U+2029 each become a paragraph separator in the document; U+2028 and all
            // other characters are stored as themselves.
            const bool isBreak = expected == u'\n' || expected == u'\r' || expected == QChar::ParagraphSeparator;
            QCOMPARE(actual, isBreak ? QChar(QChar::ParagraphSeparator) : expected);
        }
    }

    void rangeReadingMatchesSlices()
    {
        const AttributedText text = richPage();
        PageDocument document;
        DocumentMapping::setText(&document, text);
        // Reads from every third index with lengths from zero to far past the end, so range
        // reading must agree with slice at the end and beyond it.
        for (qsizetype from = 0; from < text.length(); from += 3) {
            for (qsizetype length : { 0, 1, 2, 7, 100 }) {
                QCOMPARE(DocumentMapping::text(&document, { from, length }), DocumentMapping::slice(text, { from, length }));
            }
        }
    }

    void paragraphStyleBecomesLayout()
    {
        AttributedText text(QStringLiteral("•\titem"), EditorConstants::markerAttributes());
        text.editAttributes({ 0, text.length() }, [](TextAttributes& a) { a.paragraphStyle = EditorConstants::listParagraphStyle(); });
        PageDocument document;
        DocumentMapping::setText(&document, text);
        const QTextBlockFormat format = document.firstBlock().blockFormat();
        // A list style becomes a hanging indent. The first line starts 20 back, at the left edge,
        // wrapped lines start at 20, and the first tab stop at 20 lines the item text up with
        // them.
        QCOMPARE(format.leftMargin(), 20.0);
        QCOMPARE(format.textIndent(), -20.0);
        QVERIFY(!format.tabPositions().isEmpty());
        QCOMPARE(format.tabPositions().first().position, 20.0);
        // Lines are never capped at the maximum height (a heading would be clipped).
        QCOMPARE(format.lineHeightType(), int(QTextBlockFormat::MinimumHeight));
        QCOMPARE(format.lineHeight(), EditorConstants::bodyLineHeight() + 8);
    }

    void attachmentsAreInternalImagesShownAtTheirDisplaySize()
    {
        TextAttributes picture;
        picture.attachment = TextAttachment { pngBytes(40, 20), QSize(40, 20), QSizeF(400, 200) };
        PageDocument document;
        DocumentMapping::setText(&document, AttributedText(QString(QChar::ObjectReplacementCharacter), picture));
        QTextCursor cursor(&document);
        cursor.setPosition(1);
        const QTextImageFormat image = cursor.charFormat().toImageFormat();
        QVERIFY(image.isValid());
        // Attachments are named under an internal scheme prefix, not under a file path or web
        // address.
        QVERIFY(image.name().startsWith(QStringLiteral("tavix-attachment:")));
        // The image format carries the display size of 400 × 200, while the stored resource keeps
        // the picture's own 40 × 20 pixels.
        QCOMPARE(image.width(), 400.0);
        QCOMPARE(image.height(), 200.0);
        const QImage shown = document.resource(QTextDocument::ImageResource, QUrl(image.name())).value<QImage>();
        QCOMPARE(shown.size(), QSize(40, 20));
        // Loaded again into the same document, the picture is still there to be drawn.
        DocumentMapping::setText(&document, AttributedText(QString(QChar::ObjectReplacementCharacter), picture));
        cursor = QTextCursor(&document);
        cursor.setPosition(1);
        const QString again = cursor.charFormat().toImageFormat().name();
        QCOMPARE(document.resource(QTextDocument::ImageResource, QUrl(again)).value<QImage>().size(), QSize(40, 20));
        // Undecodable bytes still round-trip.
        TextAttributes broken;
        // Bytes that are not a picture, with empty sizes, must still come back unchanged.
        broken.attachment = TextAttachment { QByteArray("not a picture"), QSize(), QSizeF() };
        const AttributedText text(QString(QChar::ObjectReplacementCharacter), broken);
        DocumentMapping::setText(&document, text);
        QCOMPARE(DocumentMapping::text(&document), text);
    }

    void unreasonableStoredNumbersStillLayOut()
    {
        // NaN, ±1e300 and 1e-300 in the font, spacing, indents, tabs and attachment size must not
        // stop layout. The height stays finite, and the single \n still gives two blocks.
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double huge = 1e300;
        TextAttributes attributes;
        attributes.font = TextFont { QString(), nan, false, false };
        ParagraphStyle style;
        style.lineSpacing = nan;
        style.minimumLineHeight = huge;
        style.headIndent = -huge;
        style.firstLineHeadIndent = nan;
        style.defaultTabInterval = 1e-300;
        style.tabStops = QList<TextTab> { TextTab { 7, nan }, TextTab { 0, huge } };
        attributes.paragraphStyle = style;
        attributes.attachment = TextAttachment { QByteArray("x"), QSize(), QSizeF(huge, nan) };
        const AttributedText text(QStringLiteral("text\nmore"), attributes);
        PageDocument document;
        document.setTextWidth(300);
        DocumentMapping::setText(&document, text);
        QVERIFY(std::isfinite(document.size().height()));
        QCOMPARE(document.blockCount(), 2);
    }

    void resourcesAreNeverReadFromFiles()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("secret.png"));
        // A real picture file exists, so a null resource means the document declined the lookup
        // and not that the file was missing.
        QVERIFY(QImage(4, 4, QImage::Format_RGB32).save(path));
        PageDocument document;
        // Neither a file URL, nor a bare path, nor an img tag in loaded HTML makes the document
        // read the file.
        QVERIFY(document.resource(QTextDocument::ImageResource, QUrl::fromLocalFile(path)).isNull());
        QVERIFY(document.resource(QTextDocument::ImageResource, QUrl(path)).isNull());
        document.setHtml(QStringLiteral("<img src=\"%1\">").arg(path));
        QVERIFY(document.resource(QTextDocument::ImageResource, QUrl(path)).isNull());
    }

    void removingFromAParagraphStartKeepsTheStyleOfWhatFollows()
    {
        // "•\t\n" then a body paragraph: deleting the list line must not give its style to "body".
        AttributedText text;
        TextAttributes list = EditorConstants::markerAttributes();
        list.paragraphStyle = EditorConstants::listParagraphStyle();
        TextAttributes body = EditorConstants::markerAttributes();
        body.paragraphStyle = EditorConstants::bodyParagraphStyle();
        text.append(QStringLiteral("•\t\n"), list);
        text.append(QStringLiteral("body"), body);
        PageDocument document;
        DocumentMapping::setText(&document, text);
        QTextCursor cursor(&document);
        // Range {0, 3} covers the marker, the tab and the break of the list line.
        DocumentMapping::remove(cursor, { 0, 3 });
        // Only "body" remains, and it keeps its own body paragraph style.
        QCOMPARE(DocumentMapping::text(&document), AttributedText(QStringLiteral("body"), body));
    }

    void insertingTakesEachParagraphsStyleFromItsFirstCharacter()
    {
        TextAttributes body = EditorConstants::markerAttributes();
        body.paragraphStyle = EditorConstants::bodyParagraphStyle();
        TextAttributes list = EditorConstants::markerAttributes();
        list.paragraphStyle = EditorConstants::listParagraphStyle();
        PageDocument document;
        DocumentMapping::setText(&document, AttributedText(QStringLiteral("•\tonetwo"), list));
        QTextCursor cursor(&document);
        // Position 5 is just after "one" in "•\tone" (bullet, tab, o, n, e).
        cursor.setPosition(5);
        DocumentMapping::insert(cursor, AttributedText(QStringLiteral("\n•\t"), list));
        AttributedText expected(QStringLiteral("•\tone\n•\ttwo"), list);
        // The inserted break splits the paragraph into two list items, and both keep the list
        // style.
        QCOMPARE(DocumentMapping::text(&document), expected);
        // Text inserted at a paragraph start gives the paragraph its style.
        cursor.setPosition(0);
        DocumentMapping::insert(cursor, AttributedText(QStringLiteral("x"), body));
        // After "x" goes in at 0, index 3 is the "o" of "one", so the whole first paragraph took
        // the body style of the inserted character.
        QCOMPARE(DocumentMapping::text(&document).attributesAt(3).paragraphStyle, body.paragraphStyle);
    }
};

QTEST_MAIN(TestDocumentMapping)
#include "test_document_mapping.moc"
