/*
 * Checks the conversion between AttributedText and keyed archives stored as binary property lists.
 * It covers the plist writer and reader on their own, decoding of archives saved by macOS
 * programs, and encoding everything the page editor produces, then reading it back unchanged and
 * byte for byte. It also covers refusal of damaged, truncated or malformed input. ArchiveBuilder
 * writes archives by hand with BinaryPlist::Writer for shapes the encoder never produces, while
 * stringsUnder and objectsWith look inside encoded bytes through BinaryPlist::read. Where python3
 * is installed, its plistlib reads the encoded files as an independent check.
 */
#include "platform/AttributedText.h"
#include "platform/BinaryPlist.h"
#include "platform/KeyedArchive.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace {

// Fixtures come from a directory named by an environment variable; a missing fixture stops the
// whole run through qFatal instead of failing one test.
QByteArray fixture(const QString& name)
{
    QFile file(qEnvironmentVariable("TAVIX_FIXTURES") + QStringLiteral("/macos/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

// Encodes a solid-colour image of the given size as PNG bytes. Tests use it as attachment data
// whose pixel size can be checked after decoding.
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
    // Equal minimum and maximum line heights fix every body line at one height, so both fields
    // must survive the archive.
    const double lineHeight = 27.09375;
    ParagraphStyle body;
    body.lineSpacing = 8;
    body.minimumLineHeight = lineHeight;
    body.maximumLineHeight = lineHeight;
    // List paragraphs copy the body style and add a hanging indent of 20 with a left-aligned tab
    // stop at 20, where the text after the checkbox and its tab starts.
    ParagraphStyle list = body;
    list.headIndent = 20;
    list.firstLineHeadIndent = 0;
    list.defaultTabInterval = 20;
    list.tabStops = QList<TextTab>{TextTab{0, 20}};
    // Plain typing sets only its line spacing, unlike the body style, which also pins the line
    // height.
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
    // The query and percent-escape check that a URL link comes back with its encoded form intact.
    urlLink.link = TextLink::fromUrl(QUrl(QStringLiteral("https://example.com/a?b=c%20d")));
    page.append(QStringLiteral("site"), urlLink);
    TextAttributes textLink = urlLink;
    // A link made from text rather than a URL, with the same colour and underline as the URL link.
    textLink.link = TextLink::fromText(QStringLiteral("www.example.org"));
    page.append(QStringLiteral(" other"), textLink);
    TextAttributes noUnderline = TextAttributes::bodyStyle();
    noUnderline.underlineStyle = 0;
    // An explicit underline style of 0 must stay distinct from having no underline attribute at
    // all.
    page.append(QStringLiteral(" was underlined"), noUnderline);
    TextAttributes italic = TextAttributes::bodyStyle();
    italic.font->italic = true;
    // Half-transparent red, so the alpha channel has to round-trip.
    italic.foregroundColor = QColor(255, 0, 0, 128);
    // The emoji is a surrogate pair in UTF-16, so it takes two units of the run's length.
    page.append(QStringLiteral(" emoji 😀 "), italic);
    page.append(QStringLiteral("\n\u2610\t"), withParagraph(list));
    TextAttributes done = withParagraph(list);
    done.strikethroughStyle = 1;
    page.append(QStringLiteral("done item\n"), done);

    TextAttributes picture = TextAttributes::bodyStyle();
    picture.paragraphStyle = typing;
    // An attachment with image bytes, a 4×3 pixel size and a second, different size. The next
    // attachment has no image at all, and the third is a link card built without the body style.
    picture.attachment = TextAttachment{png(4, 3, Qt::blue), QSize(4, 3), QSizeF(2, 1.5)};
    page.append(QStringLiteral("\uFFFC"), picture);
    TextAttributes empty = TextAttributes::bodyStyle();
    empty.attachment = TextAttachment{};
    page.append(QStringLiteral("\uFFFC"), empty);
    TextAttributes card;
    card.attachment = TextAttachment{png(40, 20, Qt::darkGray), QSize(40, 20), QSizeF()};
    card.link = TextLink::fromUrl(QUrl(QStringLiteral("https://example.com/article")));
    // The preview data repeats the link address; the envelope test expects the key linkPreviewData
    // among the archived strings.
    card.linkPreviewData = QStringLiteral("https://example.com/article");
    page.append(QStringLiteral("\uFFFC"), card);
    page.append(QStringLiteral("\n"), withParagraph(typing));
    return page;
}

// Every value of `key` in the archived objects (strings followed through their UIDs).
QStringList stringsUnder(const QByteArray& archive, QStringView key)
{
    // Collects the value of `key` from every plist object that holds it. A UID value is an index
    // into the archive's $objects array, whose refs give the plist object behind it; for example,
    // a font dictionary whose NSName is UID 5 yields the string at $objects[5]. Values that are
    // not UIDs are read directly. An archive that does not parse gives an empty list.
    QStringList found;
    const auto doc = BinaryPlist::read(archive);
    if (!doc)
        return found;
    const auto objects = doc->lookup(doc->topObject(), u"$objects");
    const QList<quint32>& table = doc->objects[*objects].refs;
    for (const auto& object : doc->objects) {
        const auto value = doc->lookup(object, key);
        if (!value)
            continue;
        const auto& v = doc->objects[*value];
        const auto& target = v.type == BinaryPlist::Object::Type::uid ? doc->objects[table[v.integer]] : v;
        found.append(target.string);
    }
    return found;
}

// How many archived objects hold `key`.
qsizetype objectsWith(const QByteArray& archive, QStringView key)
{
    // Counts the plist objects that contain `key`. Bytes that do not parse give -1, so any
    // comparison with an expected count fails.
    const auto doc = BinaryPlist::read(archive);
    return doc ? std::count_if(doc->objects.cbegin(), doc->objects.cend(),
                               [&](const BinaryPlist::Object& o) { return doc->lookup(o, key).has_value(); })
               : -1;
}

// A hand-made archive, for shapes this program never writes.
class ArchiveBuilder {
public:
    // Entry 0 of $objects is the string "$null", so archive UID 0 means no object; the
    // relative-URL rows use uid(0) for a URL without a base.
    ArchiveBuilder() { m_objects.append(m_w.addString(QStringLiteral("$null"))); }

    // Two numbering schemes meet here: the writer's plist object indices, and archive UIDs, which
    // are positions in $objects. add, string, object, array, dictionary, font and picture return
    // archive UIDs. uid() and the m_w.add* calls return plist indices, which is what dictionary
    // and array values must be. Every object must be added before finish, and its UID is its
    // position at the moment it is added.
    quint32 add(quint32 plistIndex)
    {
        m_objects.append(plistIndex);
        return quint32(m_objects.size() - 1);
    }
    quint32 string(const QString& s) { return add(m_w.addString(s)); }
    quint32 uid(quint32 u) { return m_w.addUid(u); }
    // Adds two archive objects. The first is a class description holding $classname, $classes (the
    // class, then NSObject) and, when hints are given, $classhints. The second is the instance
    // dictionary: its $class is a UID of that description, and its fields map names to plist
    // indices. A field value is therefore either an inline plist value from m_w or a uid()
    // wrapping another archive object. Each call writes a fresh class description, even for a
    // class already used.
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
    // An array object whose NS.objects holds one UID for each archive object given, in order.
    quint32 array(const QList<quint32>& uids, const QString& cls = QStringLiteral("NSArray"))
    {
        QList<quint32> refs;
        for (quint32 u : uids)
            refs.append(uid(u));
        return object(cls, {{QStringLiteral("NS.objects"), m_w.addArray(refs)}});
    }
    // An NSDictionary whose keys are archived as string objects of their own; keys and values are
    // given as parallel UID lists in NS.keys and NS.objects.
    quint32 dictionary(const QList<QPair<QString, quint32>>& entries)
    {
        QList<quint32> keys;
        QList<quint32> values;
        for (const auto& [key, value] : entries) {
            keys.append(uid(string(key)));
            values.append(uid(value));
        }
        return object(QStringLiteral("NSDictionary"),
                      {{QStringLiteral("NS.keys"), m_w.addArray(keys)}, {QStringLiteral("NS.objects"), m_w.addArray(values)}});
    }
    quint32 font(const QString& name, double size)
    {
        return object(QStringLiteral("NSFont"), {{QStringLiteral("NSName"), uid(string(name))},
                                                 {QStringLiteral("NSSize"), m_w.addReal(size)},
                                                 {QStringLiteral("NSfFlags"), m_w.addInteger(16)}});
    }
    // Builds the chain an attachment's picture is read through: the bytes as a data object, an
    // NSBitmapImageRep pointing at them, and an NSImage. The image's NSReps is an array holding
    // one array of an integer 0 and that representation. The chain ends in an NSTextAttachment
    // pointing at the image.
    quint32 picture(const QByteArray& bytes)
    {
        const quint32 data = add(m_w.addData(bytes));
        const quint32 rep = object(QStringLiteral("NSBitmapImageRep"), {{QStringLiteral("NSTIFFRepresentation"), uid(data)}});
        const quint32 image = object(QStringLiteral("NSImage"),
                                     {{QStringLiteral("NSReps"), uid(array({array({add(m_w.addInteger(0)), rep})}))}});
        return object(QStringLiteral("NSTextAttachment"), {{QStringLiteral("NSImage"), uid(image)}});
    }
    // `text` in runs of (length, index into `palette`), as macOS writes them.
    QByteArray runs(const QString& text, const QList<quint32>& palette, const QList<QPair<int, int>>& lengthsAndIndices)
    {
        QByteArray info;
        for (const auto& [length, index] : lengthsAndIndices) {
            // Each number is written as a little-endian base-128 varint: seven bits per byte,
            // lowest first, with the top bit set while more bytes follow. For example, 300 becomes
            // 0xAC 0x02, and 0 becomes a single zero byte, because the do-while always writes at
            // least one byte.
            for (quint64 v : {quint64(length), quint64(index)}) {
                do {
                    info.append(char((v & 0x7F) | (v > 0x7F ? 0x80 : 0)));
                    v >>= 7;
                } while (v);
            }
        }
        // The root pairs the text with a palette of attribute dictionaries and the run bytes; each
        // run's index selects its dictionary in the palette.
        const quint32 root = object(
            QStringLiteral("NSMutableAttributedString"),
            {{QStringLiteral("NSString"), uid(string(text))},
             {QStringLiteral("NSAttributes"), uid(array(palette, QStringLiteral("NSMutableArray")))},
             {QStringLiteral("NSAttributeInfo"),
              uid(object(QStringLiteral("NSMutableData"), {{QStringLiteral("NS.data"), m_w.addData(info)}}))}});
        return finish(root);
    }
    // "x" carrying one attribute.
    QByteArray page(const QString& key, quint32 valueUid)
    {
        // A single attribute dictionary without NSAttributeInfo, so it covers the whole
        // one-character string.
        const quint32 dict = object(QStringLiteral("NSDictionary"),
                                    {{QStringLiteral("NS.keys"), m_w.addArray({uid(string(key))})},
                                     {QStringLiteral("NS.objects"), m_w.addArray({uid(valueUid)})}});
        const quint32 root = object(QStringLiteral("NSAttributedString"),
                                    {{QStringLiteral("NSString"), uid(string(QStringLiteral("x")))},
                                     {QStringLiteral("NSAttributes"), uid(dict)}});
        return finish(root);
    }
    // Wraps the root in the keyed-archiver envelope. $top holds root as a UID, and $objects lists
    // every archive object in UID order. $archiver and $version take the same values the envelope
    // test expects from the encoder.
    QByteArray finish(quint32 rootUid)
    {
        const quint32 top = m_w.addDict({m_w.addString(QStringLiteral("root"))}, {uid(rootUid)});
        return m_w.finish(m_w.addDict(
            {m_w.addString(QStringLiteral("$archiver")), m_w.addString(QStringLiteral("$top")),
             m_w.addString(QStringLiteral("$objects")), m_w.addString(QStringLiteral("$version"))},
            {m_w.addString(QStringLiteral("NSKeyedArchiver")), top, m_w.addArray(m_objects), m_w.addInteger(100000)}));
    }

    // Public, so rows can add inline values such as integers, reals and data directly.
    BinaryPlist::Writer m_w;
    QList<quint32> m_objects;
};

} // namespace

class TestKeyedArchive : public QObject {
    Q_OBJECT

private slots:
    // Writes one value of each kind and reads them back. The 300-character accented string is not
    // ASCII and is too long for the short length form. 70000 needs more than two bytes, the
    // largest qint64 needs all eight, -5 checks the sign, and UID 300 needs two bytes.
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
        // Returns a copy of the i-th element of the top array, found through its refs.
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

    // Decodes archives saved by macOS programs. Two plain strings must decode to the same
    // unattributed text. A string has one red run followed by a run without attributes. A string
    // in black has a first run with a default paragraph style and a second with a fixed line
    // height of 14. An archive of a font alone has no attributed string at its root and is
    // refused.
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
        QCOMPARE(red->runs()[0].attributes->foregroundColor, std::optional<QColor>(QColor(255, 0, 0)));
        QVERIFY(red->runs()[1].attributes->isEmpty());

        const auto sketch = KeyedArchive::decodeAttributedText(fixture(QStringLiteral(
            "09-macos-sketch47-3runs-kern-lineheight.plist")));
        QVERIFY(sketch);
        QCOMPARE(sketch->text(), QStringLiteral("STYLE\nsync"));
        QCOMPARE(sketch->runs().size(), 2);
        QCOMPARE(sketch->runs()[0].length, 6);
        for (const AttributeRun& run : sketch->runs())
            QCOMPARE(run.attributes->foregroundColor, std::optional<QColor>(QColor(0, 0, 0)));
        // The first run carries a paragraph style equal to the default, which is not the same as
        // carrying none.
        QCOMPARE(sketch->runs()[0].attributes->paragraphStyle, std::optional<ParagraphStyle>(ParagraphStyle{}));
        ParagraphStyle fixed;
        fixed.minimumLineHeight = 14;
        fixed.maximumLineHeight = 14;
        QCOMPARE(sketch->runs()[1].attributes->paragraphStyle, std::optional<ParagraphStyle>(fixed));

        // A bare font is an archive, but not of a page.
        QVERIFY(!KeyedArchive::decodeAttributedText(fixture(QStringLiteral("s1-terminal-NSFont-SFMono.plist"))));
    }

    // Encodes the editor page, decodes it, and requires the same text, the same run boundaries and
    // equal attributes in every run; the failure message gives the run index.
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

    // python's plistlib, a reader nobody here wrote, loads what we write: real archives read and
    // written again, the editor's page, and text with lone surrogates. It finds the same text and
    // the same font names.
    void anotherReaderLoadsWhatWeWrite()
    {
        const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        if (python.isEmpty())
            QSKIP("python3 is not installed");
        // Four fixtures are decoded and collected. The editor page and a page with two fonts and
        // lone surrogates are added, and each page is then encoded to its own file.
        QList<AttributedText> pages;
        for (const char* name : {"01-macos1014-foundation-NSAttributedString.archive",
                                 "02-macos1014-foundation-NSMutableAttributedString.archive",
                                 "03-macos-appkit-red-NSColor-2runs.plist",
                                 "09-macos-sketch47-3runs-kern-lineheight.plist"}) {
            const auto page = KeyedArchive::decodeAttributedText(fixture(QString::fromLatin1(name)));
            QVERIFY2(page, name);
            pages.append(*page);
        }
        pages.append(editorPage());
        // "ab", a high surrogate, "c", then a low surrogate: the two are not adjacent, so each
        // stands alone, at positions 2 and 4.
        AttributedText fonts(QStringLiteral("ab") + QChar(0xD83D) + QStringLiteral("c") + QChar(0xDE00));
        // TextRange is start and length, so Avenir-Book covers the first character and an italic
        // Helvetica Neue the next two.
        fonts.editAttributes({0, 1}, [](TextAttributes& a) { a.font = TextFont::fromPostScriptName(QStringLiteral("Avenir-Book"), 12); });
        fonts.editAttributes({1, 2}, [](TextAttributes& a) { a.font = TextFont{QStringLiteral("Helvetica Neue"), 12, false, true}; });
        pages.append(fonts);

        QTemporaryDir dir;
        QStringList files;
        for (qsizetype i = 0; i < pages.size(); ++i) {
            QFile file(dir.filePath(QString::number(i)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(KeyedArchive::encode(pages[i]));
            files.append(file.fileName());
        }
        // The script follows UIDs through $objects. It reads the root's NSString either as a plain
        // string or through the NS.string of a string object. It lists the NSName of every
        // dictionary that has one, sorted with duplicates kept, and prints one JSON object per
        // file.
        const QString script = QStringLiteral(
            "import json, plistlib, sys\n"
            "result = []\n"
            "for path in sys.argv[1:]:\n"
            "    archive = plistlib.load(open(path, 'rb'))\n"
            "    objects = archive['$objects']\n"
            "    get = lambda v: objects[v.data] if isinstance(v, plistlib.UID) else v\n"
            "    text = get(get(archive['$top']['root'])['NSString'])\n"
            "    text = get(text['NS.string']) if isinstance(text, dict) else text\n"
            "    names = sorted(get(o['NSName']) for o in objects if isinstance(o, dict) and 'NSName' in o)\n"
            "    result.append({'text': text, 'names': names})\n"
            "print(json.dumps(result))\n");
        QProcess process;
        process.start(python, QStringList{QStringLiteral("-c"), script} + files);
        // Allows the interpreter up to a minute; a non-zero exit fails with python's error output
        // as the message.
        QVERIFY(process.waitForFinished(60000));
        QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());
        const QJsonArray read = QJsonDocument::fromJson(process.readAllStandardOutput()).array();
        QCOMPARE(read.size(), pages.size());
        for (qsizetype i = 0; i < pages.size(); ++i) {
            QString expected = pages[i].text();
            // Python must see U+FFFD at both lone-surrogate positions of the last page, the form
            // the encoder writes them in.
            if (i == pages.size() - 1)
                expected[2] = QChar::ReplacementCharacter; // the lone surrogates
            if (i == pages.size() - 1)
                expected[4] = QChar::ReplacementCharacter;
            QCOMPARE(read[i].toObject().value(u"text").toString(), expected);
            QStringList names;
            // The expected list holds each distinct font once. The script keeps duplicates, so a
            // match also means each font is archived only once.
            for (const AttributeRun& run : pages[i].runs()) {
                if (run.attributes->font && !names.contains(run.attributes->font->postScriptName()))
                    names.append(run.attributes->font->postScriptName());
            }
            names.sort();
            QCOMPARE(read[i].toObject().value(u"names").toVariant().toStringList(), names);
        }
        // The italic Helvetica Neue is named by its family, space kept, with a hyphenated style.
        QCOMPARE(read.last().toObject().value(u"names").toVariant().toStringList(),
                 (QStringList{QStringLiteral("Avenir-Book"), QStringLiteral("Helvetica Neue-Italic")}));
    }

    // Reads the encoded editor page with BinaryPlist alone and checks the envelope: archiver name,
    // version, $objects, and a root stored as a UID. It then checks that each class name, key and
    // font name listed below occurs as some object's string.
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

    // Empty text, one run without attributes, and one run in body style must each decode to an
    // equal AttributedText.
    void emptyAndSingleRunPages()
    {
        for (const AttributedText& text : {AttributedText(), AttributedText(QStringLiteral("one run")),
                                           AttributedText(QStringLiteral("body"), TextAttributes::bodyStyle())}) {
            const auto decoded = KeyedArchive::decodeAttributedText(KeyedArchive::encode(text));
            QVERIFY(decoded);
            QCOMPARE(*decoded, text);
        }
    }

    // Each row is an archive built by hand, with whether it may decode. A class is checked against
    // where it stands: a colour space is accepted inside a colour but not as the colour, a text
    // tab inside a paragraph style but not as a font, a bitmap among an image's representations
    // but not as the attachment's image. An unknown class under a known key is refused, while an
    // unknown key is skipped without its value being examined.
    void classesAreCheckedWhereTheyStand_data()
    {
        QTest::addColumn<QByteArray>("archive");
        QTest::addColumn<bool>("accepted");
        {
            ArchiveBuilder b;
            const quint32 space = b.object("NSColorSpace", {{"NSID", b.m_w.addInteger(7)}});
            // The colour carries both an NSRGB copy and NSComponents with a custom colour space;
            // the test expects the red given by NSComponents.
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
            // The representations hold a PDF representation first and the bitmap in a second
            // array. The bitmap must still be found, with the image itself under the
            // NSTextAttachmentImage key.
            const quint32 reps = b.array({b.array({b.add(b.m_w.addInteger(0)), pdf}), b.array({rep})});
            const quint32 image = b.object("NSImage", {{"NSReps", b.uid(reps)}});
            QTest::newRow("bitmap after another representation, image under another key")
                << b.page("NSAttachment", b.object("NSTextAttachment", {{"NSTextAttachmentImage", b.uid(image)}}))
                << true;
        }
        {
            ArchiveBuilder b;
            // An NSView among the representations must make the whole archive refused.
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
            // UIColor is unknown as a class but names NSColor in $classhints, so it must decode as
            // a colour; the test expects blue.
            const quint32 color = b.object("UIColor", {{"NSColorSpace", b.m_w.addInteger(2)},
                                                       {"NSRGB", b.m_w.addData("0 0 1")}},
                                           {"NSColor"});
            QTest::newRow("colour known by its class hint") << b.page("NSColor", color) << true;
        }
        {
            ArchiveBuilder b;
            // A well-formed archive whose root is a colour, not an attributed string.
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

    // For accepted rows the text must be "x", and the row's data tag picks the attribute check
    // made on its first character.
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

    // Cuts the encoded page to every seventh length from 0 upwards and requires each cut to be
    // refused. Then each byte is flipped with three masks and decoded once per variant. The result
    // is ignored, so only a crash or a hang fails this part.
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
        // Appends a 32-byte binary plist trailer: six zero bytes, the byte width of offset-table
        // entries, and the byte width of object references. Then come the object count, the index
        // of the top object and the offset of the offset table, each as eight big-endian bytes.
        // Each row pairs a tiny body with a trailer or length field that points past what the file
        // holds or back into itself.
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

    // Every row must be refused, and each call has to return for the test to finish.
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
            // The palette holds a single empty dictionary at index 0, so any run index above 0
            // points at nothing.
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

    // Checks AttributedText's helpers. Paragraph ranges include their break, with \r\n counting as
    // one break: "ab\n" is {0, 3}, "cd\r\n" {3, 4} and "ef" {7, 2}. An edit range running past the
    // end, {0, 100} on nine characters, must still reach the last character, and since every run
    // gets the same change the three runs stay three. fromRuns refuses runs whose lengths do not
    // add up to the text: 2 against 3.
    void helpers()
    {
        AttributedText text(QStringLiteral("ab\ncd\r\nef"));
        TextAttributes bold;
        bold.font = TextFont{QString(), 16, true, false};
        text.setAttributes({1, 3}, bold);
        TextRange range;
        // attributesAt also reports, through the pointer, the whole run that contains the
        // position.
        QCOMPARE(text.attributesAt(2, &range), bold);
        QCOMPARE(range, (TextRange{1, 3}));
        QCOMPARE(text.paragraphRanges(), (QList<TextRange>{{0, 3}, {3, 4}, {7, 2}}));
        QCOMPARE(text.paragraphRange(6), (TextRange{3, 4}));
        text.editAttributes({0, 100}, [](TextAttributes& a) { a.underlineStyle = 0; });
        QCOMPARE(text.runs().size(), 3);
        QCOMPARE(*text.attributesAt(8).underlineStyle, 0);
        QVERIFY(!AttributedText::fromRuns(QStringLiteral("abc"), {{2, {}}}));

        // Three object replacement characters at positions 1, 2 and 3. attachments lists one entry
        // per character with its position: the first carries "one", the last two "two".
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

    // Each row gives a PostScript name, its expected family, and whether it is bold and italic.
    // The system names give an empty family, and Book and Roman count as regular. A hyphen suffix
    // that is no style, as in MS-Gothic, still leaves the part before the hyphen as the family. A
    // name without a hyphen is its own family.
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
        QTest::newRow("roman") << "Times-Roman" << "Times" << false << false;
        QTest::newRow("style word that is no style") << "MS-Gothic" << "MS" << false << false;
        QTest::newRow("no style") << "Helvetica" << "Helvetica" << false << false;
        QTest::newRow("family with spaces") << "Helvetica Neue-Italic" << "Helvetica Neue" << false << true;
        QTest::newRow("full name") << "Times New Roman" << "Times New Roman" << false << false;
    }

    // A name read from a page is the name written back, and reading that gives the same font.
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
        QCOMPARE(font.postScriptName(), name);
        QCOMPARE(TextFont::fromPostScriptName(font.postScriptName(), 13), font);
    }

    // Names of varied shapes, including system names that start with a dot, each saved through an
    // archive built by hand.
    void fontNamesSurviveASave_data()
    {
        QTest::addColumn<QString>("name");
        for (const char* name : {"Avenir-Book", "Times-Roman", "MS-Gothic", "Helvetica", "HelveticaNeue-Italic",
                                 "SFMono-Regular", ".SFNS-Bold", ".AppleSystemUIFont"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    // Decodes a hand-made page whose only attribute is the named font, then encodes it again.
    // Exactly this name must be written back, and the result must decode equal. Changing only the
    // size keeps the name; toggling bold must give a new name whose boldness, read back, matches
    // the edit.
    void fontNamesSurviveASave()
    {
        QFETCH(QString, name);
        ArchiveBuilder b;
        const QByteArray page = b.page(QStringLiteral("NSFont"), b.font(name, 13));
        const auto decoded = KeyedArchive::decodeAttributedText(page);
        QVERIFY(decoded);
        const QByteArray saved = KeyedArchive::encode(*decoded);
        QCOMPARE(stringsUnder(saved, u"NSName"), QStringList{name});
        QCOMPARE(KeyedArchive::decodeAttributedText(saved), decoded);

        // A font the user changed is named for what it now is; a size alone changes no name.
        AttributedText edited = *decoded;
        edited.editAttributes({0, 1}, [](TextAttributes& a) { a.font->pointSize = 20; });
        QCOMPARE(stringsUnder(KeyedArchive::encode(edited), u"NSName"), QStringList{name});
        edited.editAttributes({0, 1}, [](TextAttributes& a) { a.font->bold = !a.font->bold; });
        const QString changed = stringsUnder(KeyedArchive::encode(edited), u"NSName").value(0);
        QVERIFY2(changed != name, qPrintable(changed));
        QCOMPARE(TextFont::fromPostScriptName(changed, 20).bold, edited.attributesAt(0).font->bold);
    }

    void fontFamiliesSurviveASave_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("italic");
        QTest::newRow("spaces, italic") << "Helvetica Neue" << false << true;
        QTest::newRow("spaces, bold, style word") << "Lexend Bold" << true << false;
        QTest::newRow("spaces, regular") << "Noto Sans Mono" << false << false;
        QTest::newRow("one word") << "Lexend" << true << true;
        QTest::newRow("system") << "" << true << false;
    }

    // Fonts built from a family rather than a name must survive encoding and decoding unchanged.
    // This includes a family ending in a style word, a one-word family that is both bold and
    // italic, and the empty system family.
    void fontFamiliesSurviveASave()
    {
        QFETCH(QString, family);
        QFETCH(bool, bold);
        QFETCH(bool, italic);
        TextAttributes a;
        a.font = TextFont{family, 18, bold, italic};
        const AttributedText page(QStringLiteral("x"), a);
        const auto decoded = KeyedArchive::decodeAttributedText(KeyedArchive::encode(page));
        QVERIFY(decoded);
        QCOMPARE(decoded->attributesAt(0).font, a.font);
    }

    // Runs with equal attributes, whether they share a set or not, share one archived dictionary,
    // and equal fonts, colours and paragraph styles inside different dictionaries are stored once.
    void equalAttributesAreArchivedOnce()
    {
        const auto attributes = [](int kind) {
            TextAttributes a = TextAttributes::bodyStyle();
            ParagraphStyle style;
            style.lineSpacing = 8;
            style.tabStops = QList<TextTab>{TextTab{0, 20}};
            a.paragraphStyle = style;
            if (kind == 1)
                a.underlineStyle = 1;
            return a;
        };
        // Builds 20000 one-character runs whose attributes alternate between two kinds. Each run
        // gets its own set, and neighbours differ, so none merge. The archive must still hold two
        // attribute dictionaries and a single font, colour, paragraph style and tab.
        QList<AttributeRun> runs;
        for (int i = 0; i < 20000; ++i)
            runs.append({1, attributes(i % 2)}); // each run its own set
        const auto page = AttributedText::fromRuns(QString(runs.size(), u'x'), runs);
        QVERIFY(page);
        QCOMPARE(page->runs().size(), 20000);
        // The size bound follows from the runs: 20000 ASCII characters plus two varint bytes per
        // run is 60000 bytes, and 2000 more allows for the rest.
        const QByteArray bytes = KeyedArchive::encode(*page);
        QCOMPARE(objectsWith(bytes, u"NS.keys"), 2);
        QCOMPARE(objectsWith(bytes, u"NSName"), 1);
        QCOMPARE(objectsWith(bytes, u"NSRGB"), 1);
        QCOMPARE(objectsWith(bytes, u"NSTabStops"), 1);
        QCOMPARE(objectsWith(bytes, u"NSLocation"), 1);
        // The text and two bytes of run data per run, and little else.
        QVERIFY2(bytes.size() < 3 * 20000 + 2000, qPrintable(QString::number(bytes.size())));
        QCOMPARE(KeyedArchive::decodeAttributedText(bytes), page);
    }

    // Text with lone surrogates at positions 1, 3 and 6 around a valid pair. Each lone one must
    // read back as U+FFFD while the pair is kept, so the length and the runs stay the same; the
    // link preview string is handled alike.
    void loneSurrogatesAreWrittenAsReplacementCharacters()
    {
        const QString text = QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b") + QChar(0xDC00)
            + QStringLiteral("\U0001F600") + QChar(0xDBFF);
        TextAttributes a;
        a.linkPreviewData = QStringLiteral("x") + QChar(0xDC01);
        AttributedText page(text);
        page.setAttributes({1, 2}, a);
        const auto decoded = KeyedArchive::decodeAttributedText(KeyedArchive::encode(page));
        QVERIFY(decoded);
        const QChar fffd = QChar::ReplacementCharacter;
        QCOMPARE(decoded->text(), QStringLiteral("a") + fffd + QStringLiteral("b") + fffd
                                      + QStringLiteral("\U0001F600") + fffd);
        QCOMPARE(decoded->runs().size(), page.runs().size());
        QCOMPARE(decoded->attributesAt(1).linkPreviewData, std::optional<QString>(QStringLiteral("x") + fffd));
    }

    // Archives know left, right and centre stops; a decimal stop, which RTF has, is archived as a
    // left one.
    void tabStopAlignments_data()
    {
        QTest::addColumn<int>("alignment");
        QTest::addColumn<int>("archived");
        QTest::newRow("left") << 0 << 0;
        QTest::newRow("right") << 1 << 1;
        QTest::newRow("centre") << 2 << 2;
        QTest::newRow("decimal") << 3 << 0;
    }

    // Round-trips a single tab stop at 36 with the row's alignment and compares the alignment read
    // back.
    void tabStopAlignments()
    {
        QFETCH(int, alignment);
        QFETCH(int, archived);
        ParagraphStyle style;
        style.tabStops = QList<TextTab>{TextTab{alignment, 36}};
        const auto read = KeyedArchive::decodeAttributedText(KeyedArchive::encode(AttributedText(QStringLiteral("a\tb"), withParagraph(style))));
        QVERIFY(read);
        QCOMPARE(read->attributesAt(0).paragraphStyle->tabStops, std::optional(QList<TextTab>{TextTab{archived, 36}}));
    }

    // Archives written on other systems can hold UTF-16 strings with a surrogate that has no
    // partner. It reads as U+FFFD, as the writer writes it, so that a save changes nothing.
    void loneSurrogatesReadAsTheyAreSaved_data()
    {
        // Each damage replaces the four bytes of the pair with four others, so the string keeps
        // its length and every count and offset in the plist stays valid. The rows put a high or
        // low surrogate next to the letter A, or the two surrogates in reverse order.
        QTest::addColumn<QString>("where");
        QTest::addColumn<QByteArray>("damage"); // put in place of the pair U+D83D U+DE00
        QTest::addColumn<QString>("expected");  // in place of the pair as read
        const QString fffd(QChar::ReplacementCharacter);
        for (const char* where : {"text", "font name", "link address", "link URL"}) {
            QTest::addRow("%s, high alone", where) << where << QByteArray("\xD8\x3D\x00\x41", 4) << fffd + u'A';
            QTest::addRow("%s, low alone", where) << where << QByteArray("\x00\x41\xDE\x00", 4) << u'A' + fffd;
            QTest::addRow("%s, reversed", where) << where << QByteArray("\xDE\x00\xD8\x3D", 4) << fffd + fffd;
        }
    }

    void loneSurrogatesReadAsTheyAreSaved()
    {
        QFETCH(QString, where);
        QFETCH(QByteArray, damage);
        QFETCH(QString, expected);
        const QString pair = QStringLiteral("\U0001F600");
        const QString value = QStringLiteral("b\u00E9") + pair;
        ArchiveBuilder b;
        QByteArray page;
        // The value goes into the page's text, a font name, a plain link string, or the relative
        // part of a URL, each built by hand.
        if (where == u"text")
            page = b.runs(value, {b.dictionary({})}, {{int(value.size()), 0}});
        else if (where == u"font name")
            page = b.page(QStringLiteral("NSFont"), b.font(value, 13));
        else if (where == u"link address")
            page = b.page(QStringLiteral("NSLink"), b.string(value));
        else
            page = b.page(QStringLiteral("NSLink"),
                          b.object(QStringLiteral("NSURL"), {{QStringLiteral("NS.base"), b.uid(0)},
                                                             {QStringLiteral("NS.relative"), b.uid(b.string("https://a.example/" + value))}}));
        // The pair's bytes in big-endian UTF-16 must occur exactly once, so the replace below
        // damages only the value under test.
        QCOMPARE(page.count(QByteArray("\xD8\x3D\xDE\x00", 4)), 1);
        page.replace(QByteArray("\xD8\x3D\xDE\x00", 4), damage);

        const auto read = KeyedArchive::decodeAttributedText(page);
        QVERIFY(read);
        const TextAttributes a = read->attributesAt(0);
        // Reads back the field the value was placed in; a missing font or link gives an empty
        // string, which fails below.
        const QString found = where == u"text"    ? read->text()
                            : where == u"font name" ? (a.font ? a.font->family : QString())
                                                    : (a.link ? a.link->address : QString());
        // endsWith, because in the URL row the base address stands in front of the value.
        QVERIFY2(found.endsWith(QStringLiteral("b\u00E9") + expected), qPrintable(found));
        // Encoding what was read and decoding it again must give the same page.
        QCOMPARE(KeyedArchive::decodeAttributedText(KeyedArchive::encode(*read)), read);
    }

    // Equal attribute dictionaries of an archive become one shared set, so a page of many runs
    // holds each set once; pictures of equal bytes become one buffer.
    void decodedRunsShareTheirAttributes()
    {
        // Palette indices 0 to 5 are red, plain, a second equal red, a picture, a second picture
        // with the same bytes, and a picture whose last byte differs. Runs 0, 1, 2 repeat over 300
        // characters. Since 0 and 2 are equal, neighbours merge into red, plain, reds of length 2
        // between plains, and a final red: 101 red runs and 100 plain ones. The four pictures 3,
        // 4, 5, 3 merge into three runs.
        ArchiveBuilder b;
        const QByteArray bytes = png(3, 3, Qt::red);
        QByteArray otherBytes = bytes;
        // Flipping the low bit of the last byte gives data of equal length that differs in one
        // place, which must not be merged with the first picture.
        otherBytes[otherBytes.size() - 1] = char(otherBytes.back() ^ 1); // differs in its last byte only
        const quint32 red = b.dictionary({{"NSUnderline", b.add(b.m_w.addInteger(1))}});
        const quint32 sameAsRed = b.dictionary({{"NSUnderline", b.add(b.m_w.addInteger(1))}});
        const quint32 plain = b.dictionary({});
        const quint32 picture = b.dictionary({{"NSAttachment", b.picture(bytes)}});
        const quint32 samePicture = b.dictionary({{"NSAttachment", b.picture(bytes)}});
        const quint32 otherPicture = b.dictionary({{"NSAttachment", b.picture(otherBytes)}});
        QList<QPair<int, int>> runs;
        for (int i = 0; i < 300; ++i)
            runs.append({1, i % 3}); // red, plain, the same as red ...
        runs += {{1, 3}, {1, 4}, {1, 5}, {1, 3}};
        const auto page = KeyedArchive::decodeAttributedText(
            b.runs(QString(300, u'x') + QString(4, QChar::ObjectReplacementCharacter),
                   {red, plain, sameAsRed, picture, samePicture, otherPicture}, runs));
        QVERIFY(page);
        // Equal neighbours merged: "red plain red red plain red ..." and "picture picture other picture".
        QCOMPARE(page->runs().size(), 201 + 3);
        const auto& decoded = page->runs();
        QCOMPARE(decoded[1].length, 1);
        QCOMPARE(decoded[2].length, 2);
        QVERIFY(decoded[0].attributes.isSameSet(decoded[2].attributes));
        QVERIFY(decoded[1].attributes.isSameSet(decoded[3].attributes));
        QCOMPARE(decoded[201].length, 2);
        QVERIFY(decoded[201].attributes.isSameSet(decoded[203].attributes));
        // The third picture run keeps its own attachment rather than the shared one.
        QVERIFY(decoded[202].attributes->attachment != decoded[201].attributes->attachment);
        QCOMPARE(decoded[202].attributes->attachment->imageData, otherBytes);
    }
};

// QTEST_GUILESS_MAIN starts only a QCoreApplication; no widget is created in these tests.
QTEST_GUILESS_MAIN(TestKeyedArchive)
#include "test_keyed_archive.moc"
