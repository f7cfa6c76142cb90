#pragma once

#include "app/Records.h"

#include <QByteArray>
#include <QList>

#include <optional>

// A quick reader of the project list for documents laid out as Tavix writes them: one pass over
// the bytes, no document tree, and every page's content kept as its stored Base64 text inside
// `json` until it is needed. Whatever it reads, the general reader reads the same; anything it is
// not sure of (unknown or repeated keys, escaped Base64, numbers out of range, damage of any kind)
// gives none, and the caller then asks the general reader.
namespace ProjectJsonScanner {

std::optional<QList<Project>> read(const QByteArray& json);

} // namespace ProjectJsonScanner
