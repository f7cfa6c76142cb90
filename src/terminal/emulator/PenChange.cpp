/*
 * Turns the parameter text of an SGR sequence into a PenChange, or completes libvterm's reading of
 * the forms it refuses. readValues turns digits and ';' into numbers, fromValues maps each number
 * to flag masks and colours, and parse chains the two, refusing anything left over.
 * completeLibvtermReading runs after libvterm has applied such a sequence to the pen. It adds dim
 * and conceal, and marks an indexed colour as the 256-colour form when it came from 38 or 48.
 */
#include "terminal/emulator/PenChange.h"

#include <algorithm>

namespace tavix::terminal {

namespace {

// Cleared bits leave both masks and set bits are added after, so a later parameter overrides an
// earlier one: for "1;22", Bold is first set, then removed from setFlags and keptFlags, so the pen
// loses bold.
void changeFlags(PenChange& change, uint16_t set, uint16_t cleared)
{
    change.keptFlags = uint16_t(change.keptFlags & ~cleared);
    change.setFlags = uint16_t((change.setFlags & ~cleared) | set);
}

}  // namespace

const char* PenChange::readValues(const char* data, const char* end, Values& values)
{
    // Without a branch on what each byte is: where the separators fall follows no pattern a
    // predictor could learn. The number being read is stored at every byte, and capped so that a
    // long one cannot overflow before it is turned down at the end.
    constexpr unsigned Cap = 1000000, Largest = 100000;
    constexpr unsigned Separator = ';' - '0', Colon = ':' - '0';
    unsigned count = 0, current = 0, largest = 0;
    values.numbers[0] = 0;   // an empty list means 0
    for (; data < end; ++data) {
        // Digits give 0 to 9, ':' gives 10 and ';' gives 11. Bytes below '0' wrap to huge unsigned
        // values, so one test stops at every other byte.
        const unsigned kind = unsigned(uint8_t(*data)) - '0';
        if (kind > Separator || kind == Colon)
            break;
        const unsigned digit = kind != Separator;   // 1 for a digit, 0 for a separator
        count += 1 - digit;
        // A separator masks the number to 0 for the next value. For "12;3": numbers[0] becomes 1,
        // then 12, the ';' makes count 1 and numbers[1] 0, and '3' makes it 3, giving count 2.
        current = std::min(current * 10 + kind, Cap) & (0u - digit);
        largest = std::max(largest, current);
        // The index is held at the last slot so every write stays in bounds; too many numbers are
        // rejected after the loop.
        values.numbers[std::min(count, unsigned(Values::Capacity - 1))] = int(current);
    }
    if (largest > Largest || count >= unsigned(Values::Capacity))
        return nullptr;
    values.count = int(count) + 1;
    return data;
}

std::optional<PenChange> PenChange::parse(std::string_view parameters)
{
    Values values;
    const char* end = parameters.data() + parameters.size();
    // A colon, a leader byte or any other stop before the end, or a null result, leaves the list
    // to libvterm.
    if (readValues(parameters.data(), end, values) != end)
        return std::nullopt;
    return fromValues(values);
}

std::optional<PenChange> PenChange::fromValues(const Values& parsed)
{
    const int* values = parsed.numbers;
    const int count = parsed.count;
    // The colour of a "38;..." or "48;..." at `i`, which is moved past it; none when malformed.
    auto color = [&](int& i) -> std::optional<uint32_t> {
        // "38;5;n" needs two more values; `i` is left on the last one used, and the loop's ++i
        // steps past it.
        if (i + 2 < count && values[i + 1] == 5 && values[i + 2] < 256) {
            i += 2;
            return CellColor::indexed256(uint8_t(values[i]));
        }
        // "38;2;r;g;b" needs four more values, each below 256.
        if (i + 4 < count && values[i + 1] == 2 && values[i + 2] < 256 && values[i + 3] < 256 && values[i + 4] < 256) {
            i += 4;
            return CellColor::rgb(uint8_t(values[i - 2]), uint8_t(values[i - 1]), uint8_t(values[i]));
        }
        return std::nullopt;
    };
    auto setForeground = [](PenChange& change, uint32_t c) {
        change.setsForeground = true;
        change.foreground = c;
    };
    auto setBackground = [](PenChange& change, uint32_t c) {
        change.setsBackground = true;
        change.background = c;
    };
    PenChange change;
    for (int i = 0; i < count; ++i) {
        const int v = values[i];
        switch (v) {
        // 0 empties keptFlags and setFlags and resets both colours, undoing what earlier
        // parameters of the same list did.
        case 0:
            changeFlags(change, 0, 0xffff);
            setForeground(change, CellColor::Default);
            setBackground(change, CellColor::Default);
            break;
        case 1: changeFlags(change, CellFlag::Bold, 0); break;
        case 2: changeFlags(change, CellFlag::Dim, 0); break;
        case 3: changeFlags(change, CellFlag::Italic, 0); break;
        // Single and double underline exclude each other: each clears the other.
        case 4: changeFlags(change, CellFlag::Underline, CellFlag::DoubleUnderline); break;
        case 5: changeFlags(change, CellFlag::Blink, 0); break;
        case 7: changeFlags(change, CellFlag::Reverse, 0); break;
        case 8: changeFlags(change, CellFlag::Conceal, 0); break;
        case 9: changeFlags(change, CellFlag::Strike, 0); break;
        case 21: changeFlags(change, CellFlag::DoubleUnderline, CellFlag::Underline); break;
        case 22: changeFlags(change, 0, CellFlag::Bold | CellFlag::Dim); break;
        case 23: changeFlags(change, 0, CellFlag::Italic); break;
        case 24: changeFlags(change, 0, CellFlag::Underline | CellFlag::DoubleUnderline); break;
        case 25: changeFlags(change, 0, CellFlag::Blink); break;
        case 27: changeFlags(change, 0, CellFlag::Reverse); break;
        case 28: changeFlags(change, 0, CellFlag::Conceal); break;
        case 29: changeFlags(change, 0, CellFlag::Strike); break;
        case 38:
        case 48: {
            const auto c = color(i);
            if (!c)
                return std::nullopt;
            if (v == 38)
                setForeground(change, *c);
            else
                setBackground(change, *c);
            break;
        }
        case 39: setForeground(change, CellColor::Default); break;
        case 49: setBackground(change, CellColor::Default); break;
        // 30 to 37 give colours 0 to 7 and 90 to 97 give 8 to 15, so 93 gives 11. Any other
        // number, such as 6, sends the whole list to libvterm.
        default:
            if (v >= 30 && v <= 37)
                setForeground(change, CellColor::indexed(uint8_t(v - 30)));
            else if (v >= 90 && v <= 97)
                setForeground(change, CellColor::indexed(uint8_t(v - 90 + 8)));
            else if (v >= 40 && v <= 47)
                setBackground(change, CellColor::indexed(uint8_t(v - 40)));
            else if (v >= 100 && v <= 107)
                setBackground(change, CellColor::indexed(uint8_t(v - 100 + 8)));
            else
                return std::nullopt;
        }
    }
    return change;
}

void PenChange::completeLibvtermReading(std::string_view parameters, CellStyle& pen)
{
    // Only digits and separators belong to an SGR list.
    if (parameters.find_first_not_of("0123456789;:") != std::string_view::npos)
        return;   // a leader or an intermediate makes it another sequence ("CSI > 4 ; 2 m" sets keys)
    bool foregroundIn256Form = false, backgroundIn256Form = false;   // as last set by this change
    // The values of a "38;5;n" or "38;2;r;g;b" still to come; KindNext before its kind is read.
    constexpr int KindNext = -1;
    // How many values of a "38;..." or "48;..." colour remain to pass over.
    int skip = 0;
    while (!parameters.empty()) {
        const size_t end = parameters.find(';');
        std::string_view parameter = parameters.substr(0, end);
        parameters = end == std::string_view::npos ? std::string_view() : parameters.substr(end + 1);
        const bool hasSubParameters = parameter.find(':') != std::string_view::npos;
        // With sub-parameters the colour's values sit inside this one parameter, so none follow to
        // skip.
        parameter = parameter.substr(0, parameter.find(':'));
        int v = 0;
        for (char c : parameter)
            v = c >= '0' && c <= '9' ? std::min(v * 10 + (c - '0'), 100000) : v;
        if (skip != 0) {
            // For "38;5;3": 38 sets KindNext, 5 leaves 1 to skip, and 3 is skipped. Kind 2 leaves
            // three values to skip, and any other kind skips none.
            skip = skip == KindNext ? (v == 5 ? 1 : v == 2 ? 3 : 0) : skip - 1;
            continue;
        }
        // Only dim and conceal are reset here, the two flags this function maintains.
        if (v == 0) {
            pen.flags = uint16_t(pen.flags & ~(CellFlag::Dim | CellFlag::Conceal));
        } else if (v == 2 || v == 22) {
            pen.flags = v == 2 ? uint16_t(pen.flags | CellFlag::Dim) : uint16_t(pen.flags & ~CellFlag::Dim);
        } else if (v == 8 || v == 28) {
            pen.flags = v == 8 ? uint16_t(pen.flags | CellFlag::Conceal) : uint16_t(pen.flags & ~CellFlag::Conceal);
        } else if (v == 38 || v == 48) {
            (v == 38 ? foregroundIn256Form : backgroundIn256Form) = true;
            skip = hasSubParameters ? 0 : KindNext;
        } else if ((v >= 30 && v <= 39) || (v >= 90 && v <= 97)) {
            foregroundIn256Form = false;
        } else if ((v >= 40 && v <= 49) || (v >= 100 && v <= 107)) {
            backgroundIn256Form = false;
        }
    }
    // Only an indexed colour is re-marked. A default or RGB colour left by a malformed form stays
    // as it is.
    auto marked = [](uint32_t color, bool in256Form) {
        return in256Form && CellColor::isIndexed(color) ? CellColor::indexed256(uint8_t(color & 0xff)) : color;
    };
    pen.foreground = marked(pen.foreground, foregroundIn256Form);
    pen.background = marked(pen.background, backgroundIn256Form);
}

}  // namespace tavix::terminal
