#include "terminal/emulator/CharacterWidths.h"

#include "terminal/emulator/Utf8.h"

#include <vterm.h>

#include <string>

namespace tavix::terminal {

CharacterWidths::CharacterWidths()
{
    m_vterm = vterm_new(1, 8);
    vterm_set_utf8(m_vterm, 1);
    m_state = vterm_obtain_state(m_vterm);
    vterm_state_reset(m_state, 1);
}

CharacterWidths::~CharacterWidths()
{
    vterm_free(m_vterm);
}

int CharacterWidths::width(char32_t codePoint)
{
    if (codePoint < 0x10000) {
        if (m_basicPlane.empty())
            m_basicPlane.assign(0x10000, Unknown);
        uint8_t& known = m_basicPlane[codePoint];
        if (known == Unknown)
            known = uint8_t(measure(codePoint));
        return known;
    }
    if (auto it = m_astral.find(codePoint); it != m_astral.end())
        return it->second;
    const int measured = measure(codePoint);
    if (m_astral.size() < MaxRememberedAstral)
        m_astral.emplace(codePoint, uint8_t(measured));
    return measured;
}

// Writes the character at the start of the line and sees where the cursor went. The carriage
// return first, and a line wider than any character, keep each measurement apart from the last.
int CharacterWidths::measure(char32_t codePoint)
{
    if (codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff) || codePoint < 0xa0)
        return 0;
    std::string bytes = "\r";
    appendUtf8(bytes, codePoint);
    vterm_input_write(m_vterm, bytes.data(), bytes.size());
    VTermPos position;
    vterm_state_get_cursorpos(m_state, &position);
    return position.col == 1 || position.col == 2 ? position.col : 0;
}

}  // namespace tavix::terminal
