#pragma once

#include "terminal/emulator/PenChange.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tavix::terminal {

// Looks at the output bytes before libvterm does. It reassembles OSC, DCS, APC, PM and SOS strings
// that arrive split across reads (bounded in size) and hands out the few control sequences that
// the terminal handles itself; every other byte passes through in order and in large runs.
class EscapePreScanner {
public:
    static constexpr size_t MaxStringBytes = 1024 * 1024;
    static constexpr size_t MaxControlSequenceBytes = 256;
    // libvterm keeps this many parameters of a control sequence and writes any further ones past
    // its array. Longer sequences are dropped here, except those handed to the handler.
    static constexpr int MaxParameters = 16;

    class Handler {
    public:
        virtual ~Handler() = default;
        virtual void passThrough(const char* data, size_t size) = 0;
        // A complete string: `introducer` is ']' (OSC), 'P' (DCS), '_', '^' or 'X'; `body` is what
        // stood between the introducer and the terminator. Strings beyond the bound are dropped.
        // `bellEnded` tells whether BEL ended it rather than ST, so that a reply can end the same way.
        virtual void stringSequence(char introducer, const std::string& body, bool bellEnded) = 0;
        // A complete CSI whose final byte is one of "mhlJpsubIZn"; `sequence` is all of its bytes and
        // `parameters` the bytes between "[" and the final byte. Nothing is passed for it: the
        // handler passes it on when libvterm should see it, and only with at most MaxParameters.
        virtual void controlSequence(std::string_view sequence, std::string_view parameters, char finalByte) = 0;
        // A colour and attribute change (CSI <digits and ';'> m) read whole from one read, in place
        // of the controlSequence() call that would hand its bytes over.
        virtual void penChanged(const PenChange& change) = 0;
        // A run of printable ASCII in the ground state while the modes allow writing it straight
        // into cells: ASCII character set, no insert mode, no origin mode.
        virtual void printableText(const char* data, size_t size) = 0;
        // A run of complete UTF-8 characters, none of them ASCII, under the same conditions.
        // `closed` tells that ASCII follows it in this read, so no mark can still join its last
        // character.
        virtual void unicodeText(const char* data, size_t size, bool closed) = 0;
        // ESC 7 (false) or ESC 8 (true), after it has been passed on.
        virtual void cursorSaved(bool restored) = 0;
    };

    // The character sets designated to G0 to G3 (by their final bytes, "B" for ASCII, "0" for line
    // drawing) and which of them is shifted into use. Saved and restored with the cursor.
    struct CharacterSets {
        char designations[4] = {'B', 'B', 'B', 'B'};
        uint8_t inUse = 0;
        bool operator==(const CharacterSets&) const = default;
    };

    void feed(const char* data, size_t size, Handler& handler);
    const CharacterSets& characterSets() const { return m_charsets; }
    void setCharacterSets(const CharacterSets& sets) { m_charsets = sets; }
    // Whether the set in use is line drawing. Every change of the sets ends the run of bytes being
    // passed on, so this holds for all the text of a run while it is handed over.
    bool lineDrawingInUse() const { return m_charsets.designations[m_charsets.inUse & 3] == '0'; }
    bool originMode() const { return m_originMode; }
    void setOriginMode(bool on) { m_originMode = on; }
    // Whether left and right margins are in force (DEC mode 69), as libvterm has it.
    bool leftRightMarginMode() const { return m_leftRightMarginMode; }
    // Whether a line feed is sure to act on the whole screen as on a plain one: no scrolling region
    // may have been set, no line has been made double width or height, no left and right margins.
    bool lineFeedIsPlain() const { return !m_scrollingRegionMaySet && !m_lineAttributesUsed && !m_leftRightMarginMode; }
    // Whether printable text may currently be written straight into cells.
    bool textIsPlain() const
    {
        return m_charsets.inUse == 0 && m_charsets.designations[0] == 'B' && !m_insertMode && !m_originMode && !m_singleShift;
    }

private:
    enum class State { Ground, Escape, ControlSequence, String, StringEscape };
    // Where a control sequence is in its grammar: leader, parameters, intermediates, final byte.
    enum class SequencePart { Leader, Parameters, Intermediates };

    void finishString(Handler& handler, bool bellEnded);
    void noteModes(std::string_view parameters, char finalByte);
    bool takeColourChange(const char* data, size_t from, size_t size, size_t& segmentStart, size_t sequenceStart,
                          Handler& handler);
    const PenChange* rememberedColourChange(const char* data, size_t& length);

    // The changes of short parameter lists seen lately, by their bytes: a program uses the same
    // colours over and over, and a list found here is not read again. The table starts small and
    // grows while lists keep missing it, up to a size that holds a rich theme's colours.
    struct RememberedColour {
        // The list, zero after its end (a list holds no zero byte); all ones when nothing is here.
        uint64_t bytes[2] = {~uint64_t(0), ~uint64_t(0)};
        PenChange change;
    };
    static constexpr int FirstColourTableBits = 8;
    static constexpr int LastColourTableBits = 12;
    std::vector<RememberedColour> m_colours;
    int m_colourTableBits = 0;
    size_t m_colourMisses = 0;   // since the table last grew

    State m_state = State::Ground;
    std::string m_held;          // bytes of a sequence that began in an earlier read
    std::string m_parameters;
    long long m_separators = 0;          // of the control sequence being read
    SequencePart m_sequencePart = SequencePart::Leader;
    bool m_droppingSequence = false;     // the rest of it is thrown away
    std::string m_string;
    bool m_stringTooLong = false;
    char m_stringIntroducer = 0;
    char m_escapeIntermediate = 0;       // the first intermediate byte of the escape being read
    // A UTF-8 character in progress. libvterm's decoder overruns its buffer when one is cut short by
    // another byte, so its bytes are passed on only once it is complete; a character cut short
    // becomes U+FFFD. C1 controls written as characters (U+0080 to U+009F) are dropped: libvterm
    // gives them a width of -1 and moves the cursor off the screen.
    int m_utf8Remaining = 0;
    uint8_t m_utf8Lead = 0;
    std::string m_utf8Pending;           // its bytes from earlier reads
    // The modes that decide whether printable text may bypass libvterm (which tracks them too).
    CharacterSets m_charsets;
    bool m_insertMode = false;
    bool m_originMode = false;
    bool m_singleShift = false;
    bool m_leftRightMarginMode = false;
    // Set by any "CSI <parameters> r" and cleared only by the resets known to clear the region.
    bool m_scrollingRegionMaySet = false;
    bool m_lineAttributesUsed = false;   // ESC # seen since the last full reset
};

}  // namespace tavix::terminal
