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
    // The change for the parameters between "CSI" and "m"; none for forms left to libvterm
    // (sub-parameters, rare attributes, malformed colours).
    static std::optional<PenChange> parse(std::string_view parameters);
    // After libvterm has read such a form into `pen`: what its reading leaves out, dim and conceal
    // (which it does not know) and whether a colour below 8 came in the 256-colour form.
    static void completeLibvtermReading(std::string_view parameters, CellStyle& pen);
};

}  // namespace tavix::terminal
