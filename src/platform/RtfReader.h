#pragma once

#include "platform/AttributedText.h"

#include <QByteArray>

#include <optional>

// Reads an RTF document (Cocoa's dialect included) into attributed text: fonts, colours, bold,
// italic, underline, strikethrough, paragraph indents and tab stops, links. nullopt when the bytes
// are not RTF.
namespace RtfReader {

std::optional<AttributedText> read(const QByteArray& rtf);

} // namespace RtfReader
