#include "terminal/emulator/EscapePreScanner.h"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tavix::terminal {

namespace {
constexpr char Esc = 0x1b;
constexpr char Bel = 0x07;
constexpr char Can = 0x18;
constexpr char Sub = 0x1a;
constexpr char Replacement[] = "\xef\xbf\xbd";   // U+FFFD in UTF-8

bool isStringIntroducer(char c) { return c == ']' || c == 'P' || c == '_' || c == '^' || c == 'X'; }
bool isInterestingFinal(char c)
{
    return c == 'm' || c == 'h' || c == 'l' || c == 'J' || c == 'p' || c == 's' || c == 'u' || c == 'b' || c == 'I'
           || c == 'Z' || c == 'n';
}
bool isPrintable(char c) { return c >= 0x20 && c < 0x7f; }
// Whether a two-byte UTF-8 character is one of U+0080 to U+009F.
bool isC1Control(uint8_t lead, char continuation) { return lead == 0xc2 && uint8_t(continuation) < 0xa0; }

// The first index at or after `from` that does not hold printable ASCII.
size_t printableRunEnd(const char* data, size_t from, size_t size)
{
    size_t i = from;
#if defined(__SSE2__)
    const __m128i below = _mm_set1_epi8(0x1f);
    const __m128i above = _mm_set1_epi8(0x7f);
    while (i + 16 <= size) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        // Signed compares: bytes from 0x80 up count as negative, so they fail the first test.
        const __m128i printable = _mm_and_si128(_mm_cmpgt_epi8(bytes, below), _mm_cmplt_epi8(bytes, above));
        const unsigned mask = unsigned(_mm_movemask_epi8(printable));
        if (mask != 0xffffu)
            return i + size_t(__builtin_ctz(~mask));
        i += 16;
    }
#endif
    while (i < size && isPrintable(data[i]))
        ++i;
    return i;
}

// How many continuation bytes a UTF-8 lead byte announces, counted the way libvterm's decoder
// counts them (0 when `c` leads nothing).
int utf8ContinuationCount(uint8_t c)
{
    if (c >= 0xc0 && c < 0xe0)
        return 1;
    if (c >= 0xe0 && c < 0xf0)
        return 2;
    if (c >= 0xf0 && c < 0xf8)
        return 3;
    if (c >= 0xf8 && c < 0xfc)
        return 4;
    if (c >= 0xfc && c < 0xfe)
        return 5;
    return 0;
}

// Where the run of complete, well-formed UTF-8 characters (leads C2 to F4, no C1 controls) that
// begins at `from` ends.
size_t unicodeRunEnd(const char* data, size_t from, size_t size)
{
    size_t i = from;
    while (i < size) {
        const uint8_t lead = uint8_t(data[i]);
        if (lead < 0xc2 || lead > 0xf4)
            break;
        const auto continuations = size_t(utf8ContinuationCount(lead));
        if (i + continuations >= size)
            break;
        bool complete = true;
        for (size_t k = 1; k <= continuations; ++k)
            complete = complete && (uint8_t(data[i + k]) & 0xc0) == 0x80;
        if (!complete || isC1Control(lead, data[i + 1]))
            break;
        i += continuations + 1;
    }
    return i;
}

bool listHasMode(std::string_view list, std::string_view mode)
{
    while (!list.empty()) {
        size_t end = list.find(';');
        if (list.substr(0, end) == mode)
            return true;
        if (end == std::string_view::npos)
            break;
        list.remove_prefix(end + 1);
    }
    return false;
}
}

void EscapePreScanner::noteModes(std::string_view parameters, char finalByte)
{
    if (finalByte == 'h' || finalByte == 'l') {
        const bool set = finalByte == 'h';
        if (!parameters.empty() && parameters[0] == '?') {
            if (listHasMode(parameters.substr(1), "6"))
                m_originMode = set;
            if (listHasMode(parameters.substr(1), "69"))
                m_leftRightMarginMode = set;
        } else if (listHasMode(parameters, "4")) {
            m_insertMode = set;
        }
    } else if (finalByte == 'p' && parameters == "!") {
        m_insertMode = false;
        m_originMode = false;
        m_leftRightMarginMode = false;   // libvterm keeps the scrolling region
    }
}

void EscapePreScanner::finishString(Handler& handler, bool bellEnded)
{
    if (!m_stringTooLong)
        handler.stringSequence(m_stringIntroducer, m_string, bellEnded);
    m_string.clear();
    m_string.shrink_to_fit();
    m_stringTooLong = false;
}

// The change of the parameter list at `data` (17 bytes readable) when it is at most 16 bytes
// long and ends in 'm', with the list's length; null for other lists.
const PenChange* EscapePreScanner::rememberedColourChange(const char* data, size_t& length)
{
#if defined(__SSE2__)
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
    // Digits and ';' (from '0' to ';', less ':').
    const __m128i fromZero = _mm_cmpeq_epi8(_mm_max_epu8(bytes, _mm_set1_epi8('0')), bytes);
    const __m128i toSemicolon = _mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(';')), bytes);
    const __m128i colon = _mm_cmpeq_epi8(bytes, _mm_set1_epi8(':'));
    const auto listBytes = unsigned(_mm_movemask_epi8(_mm_andnot_si128(colon, _mm_and_si128(fromZero, toSemicolon))));
    length = size_t(__builtin_ctz(~listBytes));
    if (data[length] != 'm')
        return nullptr;
    const __m128i inList = _mm_cmplt_epi8(_mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                                          _mm_set1_epi8(char(length)));
    const __m128i list = _mm_and_si128(bytes, inList);
    const auto low = uint64_t(_mm_cvtsi128_si64(list));
    const auto high = uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(list, list)));
    if (m_colours.empty()) {
        m_colourTableBits = FirstColourTableBits;
        m_colours.resize(size_t(1) << m_colourTableBits);
    }
    // The top bits of the products, which every byte of the list reaches.
    const uint64_t hash = (low * 0x9e3779b97f4a7c15ull) ^ (high * 0xc2b2ae3d27d4eb4full);
    RememberedColour* slot = &m_colours[hash >> (64 - m_colourTableBits)];
    if (slot->bytes[0] == low && slot->bytes[1] == high)
        return &slot->change;
    PenChange::Values values;
    if (!PenChange::readValues(data, data + length, values))
        return nullptr;
    const std::optional<PenChange> change = PenChange::fromValues(values);
    if (!change)
        return nullptr;
    if (++m_colourMisses > m_colours.size() / 2 && m_colourTableBits < LastColourTableBits) {
        m_colourTableBits += 2;
        m_colours.assign(size_t(1) << m_colourTableBits, RememberedColour{});
        m_colourMisses = 0;
        slot = &m_colours[hash >> (64 - m_colourTableBits)];
    }
    *slot = {{low, high}, *change};
    return &slot->change;
#else
    (void)data;
    (void)length;
    return nullptr;
#endif
}

// A complete "CSI <digits and semicolons> m" whose parameters begin at `from`: handed to the
// handler exactly as the general path would hand it, and `segmentStart` moved past it.
bool EscapePreScanner::takeColourChange(const char* data, size_t from, size_t size, size_t& segmentStart,
                                        size_t sequenceStart, Handler& handler)
{
    size_t length = 0;
    if (size - from > 16) {
        if (const PenChange* change = rememberedColourChange(data + from, length)) {
            if (sequenceStart > segmentStart)
                handler.passThrough(data + segmentStart, sequenceStart - segmentStart);
            handler.penChanged(*change);
            segmentStart = from + length + 1;
            return true;
        }
    }
    // Read once into numbers and handed over as a change of the pen.
    PenChange::Values values;
    const char* stop = PenChange::readValues(data + from, data + size, values);
    if (stop && stop != data + size && *stop == 'm' && size_t(stop - data) - from <= MaxControlSequenceBytes) {
        if (const std::optional<PenChange> change = PenChange::fromValues(values)) {
            if (sequenceStart > segmentStart)
                handler.passThrough(data + segmentStart, sequenceStart - segmentStart);
            handler.penChanged(*change);
            segmentStart = size_t(stop - data) + 1;
            return true;
        }
    }
    // Digits, ';' and ':' (a colon form is handed over like any other colour change, and the
    // handler passes it to libvterm). Separators need counting only in a sequence long enough to
    // hold too many.
    size_t end = from;
    while (end < size && uint8_t(data[end] - '0') <= uint8_t(';' - '0'))
        ++end;
    if (end >= size || data[end] != 'm' || end - from > MaxControlSequenceBytes)
        return false;
    if (end - from >= size_t(MaxParameters)
        && std::count_if(data + from, data + end, [](char c) { return c == ';' || c == ':'; }) >= MaxParameters)
        return false;
    if (sequenceStart > segmentStart)
        handler.passThrough(data + segmentStart, sequenceStart - segmentStart);
    handler.controlSequence(std::string_view(data + sequenceStart, end + 1 - sequenceStart),
                            std::string_view(data + from, end - from), 'm');
    segmentStart = end + 1;
    return true;
}

void EscapePreScanner::feed(const char* data, size_t size, Handler& handler)
{
    size_t i = 0;
    size_t segmentStart = 0;              // first byte not yet passed on
    // Where the sequence being read began in this read; npos when it began earlier (see m_held).
    size_t sequenceStart = std::string::npos;
    size_t utf8Start = 0;                 // where the UTF-8 character in progress began in this read

    auto passHeld = [&] {
        if (!m_held.empty()) {
            handler.passThrough(m_held.data(), m_held.size());
            m_held.clear();
        }
    };
    // libvterm may still be inside a sequence whose end was the ESC of the one being dropped: it
    // never sees that ESC, so a CAN ends the sequence there instead.
    auto cancelInLibvterm = [&] { handler.passThrough(&Can, 1); };
    // Passes the bytes before the current sequence, which is about to be handled on its own.
    auto flushBeforeSequence = [&] {
        if (sequenceStart != std::string::npos && sequenceStart > segmentStart)
            handler.passThrough(data + segmentStart, sequenceStart - segmentStart);
    };

    // An ESC inside an escape or control sequence abandons it and begins a new one. libvterm never
    // sees the abandoned bytes: had it seen them, it would be left inside that sequence whenever the
    // new one is handled here and not passed on (a string, say), and read the text after it as
    // part of the sequence.
    auto restartAtEscape = [&] {
        flushBeforeSequence();
        m_held.clear();
        sequenceStart = i;
        segmentStart = i;
        m_state = State::Escape;
        m_escapeIntermediate = 0;
        ++i;
    };

    if (m_utf8Remaining > 0) {
        // A character begun in an earlier read.
        while (i < size && m_utf8Remaining > 0 && (uint8_t(data[i]) & 0xc0) == 0x80) {
            ++i;
            --m_utf8Remaining;
        }
        if (m_utf8Remaining == 0) {
            if (isC1Control(m_utf8Lead, data[i - 1]))
                segmentStart = i;
            else
                handler.passThrough(m_utf8Pending.data(), m_utf8Pending.size());
        } else if (i < size) {
            handler.passThrough(Replacement, 3);
            m_utf8Remaining = 0;
            segmentStart = i;
        } else {
            m_utf8Pending.append(data, size);
            return;
        }
        m_utf8Pending.clear();
    }

    while (i < size) {
        switch (m_state) {
        case State::Ground: {
            const bool plain = textIsPlain();
            while (i < size) {
                const char c = data[i];
                if (m_utf8Remaining > 0) {
                    if ((uint8_t(c) & 0xc0) == 0x80) {
                        --m_utf8Remaining;
                        ++i;
                        if (m_utf8Remaining == 0 && isC1Control(m_utf8Lead, c)) {
                            if (utf8Start > segmentStart)
                                handler.passThrough(data + segmentStart, utf8Start - segmentStart);
                            segmentStart = i;
                        }
                        continue;
                    }
                    // Cut short: its bytes become one replacement character.
                    if (utf8Start > segmentStart)
                        handler.passThrough(data + segmentStart, utf8Start - segmentStart);
                    handler.passThrough(Replacement, 3);
                    segmentStart = i;
                    m_utf8Remaining = 0;
                }
                if (c == Esc) {
                    // A colour change, the most frequent sequence by far, read whole in one go
                    // without leaving the text.
                    if (i + 1 < size && data[i + 1] == '[' && takeColourChange(data, i + 2, size, segmentStart, i, handler)) {
                        i = segmentStart;
                        continue;
                    }
                    break;
                }
                if (isPrintable(c)) {
                    if (!plain && i > segmentStart && uint8_t(data[i - 1]) >= 0x80) {
                        // libvterm decodes text that begins beyond ASCII as UTF-8 to its end, and
                        // so would show ASCII after it without the character set in use.
                        handler.passThrough(data + segmentStart, i - segmentStart);
                        segmentStart = i;
                    }
                    const size_t end = printableRunEnd(data, i + 1, size);
                    // A combining mark may follow (in this read or the next): the character it
                    // would join goes the slow way with it.
                    const size_t plainEnd = end < size && uint8_t(data[end]) < 0x80 ? end : end - 1;
                    if (plain && plainEnd > i) {
                        if (i > segmentStart)
                            handler.passThrough(data + segmentStart, i - segmentStart);
                        handler.printableText(data + i, plainEnd - i);
                        segmentStart = plainEnd;
                    } else if (m_singleShift) {
                        m_singleShift = false;   // a single shift applies to one character
                        i = end;
                        break;
                    }
                    i = end;
                    continue;
                }
                if (c == 0x0e || c == 0x0f) {
                    // The text before the shift is handed over while the sets it was written in
                    // are still the ones in use.
                    if (i > segmentStart)
                        handler.passThrough(data + segmentStart, i - segmentStart);
                    segmentStart = i;
                    m_charsets.inUse = c == 0x0e ? 1 : 0;
                    ++i;
                    break;   // the modes changed: look again
                }
                if (plain) {
                    const size_t end = unicodeRunEnd(data, i, size);
                    if (end > i) {
                        if (i > segmentStart)
                            handler.passThrough(data + segmentStart, i - segmentStart);
                        handler.unicodeText(data + i, end - i, end < size && uint8_t(data[end]) < 0x80);
                        segmentStart = end;
                        i = end;
                        continue;
                    }
                }
                m_utf8Remaining = utf8ContinuationCount(uint8_t(c));
                m_utf8Lead = uint8_t(c);
                utf8Start = i;
                ++i;
            }
            if (i >= size || data[i] != Esc)
                break;
            sequenceStart = i;
            m_state = State::Escape;
            m_escapeIntermediate = 0;
            ++i;
            break;
        }
        case State::Escape: {
            // Read the way libvterm reads it: "[", "]" and "P" begin a sequence or a string even
            // after intermediate bytes.
            const char c = data[i];
            if ((uint8_t(c) < 0x20 && c != Esc && c != Can && c != Sub) || uint8_t(c) >= 0x7f) {
                // libvterm would run or skip this byte and stay in the escape, reading what follows
                // (text here) as a sequence. A CAN ends its escape where this one ends.
                passHeld();
                if (i > segmentStart)
                    handler.passThrough(data + segmentStart, i - segmentStart);
                segmentStart = i;
                cancelInLibvterm();
                m_state = State::Ground;
            } else if (c == '[' && sequenceStart != std::string::npos && m_escapeIntermediate == 0
                       && takeColourChange(data, i + 1, size, segmentStart, sequenceStart, handler)) {
                // A colour change, the most frequent sequence by far, read whole in one go.
                i = segmentStart;
                m_state = State::Ground;
            } else if (c == '[') {
                m_state = State::ControlSequence;
                m_parameters.clear();
                m_separators = 0;
                m_sequencePart = SequencePart::Leader;
                m_droppingSequence = false;
                ++i;
            } else if (c == ']' || c == 'P' || (m_escapeIntermediate == 0 && isStringIntroducer(c))) {
                flushBeforeSequence();
                m_held.clear();
                m_state = State::String;
                m_stringIntroducer = c;
                m_string.clear();
                m_stringTooLong = false;
                ++i;
                segmentStart = i;
            } else if (c == Esc) {
                restartAtEscape();
            } else if (c >= 0x20 && c < 0x30) {
                if (m_escapeIntermediate == 0)
                    m_escapeIntermediate = c;
                ++i;
            } else {
                const bool final = c >= 0x30 && c < 0x7f;   // else CAN or SUB, which end it in libvterm too
                const int designated = m_escapeIntermediate == '(' ? 0 : m_escapeIntermediate == ')' ? 1
                                       : m_escapeIntermediate == '*' ? 2 : m_escapeIntermediate == '+' ? 3 : -1;
                if (final && (designated >= 0 || (m_escapeIntermediate == 0 && (c == 'c' || c == 'n' || c == 'o')))) {
                    // The sets change: the text before is handed over while the old ones are in use.
                    flushBeforeSequence();
                    if (sequenceStart != std::string::npos)
                        segmentStart = sequenceStart;
                }
                if (final && m_escapeIntermediate == 0) {
                    if (c == 'c') {   // full reset
                        m_charsets = CharacterSets{};
                        m_insertMode = m_originMode = m_singleShift = m_leftRightMarginMode = false;
                        m_scrollingRegionMaySet = m_lineAttributesUsed = false;
                    } else if (c == 'N' || c == 'O') {
                        m_singleShift = true;
                    } else if (c == 'n' || c == 'o') {
                        m_charsets.inUse = c == 'n' ? 2 : 3;
                    }
                } else if (final && designated >= 0) {
                    m_charsets.designations[designated] = c;
                } else if (final && m_escapeIntermediate == '#') {
                    m_lineAttributesUsed = true;
                }
                // The final byte belongs to the sequence, not to the text after it.
                if (final)
                    ++i;
                passHeld();
                m_state = State::Ground;
                if (final && m_escapeIntermediate == 0 && (c == '7' || c == '8')) {
                    // Saving and restoring the cursor: the handler acts once libvterm has seen it.
                    if (i > segmentStart)
                        handler.passThrough(data + segmentStart, i - segmentStart);
                    segmentStart = i;
                    handler.cursorSaved(c == '8');
                }
            }
            break;
        }
        case State::ControlSequence: {
            char c = data[i];
            if (m_droppingSequence) {
                // Neither this byte nor any before it in the sequence reaches libvterm.
                if ((c >= 0x40 && c <= 0x7e) || c == Can || c == Sub) {
                    m_state = State::Ground;
                    m_droppingSequence = false;
                    ++i;
                    segmentStart = i;
                } else if (c == Esc) {
                    sequenceStart = i;
                    segmentStart = i;
                    m_state = State::Escape;
                    m_escapeIntermediate = 0;
                    m_droppingSequence = false;
                    ++i;
                } else {
                    ++i;
                    segmentStart = i;
                }
                break;
            }
            const bool ends = (c >= 0x40 && c <= 0x7e) || c == Esc || c == Can || c == Sub;
            if (ends && m_separators >= MaxParameters && !isInterestingFinal(c)) {
                // libvterm writes parameters past its array: a sequence with too many, which no
                // program needs, is dropped whole (as is an unfinished one cut short by ESC or CAN).
                if (sequenceStart != std::string::npos)
                    flushBeforeSequence();
                m_held.clear();
                cancelInLibvterm();
                segmentStart = i;
                sequenceStart = std::string::npos;
                m_droppingSequence = true;
                break;
            }
            if (c >= 0x40 && c <= 0x7e) {
                if (isInterestingFinal(c)) {
                    noteModes(m_parameters, c);
                    std::string sequence;
                    std::string_view view;
                    if (sequenceStart != std::string::npos) {
                        flushBeforeSequence();
                        view = std::string_view(data + sequenceStart, i + 1 - sequenceStart);
                    } else {
                        sequence = std::move(m_held);
                        m_held.clear();
                        sequence.append(data + segmentStart, i + 1 - segmentStart);
                        view = sequence;
                    }
                    handler.controlSequence(view, m_parameters, c);
                    segmentStart = i + 1;
                } else {
                    if (c == 'r')
                        m_scrollingRegionMaySet = !m_parameters.empty();
                    passHeld();
                }
                m_state = State::Ground;
                ++i;
            } else if (c == Esc) {
                restartAtEscape();
            } else if (c == Can || c == Sub) {
                passHeld();
                m_state = State::Ground;
                ++i;
            } else {
                // Leader, parameter and intermediate bytes in the order libvterm accepts them, and
                // control characters, which it runs from inside the sequence.
                bool malformed = false;
                size_t end = i;
                size_t kept = i;   // start of the bytes still to be added to m_parameters
                auto keepParameters = [&](size_t upTo) {
                    if (upTo > kept && m_parameters.size() < MaxControlSequenceBytes)
                        m_parameters.append(data + kept, std::min(upTo - kept, MaxControlSequenceBytes - m_parameters.size()));
                };
                // Kept in locals: the compiler cannot tell that the bytes read do not alias them.
                SequencePart part = m_sequencePart;
                long long separators = m_separators;
                for (; end < size; ++end) {
                    const uint8_t b = uint8_t(data[end]);
                    if (b >= 0x30 && b < 0x40) {
                        const bool leader = b >= 0x3c;
                        if (part == SequencePart::Intermediates
                            || (leader && part == SequencePart::Parameters)) {
                            malformed = true;
                            break;
                        }
                        if (!leader)
                            part = SequencePart::Parameters;
                        if (b == ';' || b == ':')
                            ++separators;
                    } else if (b >= 0x20 && b < 0x30) {
                        part = SequencePart::Intermediates;
                    } else if ((b < 0x20 && b != uint8_t(Esc) && b != uint8_t(Can) && b != uint8_t(Sub)) || b == 0x7f) {
                        if (b == 0x0e || b == 0x0f)
                            m_charsets.inUse = b == 0x0e ? 1 : 0;
                        keepParameters(end);
                        kept = end + 1;
                    } else {
                        malformed = b >= 0x80;
                        break;
                    }
                }
                m_sequencePart = part;
                m_separators = separators;
                keepParameters(end);
                i = end;
                if (malformed) {
                    if (m_separators >= MaxParameters) {
                        // Too many parameters as well: dropped whole, like any other such sequence.
                        if (sequenceStart != std::string::npos)
                            flushBeforeSequence();
                        m_held.clear();
                        cancelInLibvterm();
                        ++i;
                        segmentStart = i;
                    } else {
                        // libvterm gives the sequence up at this byte, which it swallows, and reads
                        // what follows as text.
                        passHeld();
                        ++i;
                    }
                    sequenceStart = std::string::npos;
                    m_state = State::Ground;
                }
            }
            break;
        }
        case State::String: {
            size_t start = i;
            while (i < size && data[i] != Bel && data[i] != Esc && data[i] != Can && data[i] != Sub)
                ++i;
            if (!m_stringTooLong) {
                if (m_string.size() + (i - start) > MaxStringBytes) {
                    m_stringTooLong = true;
                    m_string.clear();
                    m_string.shrink_to_fit();
                } else {
                    m_string.append(data + start, i - start);
                }
            }
            if (i >= size)
                break;
            char c = data[i++];
            if (c == Bel) {
                finishString(handler, true);
                m_state = State::Ground;
                segmentStart = i;
            } else if (c == Esc) {
                m_state = State::StringEscape;
            } else {
                // CAN and SUB abandon the string.
                m_string.clear();
                m_stringTooLong = false;
                m_state = State::Ground;
                segmentStart = i;
            }
            break;
        }
        case State::StringEscape: {
            finishString(handler, false);
            if (data[i] == '\\') {
                ++i;
                segmentStart = i;
                m_state = State::Ground;
            } else {
                // Any other escape ends the string and starts a sequence of its own.
                segmentStart = i;
                m_held.assign(1, Esc);
                sequenceStart = std::string::npos;
                m_state = State::Escape;
            }
            break;
        }
        }
    }

    // Keep the unfinished sequence for the next read; pass everything before it.
    switch (m_state) {
    case State::Ground:
        if (m_utf8Remaining > 0) {
            // The rest of the character comes with the next read.
            if (utf8Start > segmentStart)
                handler.passThrough(data + segmentStart, utf8Start - segmentStart);
            m_utf8Pending.assign(data + utf8Start, size - utf8Start);
        } else if (segmentStart < size) {
            handler.passThrough(data + segmentStart, size - segmentStart);
        }
        break;
    case State::Escape:
    case State::ControlSequence:
        if (m_droppingSequence)
            break;
        if (sequenceStart != std::string::npos) {
            flushBeforeSequence();
            m_held.assign(data + sequenceStart, size - sequenceStart);
        } else {
            m_held.append(data + segmentStart, size - segmentStart);
        }
        if (m_held.size() > MaxControlSequenceBytes) {
            if (m_state == State::ControlSequence) {
                // Too long to be a real one, and libvterm would be handed its parameters piecemeal.
                m_held.clear();
                cancelInLibvterm();
                m_droppingSequence = true;
            } else {
                // Not a sequence worth holding: let libvterm deal with it as it comes.
                passHeld();
                m_state = State::Ground;
            }
        }
        break;
    case State::String:
    case State::StringEscape:
        break;
    }
}

}  // namespace tavix::terminal
