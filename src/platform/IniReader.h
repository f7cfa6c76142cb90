#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QVariant>

#include <optional>

// Reads back, fast, the INI text that writeIni() writes: "[section]" lines, keys of plain
// characters with QSettings' key escapes, and every value in quotes with QSettings' escapes, as
// text or as @ByteArray(...). The values are exactly those QSettings would read. Anything else
// (comments, unquoted or listed values, other typed values, odd sections) gives none, and the
// caller reads the file through QSettings instead: that reader takes seconds for a store of tens of
// megabytes. Byte values are unescaped inside `fileText`, whose memory the largest of them keeps;
// the caller hands the text over and must not expect it back.
std::optional<QMap<QString, QVariant>> readOwnIni(QByteArray fileText);
