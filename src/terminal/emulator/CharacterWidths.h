#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

struct VTerm;
struct VTermState;

namespace tavix::terminal {

// How many columns libvterm gives a code point: 1, 2, or 0 for marks that join the character before
// them. Text written into cells without libvterm must take exactly the room libvterm would give it,
// and libvterm does not publish its width table, so each code point is measured once on a small
// private terminal of its own and remembered.
class CharacterWidths {
public:
    CharacterWidths();
    ~CharacterWidths();
    CharacterWidths(const CharacterWidths&) = delete;
    CharacterWidths& operator=(const CharacterWidths&) = delete;

    int width(char32_t codePoint);

private:
    static constexpr uint8_t Unknown = 0xff;
    static constexpr size_t MaxRememberedAstral = 4096;
    int measure(char32_t codePoint);

    VTerm* m_vterm = nullptr;
    VTermState* m_state = nullptr;
    std::vector<uint8_t> m_basicPlane;   // filled on first use
    std::unordered_map<char32_t, uint8_t> m_astral;
};

}  // namespace tavix::terminal
