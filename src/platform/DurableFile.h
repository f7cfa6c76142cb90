#pragma once

#include <QIODevice>
#include <QString>

#include <functional>

// Replaces the file at `path` with what `write` puts into the device it is given: the bytes go to
// a private (0600) temporary file beside it, which is flushed to disk, closed and only then renamed
// over the old file. Every step is checked, so a full disk, a quota or an I/O error at any of them
// leaves the old file whole and the temporary file removed. Returns why it failed, in words for
// the user, or an empty text. `write` returns false when the device refused a write.
QString replaceFileDurably(const QString& path, const std::function<bool(QIODevice&)>& write);
