#include "app/PageContent.h"

#include "platform/Graphemes.h"
#include "platform/ImageProbe.h"
#include "platform/KeyedArchive.h"
#include "platform/RtfReader.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QStringDecoder>
#include <QUuid>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PageContent {

AttributedText attributedContent(const QByteArray& content)
{
    if (content.isEmpty())
        return {};
    if (auto archived = KeyedArchive::decodeAttributedText(content))
        return std::move(*archived);
    // A damaged archive is still binary: reading it as text would show its bytes as a page.
    if (content.startsWith("bplist"))
        return {};
    if (auto rtf = RtfReader::read(content))
        return std::move(*rtf);
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8.decode(content);
    if (utf8.hasError())
        return {};
    return AttributedText(text, TextAttributes::bodyStyle());
}

namespace {

bool keptInContext(char32_t scalar)
{
    return scalar == U' ' || scalar == U'\n' || isLetterMarkOrDigit(scalar) || QChar::isPunct(scalar);
}

} // namespace

QString contextText(const QByteArray& content)
{
    if (content.isEmpty())
        return {};
    QString text = attributedContent(content).text();
    text.replace(QStringLiteral("\u2022\t"), QStringLiteral("- "));
    text.replace(QStringLiteral("\u2610\t"), QStringLiteral("[ ] "));
    text.replace(QStringLiteral("\u2611\t"), QStringLiteral("[x] "));
    text.replace(u'\t', QStringLiteral("  "));
    while (text.contains(QStringLiteral("  ")))
        text.replace(QStringLiteral("  "), QStringLiteral(" "));

    QString kept;
    kept.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate()) {
            const char32_t scalar = QChar::surrogateToUcs4(c, text[i + 1]);
            if (keptInContext(scalar)) {
                kept += c;
                kept += text[i + 1];
            }
            ++i;
        } else if (!c.isSurrogate() && keptInContext(c.unicode())) {
            kept += c;
        }
    }
    return kept.trimmed();
}

bool isEmpty(const QByteArray& content)
{
    if (content.isEmpty())
        return true;
    return contextText(content).trimmed().isEmpty();
}

QString imagesFolderPath()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime))
        return QDir(runtime).filePath(QStringLiteral("tavix-images"));
    return QDir(QDir::tempPath()).filePath(QStringLiteral("tavix-images-%1").arg(getuid()));
}

namespace {

// The folder is shared ground (the temporary directory): only a real directory of this user,
// closed to everyone else, is written into.
bool preparePrivateFolder(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        return false;
    if ((info.st_mode & 077) != 0 && ::chmod(native.constData(), 0700) != 0)
        return false;
    return true;
}

QByteArray pngBytes(const TextAttachment& attachment)
{
    const auto image = ImageProbe::decode(attachment.imageData);
    if (!image)
        return {};
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(*image))
        return {};
    return png;
}

bool writeNewFile(const QString& path, const QByteArray& bytes)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          0600);
    if (fd < 0)
        return false;
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += n;
    }
    const bool closed = ::close(fd) == 0;
    if (written != bytes.size() || !closed) {
        ::unlink(QFile::encodeName(path).constData());
        return false;
    }
    return true;
}

} // namespace

QStringList exportImages(const QByteArray& content)
{
    const AttributedText text = attributedContent(content);
    if (text.isEmpty())
        return {};
    const QString folder = imagesFolderPath();
    const bool folderReady = preparePrivateFolder(folder);
    QStringList paths;
    for (const AttributedText::PlacedAttachment& placed : text.attachments()) {
        if (!placed.attachment.hasImage())
            continue;
        const QByteArray png = pngBytes(placed.attachment);
        if (png.isEmpty() || !folderReady)
            continue;
        const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".png");
        const QString path = QDir(folder).filePath(name);
        if (writeNewFile(path, png))
            paths.append(path);
    }
    return paths;
}

} // namespace PageContent
