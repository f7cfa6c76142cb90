// Page content codec speed, against references measured in the same run:
// - reading the property-list layer of a large page archive, against python3's plistlib on the
//   same bytes;
// - writing that page with ten photo-like 1000x1000 pictures added, against writing it without them
//   (pictures are stored as their own encoded bytes, never re-encoded).

#include "BenchSupport.h"
#include "platform/BinaryPlist.h"
#include "platform/KeyedArchive.h"

#include <QBuffer>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryFile>

#include <algorithm>
#include <cstdio>
#include <functional>

using bench::bestOf;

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
    if (!python.waitForFinished(300000) || python.exitCode() != 0)
        return std::nullopt;
    bool ok = false;
    const double seconds = python.readAllStandardOutput().trimmed().toDouble(&ok);
    return ok ? std::optional<double>(seconds) : std::nullopt;
}

} // namespace

int main()
{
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
    return 0;
}
