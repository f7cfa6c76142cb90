/*
 * Reads image sizes and pixels with Qt's image reader, bounded by a side limit and a 512 MiB
 * allocation limit. PNG input is first run through libpng with error and warning handlers that
 * print nothing: only the header for pixelSize(), every row for decode(). Only PNG bytes libpng
 * reads without error reach QImageReader; other formats go to it directly. decodeFile() loads a
 * PNG file whole and passes it through decode(), while other files are read from their path.
 */
#include "platform/ImageProbe.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <png.h>

#include <csetjmp>
#include <cstring>

namespace ImageProbe {

namespace {
// In MiB, the unit QImageReader::setAllocationLimit takes; decodeFile() also uses it to cap the
// PNG files it loads whole.
constexpr int kAllocationLimitMiB = 512;

// The image plugin hands a damaged PNG to libpng without an error handler of its own, and
// libpng's default one prints to the console. So a PNG is first read by libpng here, with
// handlers that say nothing, and only one that reads whole reaches the plugin.
bool isPng(const QByteArray& encoded)
{
    return encoded.size() >= 8 && png_sig_cmp(reinterpret_cast<png_const_bytep>(encoded.constData()), 0, 8) == 0;
}

struct PngSource {
    const QByteArray* bytes;
    qsizetype position;
};

void readPngBytes(png_structp png, png_bytep into, png_size_t count)
{
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    // A read past the end raises a libpng error, which quietPngError turns into a longjmp back to
    // pngReadsCleanly.
    if (qsizetype(count) > source->bytes->size() - source->position)
        png_error(png, "truncated");
    std::memcpy(into, source->bytes->constData() + source->position, count);
    source->position += qsizetype(count);
}

void quietPngError(png_structp png, png_const_charp)
{
    // libpng requires its error handler not to return, so it leaves through the jump buffer set in
    // pngReadsCleanly.
    png_longjmp(png, 1);
}

void quietPngWarning(png_structp, png_const_charp) { }

// Whether libpng reads the PNG's header, and its rows too when `wholeImage`, without an error.
// Plain C state only between setjmp and longjmp.
bool pngReadsCleanly(const QByteArray& encoded, bool wholeImage)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, quietPngError, quietPngWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    PngSource source { &encoded, 0 };
    // volatile because it is assigned after setjmp and freed on the longjmp path, where a
    // non-volatile local may hold a stale value.
    png_bytep volatile row = nullptr;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_free(png, row);
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        return false;
    }
    png_set_read_fn(png, &source, readPngBytes);
    png_read_info(png, info);
    if (wholeImage) {
        const png_uint_32 width = png_get_image_width(png, info);
        const png_uint_32 height = png_get_image_height(png, info);
        // Sides above maxSide are refused before the row buffer is allocated.
        if (width > png_uint_32(maxSide) || height > png_uint_32(maxSide))
            png_error(png, "too large");
        // Interlaced images need every row read once per pass, 7 for Adam7, otherwise one.
        const int passes = png_set_interlace_handling(png);
        png_read_update_info(png, info);
        row = static_cast<png_bytep>(png_malloc(png, png_get_rowbytes(png, info)));
        for (int pass = 0; pass < passes; ++pass) {
            for (png_uint_32 y = 0; y < height; ++y)
                png_read_row(png, row, nullptr);
        }
        // Reads the chunks after the image data, so damage there also fails the check.
        png_read_end(png, nullptr);
    }
    png_free(png, row);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

bool mayReach(const QByteArray& encoded, bool wholeImage)
{
    return !isPng(encoded) || pngReadsCleanly(encoded, wholeImage);
}
} // namespace

QSize pixelSize(const QByteArray& encoded)
{
    // For PNG only the header is checked here, matching a size query.
    if (encoded.isEmpty() || !mayReach(encoded, false))
        return {};
    QBuffer buffer;
    buffer.setData(encoded);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    return size.isValid() ? size : QSize();
}

namespace {
std::optional<QImage> readLimited(QImageReader& reader)
{
    reader.setAllocationLimit(kAllocationLimitMiB);
    const QSize size = reader.size();
    // An invalid size means the header gave none; read() then decides on its own, under the
    // allocation limit.
    if (size.isValid() && (size.width() > maxSide || size.height() > maxSide))
        return std::nullopt;
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return image;
}
} // namespace

std::optional<QImage> decode(const QByteArray& encoded)
{
    if (encoded.isEmpty() || !mayReach(encoded, true))
        return std::nullopt;
    QBuffer buffer;
    buffer.setData(encoded);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return readLimited(reader);
}

std::optional<QImage> decodeFile(const QString& path)
{
    QFile file(path);
    if (file.open(QIODevice::ReadOnly) && isPng(file.peek(8))) {
        // The file is loaded whole before decoding, so one above the allocation limit is refused
        // first.
        if (file.size() > qint64(kAllocationLimitMiB) * 1024 * 1024)
            return std::nullopt;
        return decode(file.readAll());
    }
    QImageReader reader(path);
    return readLimited(reader);
}

} // namespace ImageProbe
