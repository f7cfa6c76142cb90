#include "terminal/emulator/PenChange.h"

namespace tavix::terminal {

namespace {

void changeFlags(PenChange& change, uint16_t set, uint16_t cleared)
{
    change.keptFlags = uint16_t(change.keptFlags & ~cleared);
    change.setFlags = uint16_t((change.setFlags & ~cleared) | set);
}

}  // namespace

std::optional<PenChange> PenChange::parse(std::string_view parameters)
{
    int values[32];
    int count = 0;
    int current = 0;
    for (char c : parameters) {
        if (c >= '0' && c <= '9') {
            current = current * 10 + (c - '0');
            if (current > 100000)
                return std::nullopt;
        } else if (c == ';') {
            if (count == 32)
                return std::nullopt;
            values[count++] = current;
            current = 0;
        } else {
            return std::nullopt;
        }
    }
    if (count == 32)
        return std::nullopt;
    values[count++] = current;   // an empty list or an empty last parameter means 0

    // The colour of a "38;..." or "48;..." at `i`, which is moved past it; none when malformed.
    auto color = [&](int& i) -> std::optional<uint32_t> {
        if (i + 2 < count && values[i + 1] == 5 && values[i + 2] < 256) {
            i += 2;
            return CellColor::indexed(uint8_t(values[i]));
        }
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
        case 0:
            changeFlags(change, 0, 0xffff);
            setForeground(change, CellColor::Default);
            setBackground(change, CellColor::Default);
            break;
        case 1: changeFlags(change, CellFlag::Bold, 0); break;
        case 3: changeFlags(change, CellFlag::Italic, 0); break;
        case 4: changeFlags(change, CellFlag::Underline, CellFlag::DoubleUnderline); break;
        case 5: changeFlags(change, CellFlag::Blink, 0); break;
        case 7: changeFlags(change, CellFlag::Reverse, 0); break;
        case 9: changeFlags(change, CellFlag::Strike, 0); break;
        case 21: changeFlags(change, CellFlag::DoubleUnderline, CellFlag::Underline); break;
        case 22: changeFlags(change, 0, CellFlag::Bold); break;
        case 23: changeFlags(change, 0, CellFlag::Italic); break;
        case 24: changeFlags(change, 0, CellFlag::Underline | CellFlag::DoubleUnderline); break;
        case 25: changeFlags(change, 0, CellFlag::Blink); break;
        case 27: changeFlags(change, 0, CellFlag::Reverse); break;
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

}  // namespace tavix::terminal
