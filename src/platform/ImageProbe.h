#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

// Encoded pictures from untrusted bytes (page content, pasted files), read with size limits so a
// crafted header cannot make the reader allocate gigabytes.
namespace ImageProbe {

// The longest side, in pixels, of a picture that is decoded at all. Everything that reads or
// shows pictures goes by this one limit, so a picture that can be stored can also be drawn.
constexpr int maxSide = 32768;

// The size in pixels from the header alone; invalid when the bytes are no readable picture.
QSize pixelSize(const QByteArray& encoded);

// The decoded picture; nullopt when it cannot be read or is larger than the limits allow.
std::optional<QImage> decode(const QByteArray& encoded);
// The same for a picture file (the caller makes sure it is a regular file).
std::optional<QImage> decodeFile(const QString& path);

} // namespace ImageProbe
