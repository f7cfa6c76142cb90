/*
 * Turns a page's stored content bytes into attributed text and the views built on it. The single
 * decoder is read. It tries a keyed archive, then RTF, then strict UTF-8. form, attributedContent,
 * contextText, isEmpty and the image export all go through it, so they agree on what a byte string
 * means. looksEncoded and form look only at the leading marks, so unmarked bytes skip the archive
 * and RTF readers. Decodable pictures are written as fresh PNG files in the private images folder.
 */
#include "app/PageContent.h"

#include "platform/Graphemes.h"
#include "platform/ImageProbe.h"
#include "platform/KeyedArchive.h"
#include "platform/PrivateFolder.h"
#include "platform/RtfReader.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QStringDecoder>
#include <QUuid>

#include <fcntl.h>
#include <unistd.h>

namespace PageContent {

namespace {

std::optional<QString> utf8Text(const QByteArray& content)
{
    // The stateless decoder plus hasError makes the check strict. An invalid sequence anywhere,
    // including one cut off at the end, rejects the whole content instead of showing it as
    // replacement characters.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8.decode(content);
    if (utf8.hasError())
        return std::nullopt;
    return text;
}

const QByteArray archiveMark = QByteArrayLiteral("bplist");
const QByteArray rtfMark = QByteArrayLiteral("{\\rtf");

bool isArchiveMark(const QByteArray& content) { return content.startsWith(archiveMark); }

} // namespace

bool looksEncoded(const QByteArray& content)
{
    return isArchiveMark(content) || content.startsWith(rtfMark);
}

bool looksEncoded(const PageContentBytes& content)
{
    // Six bytes cover both marks ("bplist" is six, the RTF mark five). For a page still holding
    // stored Base64, that decodes only (6 + 2) / 3 * 4 = 8 characters.
    return looksEncoded(content.leadingBytes(std::max(archiveMark.size(), rtfMark.size())));
}

Reading read(const QByteArray& content)
{
    if (content.isEmpty())
        return {};
    if (auto archived = KeyedArchive::decodeAttributedText(content))
        return { Form::keyedArchive, std::move(*archived) };
    // A damaged archive is still binary: reading it as text would show its bytes as a page.
    if (isArchiveMark(content))
        return { Form::unreadable, {} };
    // RTF source is itself text, so trying it before UTF-8 keeps its control words from being
    // shown as the page.
    if (auto rtf = RtfReader::read(content))
        return { Form::rtf, std::move(*rtf) };
    if (const auto text = utf8Text(content))
        return { Form::plainText, AttributedText(*text, TextAttributes::bodyStyle()) };
    return { Form::unreadable, {} };
}

Form form(const QByteArray& content)
{
    if (content.isEmpty())
        return Form::empty;
    // Bytes with neither mark go straight to the UTF-8 check, without running the archive or RTF
    // readers.
    if (looksEncoded(content))
        return read(content).form;
    return utf8Text(content) ? Form::plainText : Form::unreadable;
}

AttributedText attributedContent(const QByteArray& content)
{
    return read(content).text;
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
    // One pass only halves a run: four spaces become two, then one, so the loop repeats until no
    // pair is left.
    while (text.contains(QStringLiteral("  ")))
        text.replace(QStringLiteral("  "), QStringLiteral(" "));

    QString kept;
    kept.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        // A surrogate pair is judged as one scalar and kept or dropped whole. A lone surrogate
        // fails both branches and is dropped.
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
    // Dropping symbols can leave edge spaces. For example, "🙂 Hello" keeps " Hello", which trims
    // to "Hello".
    return kept.trimmed();
}

bool isEmpty(const QByteArray& content)
{
    if (content.isEmpty())
        return true;
    // Judged on the full attributed text, before any list markers are rewritten.
    return !hasReadableText(attributedContent(content).text());
}

// The context text keeps white space, letters, marks, digits and punctuation, and spells an
// unticked or ticked box followed by a tab as "[ ]" or "[x]"; white space alone is trimmed away.
bool hasReadableText(QStringView text)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        char32_t scalar = c.unicode();
        // A pair advances i past its low half. A lone surrogate is skipped and never counts as
        // readable.
        if (c.isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate())
            scalar = QChar::surrogateToUcs4(c, text[++i]);
        else if (c.isSurrogate())
            continue;
        if (isLetterMarkOrDigit(scalar) || QChar::isPunct(scalar))
            return true;
        // A box without a following tab is only a symbol, so on its own it does not make the text
        // readable.
        if ((scalar == U'\u2610' || scalar == U'\u2611') && i + 1 < n && text[i + 1] == u'\t')
            return true;
    }
    return false;
}

QString imagesFolderPath()
{
    return PrivateFolder::path(QStringLiteral("tavix-images"));
}

namespace {

// Re-encodes any image ImageProbe can decode as PNG in memory. It returns empty bytes when
// decoding or writing fails, and the caller then passes the picture over.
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
    // O_EXCL with O_NOFOLLOW makes the open fail when any file or symbolic link already exists at
    // the path, rather than overwriting or following it. Mode 0600 leaves the file readable by its
    // owner only.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          0600);
    if (fd < 0)
        return false;
    qsizetype written = 0;
    while (written < bytes.size()) {
        // Short writes continue from where they stopped, and an interrupted call is retried. Zero
        // or any other error ends the loop with too few bytes written.
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += n;
    }
    const bool closed = ::close(fd) == 0;
    // A short write or failed close removes the partial file, so no truncated PNG is left behind.
    if (written != bytes.size() || !closed) {
        ::unlink(QFile::encodeName(path).constData());
        return false;
    }
    return true;
}

} // namespace

ImageExport exportImagesReporting(const QByteArray& content)
{
    const AttributedText text = attributedContent(content);
    // Content with no text yields an empty result whose folder is also empty.
    if (text.isEmpty())
        return {};
    ImageExport result;
    result.folder = imagesFolderPath();
    // Prepared once for all pictures. When it fails, each picture is still converted and then
    // counted as not written.
    const bool folderReady = PrivateFolder::prepare(result.folder);
    for (const AttributedText::PlacedAttachment& placed : text.attachments()) {
        if (!placed.attachment.hasImage())
            continue;
        const QByteArray png = pngBytes(placed.attachment);
        if (png.isEmpty())
            continue;
        // A random UUID name per picture keeps names from meeting an existing file; O_EXCL in
        // writeNewFile turns any clash into a counted failure.
        const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".png");
        const QString path = QDir(result.folder).filePath(name);
        if (folderReady && writeNewFile(path, png))
            result.paths.append(path);
        else
            ++result.notWritten;
    }
    return result;
}

} // namespace PageContent
