#include "app/shell/FontRegistration.h"

#include <QFile>
#include <QFontDatabase>
#include <QRawFont>
#include <QtEndian>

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

std::optional<QString> postScriptNameOf(const QRawFont& font)
{
    if (!font.isValid())
        return std::nullopt;
    // The naming table: a header (format, count, string offset), then 12-byte records (platform,
    // encoding, language, name id, length, offset). Name id 6 is the PostScript name.
    const QByteArray table = font.fontTable("name");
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
    return postScriptNameOf(QRawFont(fontFile, 12));
}

void registerFonts(const ConsoleSink& console, const QString& folder)
{
    for (const QString& name : fontNames()) {
        const QString fileName = name + QStringLiteral(".ttf");
        QFile file(folder + QLatin1Char('/') + fileName);
        if (!file.exists()) {
            console(QStringLiteral("⚠️ Failed to find font: ") + fileName);
            continue;
        }
        QByteArray data;
        if (file.open(QIODevice::ReadOnly) && file.size() <= maximumFontBytes)
            data = file.readAll();
        const QRawFont font(data, 12);
        if (data.isEmpty() || !font.isValid()) {
            console(QStringLiteral("⚠️ Failed to load font data: ") + fileName);
            continue;
        }
        if (QFontDatabase::addApplicationFontFromData(data) < 0) {
            console(QStringLiteral("⚠️ Failed to register font ") + name
                + QStringLiteral(": the font database did not accept the font"));
            continue;
        }
        if (const auto postScript = postScriptNameOf(font))
            console(QStringLiteral("✅ Successfully registered font: ") + *postScript);
    }
}

} // namespace FontRegistration
