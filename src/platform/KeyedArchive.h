#pragma once

#include "platform/AttributedText.h"

#include <QByteArray>

#include <optional>

// Attributed text as a keyed object archive in a binary property list, the form macOS writes with
// its keyed archiver: envelope "$archiver"/"$top"/"$objects"/"$version", root object under "root",
// the platform's class names and keys. Only the classes a page needs are accepted (attributed
// string in its mutable and text-storage forms, string, number, dictionary, array, data, URL, font,
// colour, paragraph style with its text tabs, text attachment, image); an archive that needs any
// other class is no archive.
namespace KeyedArchive {

// nullopt when the bytes are not such an archive or the root is not an attributed string.
std::optional<AttributedText> decodeAttributedText(const QByteArray& bytes);

// Deterministic: the same text gives the same bytes. Pictures are stored as their encoded bytes.
QByteArray encode(const AttributedText& text);

} // namespace KeyedArchive
