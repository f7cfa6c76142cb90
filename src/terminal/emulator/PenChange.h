#pragma once

#include "terminal/emulator/TerminalCell.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace tavix::terminal {

// What a colour and attribute change (SGR) does to the pen, whatever the pen was: every SGR
// parameter either sets or clears attributes or replaces a colour, so a whole sequence comes down
// to masks and colours.
struct PenChange {
    uint16_t keptFlags = 0xffff;
    uint16_t setFlags = 0;
    bool setsForeground = false;
    bool setsBackground = false;
    uint32_t foreground = CellColor::Default;
    uint32_t background = CellColor::Default;

    void applyTo(CellStyle& pen) const
    {
        pen.flags = uint16_t((pen.flags & keptFlags) | setFlags);
        if (setsForeground)
            pen.foreground = foreground;
        if (setsBackground)
            pen.background = background;
    }
    // The numbers of a parameter list of digits and ';' (an empty one counts as 0).
    struct Values {
        static constexpr int Capacity = 32;
        int numbers[Capacity];
        int count = 0;
    };
    // Reads the numbers from `data` up to the first byte that is neither a digit nor ';' and returns
    // where that byte is (`end` when there is none). Null when the list has more numbers than a
    // change handled here has, or a number is out of all proportion.
    static const char* readValues(const char* data, const char* end, Values& values);

    // The change for the parameters between "CSI" and "m"; none for forms left to libvterm
    // (sub-parameters, rare attributes, malformed colours).
    static std::optional<PenChange> parse(std::string_view parameters);
    static std::optional<PenChange> fromValues(const Values& values);
    // After libvterm has read such a form into `pen`: what its reading leaves out, dim and conceal
    // (which it does not know) and whether a colour below 8 came in the 256-colour form.
    static void completeLibvtermReading(std::string_view parameters, CellStyle& pen);
};

}  // namespace tavix::terminal
