#include "app/shell/FontRegistration.h"

#include <QFile>
#include <QFontDatabase>
#include <QResource>
#include <QtEndian>

#include <fontconfig/fontconfig.h>

namespace {

// Far above any real font; a file larger than this is not read.
constexpr qint64 maximumFontBytes = 32 * 1024 * 1024;

quint16 readU16(const QByteArray& bytes, qsizetype at)
{
    return qFromBigEndian<quint16>(reinterpret_cast<const uchar*>(bytes.constData() + at));
}

} // namespace

namespace FontRegistration {

const QStringList& fontNames()
{
    static const QStringList names { QStringLiteral("Lexend-Regular"), QStringLiteral("Lexend-Bold"),
        QStringLiteral("AtkinsonHyperlegible-Regular"), QStringLiteral("AtkinsonHyperlegible-Bold") };
    return names;
}

namespace {

// One table of a TrueType or OpenType file, found through the table directory at its head: the
// version, the table count, then 16-byte records (tag, checksum, offset, length). Empty when the
// font has no such table, none when the bytes are not such a font.
std::optional<QByteArray> sfntTable(const QByteArray& file, QByteArrayView tag)
{
    if (file.size() < 12)
        return std::nullopt;
    const QByteArrayView version(file.constData(), 4);
    if (version != QByteArrayView("\0\1\0\0", 4) && version != "OTTO" && version != "true")
        return std::nullopt;
    const qsizetype count = readU16(file, 4);
    if (count == 0 || 12 + count * 16 > file.size())
        return std::nullopt;
    QByteArray found;
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype record = 12 + i * 16;
        const qint64 offset = qFromBigEndian<quint32>(reinterpret_cast<const uchar*>(file.constData() + record + 8));
        const qint64 length = qFromBigEndian<quint32>(reinterpret_cast<const uchar*>(file.constData() + record + 12));
        if (offset + length > file.size())
            return std::nullopt;
        if (QByteArrayView(file.constData() + record, 4) == tag)
            found = file.mid(offset, length);
    }
    return found;
}

std::optional<QString> postScriptNameIn(const QByteArray& table)
{
    // The naming table: a header (format, count, string offset), then 12-byte records (platform,
    // encoding, language, name id, length, offset). Name id 6 is the PostScript name.
    if (table.size() < 6)
        return std::nullopt;
    const quint16 count = readU16(table, 2);
    const qsizetype stringsAt = readU16(table, 4);
    std::optional<QString> fromMacintosh;
    for (quint16 i = 0; i < count; ++i) {
        const qsizetype record = 6 + qsizetype(i) * 12;
        if (record + 12 > table.size())
            break;
        const quint16 platform = readU16(table, record);
        const quint16 nameId = readU16(table, record + 6);
        const qsizetype length = readU16(table, record + 8);
        const qsizetype offset = stringsAt + readU16(table, record + 10);
        if (nameId != 6 || length == 0 || offset + length > table.size())
            continue;
        const QByteArray raw = table.mid(offset, length);
        if (platform == 3 || platform == 0) {
            QString text;
            for (qsizetype c = 0; c + 1 < raw.size(); c += 2)
                text.append(QChar(readU16(raw, c)));
            if (!text.isEmpty())
                return text;
        } else if (platform == 1 && !fromMacintosh) {
            fromMacintosh = QString::fromLatin1(raw);
        }
    }
    return fromMacintosh;
}

} // namespace

std::optional<QString> postScriptName(const QByteArray& fontFile)
{
    const std::optional<QByteArray> names = sfntTable(fontFile, "name");
    return names ? postScriptNameIn(*names) : std::nullopt;
}

namespace {

// One of the application's font files as read, before the font database takes it.
struct FontFile {
    QString name;
    QString fileName;
    bool found = false;
    QByteArray data; // empty when it could not be read
};

QList<FontFile> readFontFiles(const QString& folder)
{
    QList<FontFile> files;
    for (const QString& name : fontNames()) {
        FontFile font;
        font.name = name;
        font.fileName = name + QStringLiteral(".ttf");
        const QString path = folder + QLatin1Char('/') + font.fileName;
        // An embedded file stored as it is can be read where it lies; a copy would be fresh memory.
        const QResource resource(path);
        if (resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression && resource.data()) {
            font.found = true;
            if (resource.size() <= maximumFontBytes)
                font.data = QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()), resource.size());
            files.append(font);
            continue;
        }
        QFile file(path);
        font.found = file.exists();
        if (font.found && file.open(QIODevice::ReadOnly) && file.size() <= maximumFontBytes)
            font.data = file.readAll();
        files.append(font);
    }
    return files;
}

void registerFontFiles(const QList<FontFile>& files, const ConsoleSink& console)
{
    for (const FontFile& font : files) {
        if (!font.found) {
            console(QStringLiteral("⚠️ Failed to find font: ") + font.fileName);
            continue;
        }
        // Only the file's table directory is read here: the font database parses the font once,
        // when it takes it.
        const std::optional<QByteArray> names = sfntTable(font.data, "name");
        if (!names) {
            console(QStringLiteral("⚠️ Failed to load font data: ") + font.fileName);
            continue;
        }
        if (QFontDatabase::addApplicationFontFromData(font.data) < 0) {
            console(QStringLiteral("⚠️ Failed to register font ") + font.name
                + QStringLiteral(": the font database did not accept the font"));
            continue;
        }
        if (const auto postScript = postScriptNameIn(*names))
            console(QStringLiteral("✅ Successfully registered font: ") + *postScript);
    }
}

} // namespace

void registerFonts(const ConsoleSink& console, const QString& folder)
{
    registerFontFiles(readFontFiles(folder), console);
}

std::future<QStringList> registerFontsAside(const QString& folder, std::shared_future<void> applicationMade)
{
    return std::async(std::launch::async, [folder, applicationMade] {
        // The font database needs the application object, but the system's font configuration,
        // which it loads on first use and which takes longest, and our own files do not: both are
        // read while the application object is made.
        FcInit();
        const QList<FontFile> files = readFontFiles(folder);
        if (applicationMade.valid())
            applicationMade.wait();
        QStringList lines;
        registerFontFiles(files, [&lines](const QString& line) { lines << line; });
        return lines;
    });
}

} // namespace FontRegistration
