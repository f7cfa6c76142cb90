#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tavix::terminal {

// Appends a code point (at most U+10FFFF, no surrogate) in UTF-8.
inline void appendUtf8(std::string& out, char32_t codePoint)
{
    if (codePoint < 0x80) {
        out += char(codePoint);
    } else if (codePoint < 0x800) {
        out += char(0xc0 | (codePoint >> 6));
        out += char(0x80 | (codePoint & 0x3f));
    } else if (codePoint < 0x10000) {
        out += char(0xe0 | (codePoint >> 12));
        out += char(0x80 | ((codePoint >> 6) & 0x3f));
        out += char(0x80 | (codePoint & 0x3f));
    } else {
        out += char(0xf0 | (codePoint >> 18));
        out += char(0x80 | ((codePoint >> 12) & 0x3f));
        out += char(0x80 | ((codePoint >> 6) & 0x3f));
        out += char(0x80 | (codePoint & 0x3f));
    }
}

// Decodes the character at `data` (at most `size` bytes) into `codePoint` and returns its length,
// or 0 when it is cut short or is no well-formed UTF-8 of a scalar value beyond ASCII.
inline size_t decodeUtf8(const char* data, size_t size, char32_t& codePoint)
{
    const auto lead = uint8_t(data[0]);
    if (lead < 0xc2 || lead > 0xf4)
        return 0;
    const size_t length = lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
    if (length > size)
        return 0;
    char32_t value = lead & (lead < 0xe0 ? 0x1f : lead < 0xf0 ? 0x0f : 0x07);
    for (size_t k = 1; k < length; ++k) {
        const auto byte = uint8_t(data[k]);
        if ((byte & 0xc0) != 0x80)
            return 0;
        value = (value << 6) | (byte & 0x3f);
    }
    const bool wellFormed = (length != 3 || value >= 0x800) && (length != 4 || value >= 0x10000) && value <= 0x10ffff
                            && (value < 0xd800 || value > 0xdfff);
    if (!wellFormed)
        return 0;
    codePoint = value;
    return length;
}

}  // namespace tavix::terminal
