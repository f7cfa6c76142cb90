// Page content codec speed, against references measured in the same run:
// - reading the property-list layer of a large page archive, against python3's plistlib on the
//   same bytes;
// - writing that page with ten photo-like 1000x1000 pictures added, against writing it without them
//   (pictures are stored as their own encoded bytes, never re-encoded);
// - the whole decode (archive to attributed text) of a page of 1 M runs stored as earlier versions
//   stored pages, every run with a dictionary of its own, against python3's plistlib loading the
//   same file;
// - the peak memory of decoding a compact page of 1 M alternating runs (two bytes of the file per
//   run, as macOS and this program write them), against the file's size. It is measured in a
//   process of its own ("--decode-peak FILE"), so that no memory freed earlier hides it.

#include "BenchSupport.h"
#include "platform/BinaryPlist.h"
#include "platform/KeyedArchive.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryFile>

#include <algorithm>
#include <cstdio>
#include <functional>

using bench::bestOf;
using bench::printRatio;

namespace {

// About 1 MB of text in 5,000 runs over a palette of the attributes the editor writes.
AttributedText largePage()
{
    QList<TextAttributes> palette;
    for (int i = 0; i < 24; ++i) {
        TextAttributes a = TextAttributes::bodyStyle();
        a.foregroundColor = QColor::fromHsv(i * 15, 40, 240);
        if (i % 2)
            a.font->bold = true;
        if (i % 4 == 2) {
            a.link = TextLink::fromUrl(QUrl(QStringLiteral("https://example.com/page/%1").arg(i)));
            a.underlineStyle = 1;
        }
        if (i % 5 == 3) {
            ParagraphStyle list;
            list.lineSpacing = 8;
            list.headIndent = 20;
            list.firstLineHeadIndent = 0;
            list.tabStops = QList<TextTab>{TextTab{0, 20}};
            a.paragraphStyle = list;
        }
        palette.append(a);
    }
    const QString words = QStringLiteral("The agent reads this page — context, notes, plans and todo items. ");
    AttributedText page;
    const int runs = 5000;
    const int perRun = 1000 * 1000 / runs;
    for (int r = 0; r < runs; ++r) {
        QString chunk;
        while (chunk.size() < perRun)
            chunk += words;
        chunk.truncate(perRun - 1);
        chunk += (r % 10 == 9) ? u'\n' : u' ';
        // Neighbours always differ so that every run is kept.
        page.append(chunk, palette[r % palette.size()]);
    }
    return page;
}

QByteArray photoLikePng(int seed)
{
    QImage image(1000, 1000, QImage::Format_RGB32);
    QRandomGenerator random{quint32(seed)};
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int noise = int(random.bounded(24));
            line[x] = qRgb((x + seed * 40) % 256, (y + noise) % 256, ((x ^ y) + noise) % 256);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// 1 M runs alternating between the body style and the body style underlined.
AttributedText alternatingRuns()
{
    const SharedAttributes body(TextAttributes::bodyStyle());
    TextAttributes underlined = TextAttributes::bodyStyle();
    underlined.underlineStyle = 1;
    const SharedAttributes other(underlined);
    QList<AttributeRun> runs;
    runs.reserve(1000 * 1000);
    for (int i = 0; i < 1000 * 1000; ++i)
        runs.append({1, i % 2 ? other : body});
    const QString text(runs.size(), u'x');
    return *AttributedText::fromRuns(text, std::move(runs));
}

// The same page as earlier versions stored it: every run has an attribute dictionary of its own,
// whose values are entries of their own in "$objects", as an archiver that shares nothing writes
// them.
QByteArray archiveWithADictionaryPerRun(int runs)
{
    BinaryPlist::Writer w;
    QList<quint32> objects{w.addString(QStringLiteral("$null"))};
    const auto add = [&](quint32 plistIndex) {
        objects.append(plistIndex);
        return quint32(objects.size() - 1);
    };
    const auto uid = [&](quint32 objectUid) { return w.addUid(objectUid); };
    const auto string = [&](const char* text) { return w.addString(QString::fromLatin1(text)); };
    QHash<QString, quint32> classes;
    const auto classOf = [&](QStringList chain) {
        if (const auto known = classes.constFind(chain.first()); known != classes.cend())
            return *known;
        QList<quint32> names;
        for (const QString& name : chain)
            names.append(w.addString(name));
        const quint32 descriptor
            = add(w.addDict({string("$classname"), string("$classes")}, {w.addString(chain.first()), w.addArray(names)}));
        classes.insert(chain.first(), descriptor);
        return descriptor;
    };
    const auto object = [&](const QStringList& chain, QList<quint32> keys, QList<quint32> values) {
        keys.append(string("$class"));
        values.append(uid(classOf(chain)));
        return w.addDict(keys, values);
    };
    const quint32 font = object({"NSFont", "NSObject"}, {string("NSName"), string("NSSize"), string("NSfFlags")},
                                {uid(add(string(".AppleSystemUIFont"))), w.addReal(16), w.addInteger(16)});
    const quint32 color = object({"NSColor", "NSObject"}, {string("NSColorSpace"), string("NSRGB")},
                                 {w.addInteger(2), w.addData("0.9215686275 0.9254901961 0.9411764706\0")});
    const quint32 keys[] = {add(string("NSColor")), add(string("NSFont")), add(string("NSUnderline"))};
    const quint32 one = w.addInteger(1);
    QList<quint32> palette;
    QByteArray info;
    for (int i = 0; i < runs; ++i) {
        QList<quint32> keyRefs{uid(keys[0]), uid(keys[1])};
        QList<quint32> valueRefs{uid(add(color)), uid(add(font))};
        if (i % 2) {
            keyRefs.append(uid(keys[2]));
            valueRefs.append(uid(add(one)));
        }
        palette.append(uid(add(object({"NSDictionary", "NSObject"}, {string("NS.keys"), string("NS.objects")},
                                      {w.addArray(keyRefs), w.addArray(valueRefs)}))));
        for (quint64 v : {quint64(1), quint64(i)}) {
            do {
                info.append(char((v & 0x7F) | (v > 0x7F ? 0x80 : 0)));
                v >>= 7;
            } while (v);
        }
    }
    const quint32 root = add(object(
        {"NSMutableAttributedString", "NSAttributedString", "NSObject"},
        {string("NSString"), string("NSAttributes"), string("NSAttributeInfo")},
        {uid(add(w.addString(QString(runs, u'x')))),
         uid(add(object({"NSMutableArray", "NSArray", "NSObject"}, {string("NS.objects")}, {w.addArray(palette)}))),
         uid(add(object({"NSMutableData", "NSData", "NSObject"}, {string("NS.data")}, {w.addData(info)})))}));
    const quint32 top = w.addDict({string("root")}, {uid(root)});
    return w.finish(w.addDict({string("$version"), string("$archiver"), string("$top"), string("$objects")},
                              {w.addInteger(100000), string("NSKeyedArchiver"), top, w.addArray(objects)}));
}

qint64 statusKilobytes(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// In a process of its own: the memory a decode takes beyond the file's bytes, printed in bytes.
int printDecodePeak(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray bytes = file.readAll();
    const qint64 before = statusKilobytes("VmRSS:");
    const auto page = KeyedArchive::decodeAttributedText(bytes);
    const qint64 peak = statusKilobytes("VmHWM:");
    if (!page || before < 0 || peak < 0)
        return 1;
    std::printf("%lld\n", (peak - before) * 1024);
    return 0;
}

std::optional<double> decodePeakBytes(const char* self, const QByteArray& archive)
{
    QTemporaryFile file;
    if (!file.open() || file.write(archive) != archive.size())
        return std::nullopt;
    file.flush();
    QProcess child;
    child.start(QString::fromLocal8Bit(self), {QStringLiteral("--decode-peak"), file.fileName()});
    if (!child.waitForFinished(300000) || child.exitCode() != 0)
        return std::nullopt;
    bool ok = false;
    const double bytes = child.readAllStandardOutput().trimmed().toDouble(&ok);
    return ok ? std::optional<double>(bytes) : std::nullopt;
}

std::optional<double> plistlibSeconds(const QByteArray& bytes, int rounds)
{
    QTemporaryFile file;
    if (!file.open() || file.write(bytes) != bytes.size())
        return std::nullopt;
    file.flush();
    const QString script = QStringLiteral(
        "import plistlib, sys, time\n"
        "data = open(sys.argv[1], 'rb').read()\n"
        "best = 1e30\n"
        "for _ in range(int(sys.argv[2])):\n"
        "    t = time.perf_counter(); plistlib.loads(data); best = min(best, time.perf_counter() - t)\n"
        "print(best)\n");
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), script, file.fileName(), QString::number(rounds)});
    if (!python.waitForFinished(900000) || python.exitCode() != 0)
        return std::nullopt;
    bool ok = false;
    const double seconds = python.readAllStandardOutput().trimmed().toDouble(&ok);
    return ok ? std::optional<double>(seconds) : std::nullopt;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--decode-peak") == 0)
        return printDecodePeak(QString::fromLocal8Bit(argv[2]));

    const AttributedText page = largePage();
    const QByteArray archive = KeyedArchive::encode(page);
    std::printf("page: %lld UTF-16 units, %lld runs, archive %lld bytes\n", qlonglong(page.length()),
                qlonglong(page.runs().size()), qlonglong(archive.size()));

    const double ours = bestOf(20, [&] {
        if (!BinaryPlist::read(archive))
            std::abort();
    });
    const auto python = plistlibSeconds(archive, 10);
    std::printf("bplist read: ours %.3f ms, plistlib %s ms\n", ours * 1e3,
                python ? qPrintable(QString::number(*python * 1e3, 'f', 3)) : "n/a");
    if (python)
        std::printf("RATIO content_bplist_vs_plistlib %.2f >= 10\n", *python / ours);
    else
        std::printf("RATIO content_bplist_vs_plistlib 0 >= 10\n");

    // The same large page, alone and with ten pictures after it.
    const AttributedText& textOnly = page;
    AttributedText withPictures = textOnly;
    qsizetype pictureBytes = 0;
    for (int i = 0; i < 10; ++i) {
        TextAttributes picture = TextAttributes::bodyStyle();
        const QByteArray png = photoLikePng(i);
        pictureBytes += png.size();
        picture.attachment = TextAttachment{png, QSize(1000, 1000), QSizeF(500, 500)};
        withPictures.append(QStringLiteral("\uFFFC"), picture);
        withPictures.append(QStringLiteral("\n"), TextAttributes::bodyStyle());
    }
    const double plain = bestOf(10, [&] { (void)KeyedArchive::encode(textOnly); });
    const double pictures = bestOf(10, [&] { (void)KeyedArchive::encode(withPictures); });
    std::printf("encode: the page (%lld units) %.3f ms, with ten 1000x1000 pictures (%lld PNG bytes) %.3f ms\n",
                qlonglong(textOnly.length()), plain * 1e3, qlonglong(pictureBytes), pictures * 1e3);
    std::printf("RATIO content_pictures_encode %.2f <= 2\n", pictures / plain);

    const QByteArray perRun = archiveWithADictionaryPerRun(1000 * 1000);
    const double decode = bestOf(3, [&] {
        if (!KeyedArchive::decodeAttributedText(perRun))
            std::abort();
    });
    const auto loaded = plistlibSeconds(perRun, 1);
    std::printf("page of 1 M runs, a dictionary each (%lld bytes): decode %.1f ms, plistlib %s ms\n",
                qlonglong(perRun.size()), decode * 1e3,
                loaded ? qPrintable(QString::number(*loaded * 1e3, 'f', 1)) : "n/a");
    printRatio("content_page_decode_vs_plistlib", loaded ? *loaded / decode : 0, ">=", 1);

    const QByteArray compact = KeyedArchive::encode(alternatingRuns());
    const auto peak = decodePeakBytes(argv[0], compact);
    std::printf("page of 1 M alternating runs (%lld bytes): decode peak %s MB\n", qlonglong(compact.size()),
                peak ? qPrintable(QString::number(*peak / 1e6, 'f', 1)) : "n/a");
    printRatio("content_decode_peak_memory_vs_file", peak ? *peak / double(compact.size()) : 1e9, "<=", 30);
    return 0;
}
