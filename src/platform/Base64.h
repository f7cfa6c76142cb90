#pragma once

#include <QByteArray>

// Standard Base64 ("+", "/", "=" padding, no line breaks). Several times faster than
// QByteArray::toBase64, which matters when a save writes tens of megabytes of page content.
QByteArray encodeBase64(const QByteArray& bytes);
// The same, appended to `out` without a temporary copy.
void appendBase64(QByteArray& out, const QByteArray& bytes);
