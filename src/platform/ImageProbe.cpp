#include "platform/ImageProbe.h"

#include <QBuffer>
#include <QImageReader>

namespace ImageProbe {

namespace {
constexpr int kAllocationLimitMiB = 512;
} // namespace

QSize pixelSize(const QByteArray& encoded)
{
    if (encoded.isEmpty())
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
    if (encoded.isEmpty())
        return std::nullopt;
    QBuffer buffer;
    buffer.setData(encoded);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return readLimited(reader);
}

std::optional<QImage> decodeFile(const QString& path)
{
    QImageReader reader(path);
    return readLimited(reader);
}

} // namespace ImageProbe
