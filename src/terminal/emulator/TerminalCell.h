#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tavix::terminal {

// A colour packed in 32 bits: the kind in the top byte, an index or 24-bit RGB below.
namespace CellColor {
constexpr uint32_t Default = 0;
constexpr uint32_t IndexedKind = 0x01000000u;
constexpr uint32_t RgbKind = 0x02000000u;
// Set on an index below 8 given in the 256-colour form (38;5;n): bold text in one of the eight
// basic colours is drawn in its bright variant, but only when the colour was given as 30–37.
constexpr uint32_t NotBrightenedBit = 0x100;
constexpr uint32_t indexed(uint8_t index) { return IndexedKind | index; }
constexpr uint32_t indexed256(uint8_t index) { return index < 8 ? IndexedKind | NotBrightenedBit | index : indexed(index); }
// The colour bold text is drawn in.
constexpr uint32_t brightenedForBold(uint32_t c) { return (c & ~uint32_t(7)) == IndexedKind ? c + 8 : c; }
constexpr uint32_t rgb(uint8_t r, uint8_t g, uint8_t b) { return RgbKind | (uint32_t(r) << 16) | (uint32_t(g) << 8) | b; }
constexpr bool isDefault(uint32_t c) { return (c & 0xff000000u) == 0; }
constexpr bool isIndexed(uint32_t c) { return (c & 0xff000000u) == IndexedKind; }
constexpr bool isRgb(uint32_t c) { return (c & 0xff000000u) == RgbKind; }
}

enum CellFlag : uint16_t {
    Bold = 1 << 0,
    Italic = 1 << 1,
    Underline = 1 << 2,
    DoubleUnderline = 1 << 3,
    Reverse = 1 << 4,
    Strike = 1 << 5,
    Blink = 1 << 6,
    Dim = 1 << 7,
    Conceal = 1 << 8,
};

// Packed (10 bytes, 2-aligned) so that a cell takes 16 bytes: the screen and the copies of its rows
// are a fifth smaller than with the padding, and a cell is written with one 16-byte store.
struct [[gnu::packed, gnu::aligned(2)]] CellStyle {
    uint32_t foreground = CellColor::Default;
    uint32_t background = CellColor::Default;
    uint16_t flags = 0;
    // Compared once per cell when lines go into the history: both colours in one comparison.
    bool operator==(const CellStyle& o) const
    {
        uint64_t colors, otherColors;
        std::memcpy(&colors, &foreground, sizeof colors);
        std::memcpy(&otherColors, &o.foreground, sizeof otherColors);
        return colors == otherColors && flags == o.flags;
    }
};
static_assert(offsetof(CellStyle, background) == sizeof(uint32_t), "the colours lie side by side");
static_assert(sizeof(CellStyle) == 10);

// One character cell. `ch` 0 is a blank; a value with the top bit set names a grapheme of several
// code points in the screen's cluster table. Width 0 marks the right half of a wide character.
struct Cell {
    char32_t ch = 0;
    CellStyle style;
    uint8_t width = 1;
    bool operator==(const Cell& o) const = default;
};
static_assert(sizeof(Cell) == 16 && offsetof(Cell, style) == 4 && offsetof(Cell, width) == 14,
              "a cell is 16 bytes with its colours 4-aligned");

#if defined(__SSE2__)
// The 16 bytes of a blank cell of width 1 in `style`, put together in registers: a character goes
// into the low four bytes with one OR.
inline __m128i blankCellBytes(const CellStyle& style)
{
    uint64_t colors;
    std::memcpy(&colors, &style.foreground, sizeof colors);
    return _mm_set_epi64x(int64_t((colors >> 32) | uint64_t(style.flags) << 32 | uint64_t(1) << 48), int64_t(colors << 32));
}
#endif

constexpr char32_t ClusterBit = 0x80000000u;
inline bool isCluster(char32_t ch) { return (ch & ClusterBit) != 0; }

// Every bit of the style reaches the low bits, which pick the slot in a table.
struct CellStyleHash {
    size_t operator()(const CellStyle& s) const noexcept
    {
        uint64_t h = (uint64_t(s.foreground) << 32 | s.background) ^ (uint64_t(s.flags) << 24);
        h ^= h >> 33;
        h *= 0xff51afd7ed558ccdull;
        h ^= h >> 33;
        h *= 0xc4ceb9fe1a85ec53ull;
        return size_t(h ^ (h >> 33));
    }
};

}  // namespace tavix::terminal
