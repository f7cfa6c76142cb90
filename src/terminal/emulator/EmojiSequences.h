#pragma once

#include <cstddef>

namespace tavix::terminal {

// Emoji that several code points make into one picture two cells wide: an emoji with a skin tone,
// one followed by the selector that asks for its emoji form, emoji joined by zero-width joiners
// (families, professions), tag sequences (subdivision flags) and pairs of regional indicators
// (country flags).
namespace emoji {

constexpr char32_t ZeroWidthJoiner = 0x200d;
constexpr char32_t EmojiForm = 0xfe0f;

inline bool isSkinTone(char32_t c) { return c >= 0x1f3fb && c <= 0x1f3ff; }
inline bool isTag(char32_t c) { return c >= 0xe0020 && c <= 0xe007f; }
// A letter of a country code: two of them make its flag.
inline bool isRegionalIndicator(char32_t c) { return c >= 0x1f1e6 && c <= 0x1f1ff; }

// Whether `c` only ever extends the character before it into an emoji sequence.
inline bool extendsEmoji(char32_t c) { return c == EmojiForm || c == ZeroWidthJoiner || isSkinTone(c) || isTag(c); }

// Whether `c` may begin an emoji sequence: the emoji planes and the symbol blocks whose characters
// have an emoji form. Letters of other scripts stay out, since some of them use the joiner for
// their own ligatures.
inline bool canBeginSequence(char32_t c)
{
    return (c >= 0x1f000 && c < 0x20000) || (c >= 0x2190 && c < 0x2c00) || c == 0xa9 || c == 0xae || c == 0x203c
           || c == 0x2049 || c == 0x2122 || c == 0x2139 || c == 0x3030 || c == 0x303d || c == 0x3297 || c == 0x3299;
}

// The longest cluster kept as one picture; anything joined on beyond it starts a cell of its own.
constexpr size_t MaxSequenceLength = 16;

// How many of the `count` code points at `chars` form one emoji sequence; 0 when they begin none
// (a lone character is no sequence).
inline size_t sequenceLength(const char32_t* chars, size_t count)
{
    if (count < 2 || !canBeginSequence(chars[0]))
        return 0;
    if (isRegionalIndicator(chars[0]) && isRegionalIndicator(chars[1]))
        return 2;
    size_t length = 1;
    while (length < count && length < MaxSequenceLength) {
        const char32_t c = chars[length];
        if (c == EmojiForm || isSkinTone(c) || isTag(c)) {
            ++length;
        } else if (c == ZeroWidthJoiner && length + 1 < count && length + 2 <= MaxSequenceLength
                   && canBeginSequence(chars[length + 1])) {
            length += 2;
        } else {
            break;
        }
    }
    return length > 1 ? length : 0;
}

}  // namespace emoji
}  // namespace tavix::terminal
