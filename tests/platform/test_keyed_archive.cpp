#include "platform/AttributedText.h"
#include "platform/BinaryPlist.h"
#include "platform/KeyedArchive.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTest>

namespace {

QByteArray fixture(const QString& name)
{
    QFile file(qEnvironmentVariable("TAVIX_FIXTURES") + QStringLiteral("/macos/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

QByteArray png(int width, int height, QColor color)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

TextAttributes withParagraph(const ParagraphStyle& style)
{
    TextAttributes a = TextAttributes::bodyStyle();
    a.paragraphStyle = style;
    return a;
}

// Everything the page editor writes into a page.
AttributedText editorPage()
{
    const double lineHeight = 27.09375;
    ParagraphStyle body;
    body.lineSpacing = 8;
    body.minimumLineHeight = lineHeight;
    body.maximumLineHeight = lineHeight;
    ParagraphStyle list = body;
    list.headIndent = 20;
    list.firstLineHeadIndent = 0;
    list.defaultTabInterval = 20;
    list.tabStops = QList<TextTab>{TextTab{0, 20}};
    ParagraphStyle typing;
    typing.lineSpacing = 8;

    AttributedText page;
    TextAttributes heading = withParagraph(body);
    heading.font = TextFont{QStringLiteral("Lexend"), 28, true, false};
    page.append(QStringLiteral("Title\n"), heading);
    page.append(QStringLiteral("plain "), withParagraph(typing));
    TextAttributes urlLink = withParagraph(typing);
    urlLink.foregroundColor = QColor(0x63, 0xB3, 0xED);
    urlLink.underlineStyle = 1;
    urlLink.link = TextLink::fromUrl(QUrl(QStringLiteral("https://example.com/a?b=c%20d")));
    page.append(QStringLiteral("site"), urlLink);
    TextAttributes textLink = urlLink;
    textLink.link = TextLink::fromText(QStringLiteral("www.example.org"));
    page.append(QStringLiteral(" other"), textLink);
    TextAttributes noUnderline = TextAttributes::bodyStyle();
    noUnderline.underlineStyle = 0;
    page.append(QStringLiteral(" was underlined"), noUnderline);
    TextAttributes italic = TextAttributes::bodyStyle();
    italic.font->italic = true;
    italic.foregroundColor = QColor(255, 0, 0, 128);
    page.append(QStringLiteral(" emoji 😀 "), italic);
    page.append(QStringLiteral("\n\u2610\t"), withParagraph(list));
    TextAttributes done = withParagraph(list);
    done.strikethroughStyle = 1;
    page.append(QStringLiteral("done item\n"), done);

    TextAttributes picture = TextAttributes::bodyStyle();
    picture.paragraphStyle = typing;
    picture.attachment = TextAttachment{png(4, 3, Qt::blue), QSize(4, 3), QSizeF(2, 1.5)};
    page.append(QStringLiteral("\uFFFC"), picture);
    TextAttributes empty = TextAttributes::bodyStyle();
    empty.attachment = TextAttachment{};
    page.append(QStringLiteral("\uFFFC"), empty);
    TextAttributes card;
    card.attachment = TextAttachment{png(40, 20, Qt::darkGray), QSize(40, 20), QSizeF()};
    card.link = TextLink::fromUrl(QUrl(QStringLiteral("https://example.com/article")));
    card.linkPreviewData = QStringLiteral("https://example.com/article");
    page.append(QStringLiteral("\uFFFC"), card);
    page.append(QStringLiteral("\n"), withParagraph(typing));
    return page;
}

// A hand-made archive, for shapes this program never writes.
class ArchiveBuilder {
public:
    ArchiveBuilder() { m_objects.append(m_w.addString(QStringLiteral("$null"))); }

    quint32 add(quint32 plistIndex)
    {
        m_objects.append(plistIndex);
        return quint32(m_objects.size() - 1);
    }
    quint32 string(const QString& s) { return add(m_w.addString(s)); }
    quint32 uid(quint32 u) { return m_w.addUid(u); }
    quint32 object(const QString& cls, const QList<QPair<QString, quint32>>& fields, const QStringList& hints = {})
    {
        QList<quint32> keys{m_w.addString(QStringLiteral("$classname")), m_w.addString(QStringLiteral("$classes"))};
        QList<quint32> values{m_w.addString(cls),
                              m_w.addArray({m_w.addString(cls), m_w.addString(QStringLiteral("NSObject"))})};
        if (!hints.isEmpty()) {
            QList<quint32> h;
            for (const QString& hint : hints)
                h.append(m_w.addString(hint));
            keys.append(m_w.addString(QStringLiteral("$classhints")));
            values.append(m_w.addArray(h));
        }
        const quint32 clsUid = add(m_w.addDict(keys, values));
        QList<quint32> k{m_w.addString(QStringLiteral("$class"))};
        QList<quint32> v{uid(clsUid)};
        for (const auto& [key, value] : fields) {
            k.append(m_w.addString(key));
            v.append(value);
        }
        return add(m_w.addDict(k, v));
    }
    quint32 array(const QList<quint32>& uids, const QString& cls = QStringLiteral("NSArray"))
    {
        QList<quint32> refs;
        for (quint32 u : uids)
            refs.append(uid(u));
        return object(cls, {{QStringLiteral("NS.objects"), m_w.addArray(refs)}});
    }
    // "x" carrying one attribute.
    QByteArray page(const QString& key, quint32 valueUid)
    {
        const quint32 dict = object(QStringLiteral("NSDictionary"),
                                    {{QStringLiteral("NS.keys"), m_w.addArray({uid(string(key))})},
                                     {QStringLiteral("NS.objects"), m_w.addArray({uid(valueUid)})}});
        const quint32 root = object(QStringLiteral("NSAttributedString"),
                                    {{QStringLiteral("NSString"), uid(string(QStringLiteral("x")))},
                                     {QStringLiteral("NSAttributes"), uid(dict)}});
        return finish(root);
    }
    QByteArray finish(quint32 rootUid)
    {
        const quint32 top = m_w.addDict({m_w.addString(QStringLiteral("root"))}, {uid(rootUid)});
        return m_w.finish(m_w.addDict(
            {m_w.addString(QStringLiteral("$archiver")), m_w.addString(QStringLiteral("$top")),
             m_w.addString(QStringLiteral("$objects")), m_w.addString(QStringLiteral("$version"))},
            {m_w.addString(QStringLiteral("NSKeyedArchiver")), top, m_w.addArray(m_objects), m_w.addInteger(100000)}));
    }

    BinaryPlist::Writer m_w;
    QList<quint32> m_objects;
};

} // namespace

class TestKeyedArchive : public QObject {
    Q_OBJECT

private slots:
    void binaryPlistKeepsEveryType()
    {
        BinaryPlist::Writer w;
        const QString longText = QString(300, u'é');
        const QList<quint32> items{w.addString(QStringLiteral("ascii")), w.addString(longText),
                                   w.addInteger(-5),  w.addInteger(70000),
                                   w.addInteger(std::numeric_limits<qint64>::max()),
                                   w.addReal(2.5),    w.addBoolean(true),
                                   w.addData(QByteArray(20, 'z')), w.addUid(300)};
        const QByteArray bytes = w.finish(w.addArray(items));
        const auto doc = BinaryPlist::read(bytes);
        QVERIFY(doc);
        const auto& top = doc->topObject();
        QCOMPARE(top.refs.size(), items.size());
        const auto at = [&](int i) { return doc->objects[top.refs[i]]; };
        QCOMPARE(at(0).string, QStringLiteral("ascii"));
        QCOMPARE(at(1).string, longText);
        QCOMPARE(at(2).integer, -5);
        QCOMPARE(at(3).integer, 70000);
        QCOMPARE(at(4).integer, std::numeric_limits<qint64>::max());
        QCOMPARE(at(5).real, 2.5);
        QVERIFY(at(6).boolean);
        QCOMPARE(at(7).data, QByteArray(20, 'z'));
        QCOMPARE(at(8).type, BinaryPlist::Object::Type::uid);
        QCOMPARE(at(8).integer, 300);
    }

    void macFixturesDecode()
    {
        const auto plain01 = KeyedArchive::decodeAttributedText(fixture(QStringLiteral(
            "01-macos1014-foundation-NSAttributedString.archive")));
        const auto plain02 = KeyedArchive::decodeAttributedText(fixture(QStringLiteral(
            "02-macos1014-foundation-NSMutableAttributedString.archive")));
        QVERIFY(plain01 && plain02);
        // Their only attributes are another program's private keys, which a page has no room for.
        QCOMPARE(*plain01, AttributedText(QStringLiteral("0123456789")));
        QCOMPARE(*plain02, *plain01);

        const auto red = KeyedArchive::decodeAttributedText(fixture(QStringLiteral(
            "03-macos-appkit-red-NSColor-2runs.plist")));
        QVERIFY(red);
        QCOMPARE(red->text(), QStringLiteral("firstsecondthird"));
        QCOMPARE(red->runs().size(), 2);
        QCOMPARE(red->runs()[0].length, 5);
        // The exact components in the custom sRGB space, not the converted "NSRGB" copy.
        QCOMPARE(red->runs()[0].attributes.foregroundColor, std::optional<QColor>(QColor(255, 0, 0)));
        QVERIFY(red->runs()[1].attributes.isEmpty());

        const auto sketch = KeyedArchive::decodeAttributedText(fixture(QStringLiteral(
            "09-macos-sketch47-3runs-kern-lineheight.plist")));
        QVERIFY(sketch);
        QCOMPARE(sketch->text(), QStringLiteral("STYLE\nsync"));
        QCOMPARE(sketch->runs().size(), 2);
        QCOMPARE(sketch->runs()[0].length, 6);
        for (const AttributeRun& run : sketch->runs())
            QCOMPARE(run.attributes.foregroundColor, std::optional<QColor>(QColor(0, 0, 0)));
        QCOMPARE(sketch->runs()[0].attributes.paragraphStyle, std::optional<ParagraphStyle>(ParagraphStyle{}));
        ParagraphStyle fixed;
        fixed.minimumLineHeight = 14;
        fixed.maximumLineHeight = 14;
        QCOMPARE(sketch->runs()[1].attributes.paragraphStyle, std::optional<ParagraphStyle>(fixed));

        // A bare font is an archive, but not of a page.
        QVERIFY(!KeyedArchive::decodeAttributedText(fixture(QStringLiteral("s1-terminal-NSFont-SFMono.plist"))));
    }

    void editorAttributesRoundTrip()
    {
        const AttributedText page = editorPage();
        const QByteArray bytes = KeyedArchive::encode(page);
        const auto decoded = KeyedArchive::decodeAttributedText(bytes);
        QVERIFY(decoded);
        QCOMPARE(decoded->text(), page.text());
        QCOMPARE(decoded->runs().size(), page.runs().size());
        for (qsizetype i = 0; i < page.runs().size(); ++i) {
            QCOMPARE(decoded->runs()[i].length, page.runs()[i].length);
            QVERIFY2(decoded->runs()[i].attributes == page.runs()[i].attributes, qPrintable(QString::number(i)));
        }
        // Same text, same bytes; decoding and encoding again changes nothing.
        QCOMPARE(KeyedArchive::encode(editorPage()), bytes);
        QCOMPARE(KeyedArchive::encode(*decoded), bytes);
        // The pictures travel as their own bytes.
        QVERIFY(bytes.contains(page.attachments().first().attachment.imageData));
    }

    void writesTheEnvelopeMacReads()
    {
        const auto doc = BinaryPlist::read(KeyedArchive::encode(editorPage()));
        QVERIFY(doc);
        const auto& top = doc->topObject();
        const auto archiver = doc->lookup(top, u"$archiver");
        const auto version = doc->lookup(top, u"$version");
        QVERIFY(archiver && version && doc->lookup(top, u"$objects"));
        QCOMPARE(doc->objects[*archiver].string, QStringLiteral("NSKeyedArchiver"));
        QCOMPARE(doc->objects[*version].integer, 100000);
        const auto root = doc->lookup(doc->objects[*doc->lookup(top, u"$top")], u"root");
        QVERIFY(root);
        QCOMPARE(doc->objects[*root].type, BinaryPlist::Object::Type::uid);
        QSet<QString> strings;
        for (const auto& object : doc->objects)
            strings.insert(object.string);
        for (const char* name : {"NSAttributedString", "NSMutableArray", "NSMutableData", "NSDictionary", "NSFont",
                                 "NSColor", "NSParagraphStyle", "NSTextTab", "NSURL", "NSTextAttachment", "NSImage",
                                 "NSBitmapImageRep", "NSAttributeInfo", "NSAttributes", "NSString", "NSLink",
                                 "NSUnderline", "NSStrikethrough", "linkPreviewData", ".AppleSystemUIFont",
                                 "Lexend-Bold", ".AppleSystemUIFontItalic"})
            QVERIFY2(strings.contains(QString::fromLatin1(name)), name);
    }

    void emptyAndSingleRunPages()
    {
        for (const AttributedText& text : {AttributedText(), AttributedText(QStringLiteral("one run")),
                                           AttributedText(QStringLiteral("body"), TextAttributes::bodyStyle())}) {
            const auto decoded = KeyedArchive::decodeAttributedText(KeyedArchive::encode(text));
            QVERIFY(decoded);
            QCOMPARE(*decoded, text);
        }
    }

    void classesAreCheckedWhereTheyStand_data()
    {
        QTest::addColumn<QByteArray>("archive");
        QTest::addColumn<bool>("accepted");
        {
            ArchiveBuilder b;
            const quint32 space = b.object("NSColorSpace", {{"NSID", b.m_w.addInteger(7)}});
            const quint32 color = b.object("NSColor", {{"NSColorSpace", b.m_w.addInteger(1)},
                                                       {"NSRGB", b.m_w.addData("0.9 0 0\0")},
                                                       {"NSComponents", b.m_w.addData("1 0 0 1")},
                                                       {"NSCustomColorSpace", b.uid(space)}});
            QTest::newRow("colour space inside a colour") << b.page("NSColor", color) << true;
        }
        {
            ArchiveBuilder b;
            QTest::newRow("colour space as a colour")
                << b.page("NSColor", b.object("NSColorSpace", {{"NSID", b.m_w.addInteger(1)}})) << false;
        }
        {
            ArchiveBuilder b;
            const quint32 tab = b.object("NSTextTab", {{"NSLocation", b.m_w.addReal(20)}});
            const quint32 style = b.object("NSMutableParagraphStyle", {{"NSTabStops", b.uid(b.array({tab}))}});
            QTest::newRow("text tab inside a paragraph style") << b.page("NSParagraphStyle", style) << true;
        }
        {
            ArchiveBuilder b;
            QTest::newRow("text tab as a font")
                << b.page("NSFont", b.object("NSTextTab", {{"NSLocation", b.m_w.addReal(20)}})) << false;
        }
        {
            ArchiveBuilder b;
            const quint32 bytes = b.add(b.m_w.addData(png(2, 2, Qt::red)));
            const quint32 rep = b.object("NSBitmapImageRep", {{"NSTIFFRepresentation", b.uid(bytes)}});
            const quint32 entry = b.array({b.add(b.m_w.addInteger(0)), rep});
            const quint32 image = b.object("NSImage", {{"NSReps", b.uid(b.array({entry}))}});
            QTest::newRow("bitmap inside an image")
                << b.page("NSAttachment", b.object("NSTextAttachment", {{"NSImage", b.uid(image)}})) << true;
        }
        {
            ArchiveBuilder b;
            const quint32 bytes = b.add(b.m_w.addData(png(2, 2, Qt::red)));
            const quint32 pdf = b.object("NSPDFImageRep", {{"NSPDFRepresentation", b.uid(bytes)}});
            const quint32 rep = b.object("NSBitmapImageRep", {{"NSTIFFRepresentation", b.uid(bytes)}});
            const quint32 reps = b.array({b.array({b.add(b.m_w.addInteger(0)), pdf}), b.array({rep})});
            const quint32 image = b.object("NSImage", {{"NSReps", b.uid(reps)}});
            QTest::newRow("bitmap after another representation, image under another key")
                << b.page("NSAttachment", b.object("NSTextAttachment", {{"NSTextAttachmentImage", b.uid(image)}}))
                << true;
        }
        {
            ArchiveBuilder b;
            const quint32 view = b.object("NSView", {});
            const quint32 image = b.object("NSImage", {{"NSReps", b.uid(b.array({b.array({view})}))}});
            QTest::newRow("foreign object among the representations")
                << b.page("NSAttachment", b.object("NSTextAttachment", {{"NSImage", b.uid(image)}})) << false;
        }
        {
            ArchiveBuilder b;
            const quint32 bytes = b.add(b.m_w.addData(png(2, 2, Qt::red)));
            const quint32 rep = b.object("NSBitmapImageRep", {{"NSTIFFRepresentation", b.uid(bytes)}});
            QTest::newRow("bitmap as an attachment's image")
                << b.page("NSAttachment", b.object("NSTextAttachment", {{"NSImage", b.uid(rep)}})) << false;
        }
        {
            ArchiveBuilder b;
            QTest::newRow("unknown class under a known key")
                << b.page("NSFont", b.object("NSFontDescriptor", {})) << false;
        }
        {
            ArchiveBuilder b;
            QTest::newRow("unknown key is never decoded")
                << b.page("MSAttributedStringFontAttribute", b.object("NSFontDescriptor", {})) << true;
        }
        {
            ArchiveBuilder b;
            const quint32 color = b.object("UIColor", {{"NSColorSpace", b.m_w.addInteger(2)},
                                                       {"NSRGB", b.m_w.addData("0 0 1")}},
                                           {"NSColor"});
            QTest::newRow("colour known by its class hint") << b.page("NSColor", color) << true;
        }
        {
            ArchiveBuilder b;
            const quint32 root = b.object("NSColor", {{"NSColorSpace", b.m_w.addInteger(3)},
                                                      {"NSWhite", b.m_w.addData("1\0")}});
            QTest::newRow("root that is no attributed string") << b.finish(root) << false;
        }
        {
            ArchiveBuilder b;
            const quint32 base = b.object("NSURL", {{"NS.base", b.uid(0)},
                                                    {"NS.relative", b.uid(b.string("https://example.com/dir/"))}});
            const quint32 url = b.object("NSURL", {{"NS.base", b.uid(base)},
                                                   {"NS.relative", b.uid(b.string("page"))}});
            QTest::newRow("relative URL") << b.page("NSLink", url) << true;
        }
    }

    void classesAreCheckedWhereTheyStand()
    {
        QFETCH(QByteArray, archive);
        QFETCH(bool, accepted);
        const auto text = KeyedArchive::decodeAttributedText(archive);
        QCOMPARE(bool(text), accepted);
        if (!text)
            return;
        QCOMPARE(text->text(), QStringLiteral("x"));
        const TextAttributes a = text->attributesAt(0);
        const QString row = QString::fromLatin1(QTest::currentDataTag());
        if (row.startsWith(u"colour space inside"))
            QCOMPARE(a.foregroundColor, std::optional<QColor>(QColor(255, 0, 0)));
        if (row.startsWith(u"colour known"))
            QCOMPARE(a.foregroundColor, std::optional<QColor>(QColor(0, 0, 255)));
        if (row.startsWith(u"text tab"))
            QCOMPARE(a.paragraphStyle->tabStops, std::optional<QList<TextTab>>(QList<TextTab>{TextTab{0, 20}}));
        if (row.startsWith(u"bitmap")) {
            QVERIFY(a.attachment && a.attachment->hasImage());
            QCOMPARE(a.attachment->pixelSize, QSize(2, 2));
        }
        if (row.startsWith(u"unknown key"))
            QVERIFY(a.isEmpty());
        if (row.startsWith(u"relative"))
            QCOMPARE(a.link, std::optional<TextLink>(TextLink::fromUrl(QUrl(QStringLiteral("https://example.com/dir/page")))));
    }

    void damagedArchivesAreRefused()
    {
        const QByteArray good = KeyedArchive::encode(editorPage());
        // Every cut is refused: the trailer moves, and what is left is no archive.
        for (qsizetype n = 0; n < good.size(); n += 7)
            QVERIFY(!KeyedArchive::decodeAttributedText(good.left(n)));
        // Any damaged byte gives either a page or nothing, never a crash or a hang.
        for (qsizetype i = 0; i < good.size(); ++i) {
            for (char flip : {char(0xFF), char(0x80), char(0x01)}) {
                QByteArray bad = good;
                bad[i] = char(bad[i] ^ flip);
                (void)KeyedArchive::decodeAttributedText(bad);
            }
        }
    }

    void hostileCountsAreRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const auto withTrailer = [](QByteArray body, int offsetSize, int refSize, quint64 count, quint64 top,
                                    quint64 table) {
            QByteArray trailer(6, '\0');
            trailer += char(offsetSize);
            trailer += char(refSize);
            for (quint64 v : {count, top, table})
                for (int i = 7; i >= 0; --i)
                    trailer += char((v >> (8 * i)) & 0xFF);
            return body + trailer;
        };
        QTest::newRow("huge object count") << withTrailer("bplist00\x50\x08", 1, 1, ~0ull, 0, 9);
        QTest::newRow("top beyond the table") << withTrailer("bplist00\x50\x08", 1, 1, 1, 5, 9);
        QTest::newRow("offset into the trailer") << withTrailer(QByteArray("bplist00\x50\xF0", 10), 1, 1, 1, 0, 9);
        QTest::newRow("array longer than the file")
            << withTrailer(QByteArray("bplist00\xAF\x13\x7F\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x08", 19), 1, 1, 1, 0, 18);
        QTest::newRow("string longer than the file")
            << withTrailer(QByteArray("bplist00\x6F\x12\x7F\xFF\xFF\xFF\x08", 15), 1, 1, 1, 0, 14);
        QTest::newRow("self-referencing array") << withTrailer(QByteArray("bplist00\xA1\x00\x08", 11), 1, 1, 1, 0, 10);
    }

    void hostileCountsAreRefused()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(!KeyedArchive::decodeAttributedText(bytes));
    }

    void attributeInfoMustCoverTheText()
    {
        // Runs are (length, index) varints that must cover the text exactly.
        const QList<QPair<QByteArray, bool>> cases{
            {QByteArray("\x02\x00\x02\x00", 4), true},  // 2 + 2 = "abcd"
            {QByteArray("\x05\x00", 2), false},          // past the end
            {QByteArray("\x03\x00", 2), false},          // one character left over
            {QByteArray("\x03\x00\x01\x05", 4), false},  // no attributes at index 5
            {QByteArray("\x04\x80", 2), false},          // cut in the middle of a number
        };
        for (const auto& [info, valid] : cases) {
            ArchiveBuilder b;
            const quint32 dict = b.object("NSDictionary", {{"NS.keys", b.m_w.addArray({})},
                                                           {"NS.objects", b.m_w.addArray({})}});
            const quint32 root = b.object(
                "NSAttributedString",
                {{"NSString", b.uid(b.string("abcd"))},
                 {"NSAttributes", b.uid(b.array({dict}, "NSMutableArray"))},
                 {"NSAttributeInfo", b.uid(b.object("NSMutableData", {{"NS.data", b.m_w.addData(info)}}))}});
            QCOMPARE(bool(KeyedArchive::decodeAttributedText(b.finish(root))), valid);
        }
    }

    void helpers()
    {
        AttributedText text(QStringLiteral("ab\ncd\r\nef"));
        TextAttributes bold;
        bold.font = TextFont{QString(), 16, true, false};
        text.setAttributes({1, 3}, bold);
        TextRange range;
        QCOMPARE(text.attributesAt(2, &range), bold);
        QCOMPARE(range, (TextRange{1, 3}));
        QCOMPARE(text.paragraphRanges(), (QList<TextRange>{{0, 3}, {3, 4}, {7, 2}}));
        QCOMPARE(text.paragraphRange(6), (TextRange{3, 4}));
        text.editAttributes({0, 100}, [](TextAttributes& a) { a.underlineStyle = 0; });
        QCOMPARE(text.runs().size(), 3);
        QCOMPARE(*text.attributesAt(8).underlineStyle, 0);
        QVERIFY(!AttributedText::fromRuns(QStringLiteral("abc"), {{2, {}}}));

        AttributedText pictures;
        TextAttributes a1;
        a1.attachment = TextAttachment{QByteArray("one"), {}, {}};
        TextAttributes a2;
        a2.attachment = TextAttachment{QByteArray("two"), {}, {}};
        pictures.append(QStringLiteral("x\uFFFC"), {});
        pictures.setAttributes({1, 1}, a1);
        pictures.append(QStringLiteral("\uFFFC\uFFFC"), a2);
        const auto placed = pictures.attachments();
        QCOMPARE(placed.size(), 3);
        QCOMPARE(placed[0].position, 1);
        QCOMPARE(placed[0].attachment.imageData, QByteArray("one"));
        QCOMPARE(placed[2].position, 3);
        QCOMPARE(placed[2].attachment.imageData, QByteArray("two"));
    }

    void fontNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("family");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("italic");
        QTest::newRow("system") << ".AppleSystemUIFont" << "" << false << false;
        QTest::newRow("system bold") << ".AppleSystemUIFontBold" << "" << true << false;
        QTest::newRow("heading") << "Lexend-Bold" << "Lexend" << true << false;
        QTest::newRow("bold oblique") << "Helvetica-BoldOblique" << "Helvetica" << true << true;
        QTest::newRow("book weight") << "Avenir-Book" << "Avenir" << false << false;
        QTest::newRow("no style") << "Helvetica" << "Helvetica" << false << false;
    }

    void fontNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, family);
        QFETCH(bool, bold);
        QFETCH(bool, italic);
        const TextFont font = TextFont::fromPostScriptName(name, 13);
        QCOMPARE(font.family, family);
        QCOMPARE(font.bold, bold);
        QCOMPARE(font.italic, italic);
        QCOMPARE(TextFont::fromPostScriptName(font.postScriptName(), 13), font);
    }
};

QTEST_GUILESS_MAIN(TestKeyedArchive)
#include "test_keyed_archive.moc"
