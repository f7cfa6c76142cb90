#pragma once

#include "terminal/emulator/TerminalCell.h"

#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavix::terminal {

// Styles shared by every stored line: a line keeps 16-bit indices, not whole styles. The table is
// bounded; once full, further new styles are stored as the default style.
class StyleTable {
public:
    static constexpr size_t Capacity = 65535;

    StyleTable();
    // The style's index, or none when the table is full.
    std::optional<uint16_t> intern(const CellStyle& style) { return intern(style, CellStyleHash()(style)); }
    std::optional<uint16_t> intern(const CellStyle& style, size_t hash);
    // Starts reading the place where a style of this hash is looked for, ahead of the look-up.
    void prefetch(size_t hash) const { __builtin_prefetch(&m_slots[hash & (m_slots.size() - 1)]); }
    const CellStyle& style(uint16_t index) const { return m_styles[index]; }
    size_t size() const { return m_styles.size(); }

private:
    void grow();

    std::vector<CellStyle> m_styles;
    // Open addressing over slots that hold the style beside its index + 1 (0: free), so that a
    // look-up reads one place in memory. The table grows with the styles (kept at most half full):
    // the few hundred styles of a coloured program take a few kilobytes.
    struct Slot {
        CellStyle style;
        uint16_t index = 0;
    };
    std::vector<Slot> m_slots;
};

// How history text holds a cell: one byte for ASCII and blanks (a space), 0x00 for the right half of
// a wide character, 0x01 and the four bytes of the character for any other.
namespace HistoryText {
constexpr uint8_t WideTailByte = 0x00;
constexpr uint8_t CharacterByte = 0x01;
constexpr size_t MaxCellBytes = 5;
inline uint8_t* appendCell(const Cell& cell, uint8_t* out)
{
    // The right half of a wide character holds no character, so ASCII never is one.
    if (cell.ch - 0x20u < 0x60u) {
        *out++ = uint8_t(cell.ch);
    } else if (cell.width == 0) {
        *out++ = WideTailByte;
    } else if (cell.ch == 0) {
        *out++ = ' ';
    } else {
        *out++ = CharacterByte;
        std::memcpy(out, &cell.ch, 4);
        out += 4;
    }
    return out;
}
}

// A screen row in the history's form, kept up while the row is written from left to right (as
// nearly every line of output is), so that a line leaving the screen is copied into the history
// rather than read back cell by cell. What is kept is a prefix of the row: cells changed in other
// ways (an overwrite further left, an erase inside the prefix, moved cells) cut it short there, and
// the history reads the cells after the prefix from the row itself.
class CompactRow {
public:
    // The row was blanked: default blanks, or blanks in a colour (read from the row).
    void blanked(const CellStyle& pen)
    {
        m_columns = 0;
        m_textBytes = 0;
        m_runCount = 0;
        m_blankAfter = CellColor::isDefault(pen.background);
    }
    // The cells from `column` on changed in a way not followed here.
    void changedFrom(int column);

    // Makes room for `count` ASCII cells written at `column` in `style`, and returns where their
    // bytes go; null when they do not continue the prefix.
    uint8_t* asciiText(int column, int count, const CellStyle& style)
    {
        if (column != m_columns || m_textBytes + size_t(count) > m_text.size() || m_runCount == m_runs.size())
            return asciiTextSlowly(column, count, style);
        noteStyle(style);
        uint8_t* out = m_text.data() + m_textBytes;
        m_textBytes += uint32_t(count);
        m_columns += count;
        return out;
    }
    // A character written at `column` (its cell as written; a wide one has its right half after it).
    void glyph(int column, const Cell& cell);
    // Cells [from, to) blanked in `pen`'s background, of a row `rowColumns` wide.
    void erased(int from, int to, int rowColumns, const CellStyle& pen);
    // The row is now `rowColumns` wide: cells beyond are cut, and a wide character cut in half is
    // narrow.
    void resized(int rowColumns)
    {
        if (m_columns > rowColumns)
            changedFrom(rowColumns);
    }
    // Whether the row's cells are what this says they are (for checks).
    bool describes(const Cell* cells, int count) const;

private:
    friend class Scrollback;
    struct Run {
        int column;
        CellStyle style;
    };
    void noteStyle(const CellStyle& style)
    {
        if (m_runCount > 0 && m_runs[m_runCount - 1].style == style)
            return;
        // Field by field: put together on the stack first, the run would be read back in pieces
        // of other sizes than written, which stalls.
        Run& run = m_runs[m_runCount++];
        run.column = m_columns;
        std::memcpy(&run.style.foreground, &style.foreground, 8);
        run.style.flags = style.flags;
    }
    uint8_t* asciiTextSlowly(int column, int count, const CellStyle& style);
    // Makes room for `cells` more cells, and a gap of blanks up to `column` when the cells after
    // the prefix are blank; returns whether the cells written at `column` continue the prefix.
    bool prepareAppend(int column, int cells);

    std::vector<uint8_t> m_text;   // sized for what may come; m_textBytes of it in use
    std::vector<Run> m_runs;       // the style from each column on, m_runCount of them in use
    uint32_t m_textBytes = 0;
    uint32_t m_runCount = 0;
    int m_columns = 0;          // the cells kept, from the row's start
    bool m_blankAfter = true;   // every cell after them is a default blank (else read from the row)
};

// Lines that scrolled off the top, stored compactly: trailing blanks trimmed, each cell one byte
// when ASCII, styles as runs of shared indices. Oldest lines are dropped beyond the capacity.
class Scrollback {
public:
    explicit Scrollback(int capacity = 10000);

    void push(const Cell* cells, int count, bool wrapped);
    // The same line, as much of it as `row` holds taken from there.
    void push(const CompactRow& row, const Cell* cells, int count, bool wrapped);
    // Removes and returns the newest line (used when the screen grows taller).
    std::vector<Cell> popNewest(int columns, bool* wrapped);
    void clear();

    int size() const { return m_lineCount; }
    int capacity() const { return m_capacity; }
    // Cells of line `index` (0 = oldest), padded with blanks to `columns`.
    void cells(int index, int columns, std::vector<Cell>& out) const;
    bool isWrapped(int index) const { return line(index).wrapped; }
    void setNewestWrapped(bool wrapped);
    // Lines dropped from the front since creation: keeps absolute line numbers stable.
    long long droppedCount() const { return m_dropped; }
    size_t styleCount() const { return m_styles.size(); }

private:
    struct StyleRun {
        uint16_t column;
        uint16_t style;
    };
    // Where a line's bytes lie in the ring: its style runs, then its text (one byte per ASCII
    // cell; 0x00 for the right half of a wide cell; 0x01 and four bytes for any other character).
    struct Line {
        uint32_t offset = 0;
        uint16_t textBytes = 0;
        uint16_t runCount = 0;
        bool wrapped = false;
        // Rounded up to keep runs aligned; never 0, so that lines are told apart by where they lie.
        size_t bytes() const { return std::max<size_t>((runCount * sizeof(StyleRun) + textBytes + 3) & ~size_t(3), 4); }
    };
    const Line& line(int index) const { return m_lines[ringIndex(index)]; }
    Line& line(int index) { return m_lines[ringIndex(index)]; }
    size_t ringIndex(int index) const
    {
        const size_t i = m_firstLine + size_t(index);
        return i < m_lines.size() ? i : i - m_lines.size();
    }
    const StyleRun* runs(const Line& line) const { return reinterpret_cast<const StyleRun*>(m_bytes.get() + line.offset); }
    StyleRun* runs(const Line& line) { return reinterpret_cast<StyleRun*>(m_bytes.get() + line.offset); }
    // Where a line of `bytes` bytes goes, making room when there is none.
    size_t place(size_t bytes);
    void growBytes(size_t bytes);
    void growLines();
    bool readCells(const Cell* cells, int count);
    std::vector<uint8_t> m_cellBytes;
    std::vector<uint64_t> m_runStarts;      // a bit for each cell whose style differs from the one before
    std::vector<uint64_t> m_unusualCells;   // a bit for each cell not written as its byte in m_cellBytes
    std::vector<uint8_t> m_scratchText;
    std::vector<StyleRun> m_scratchRuns;
    struct RunStart {
        int column;
        const CellStyle* style;
        size_t hash;
    };
    std::vector<RunStart> m_scratchRunStarts;
    void noteRunStart(int column, const CellStyle& style)
    {
        const size_t hash = CellStyleHash()(style);
        m_styles.prefetch(hash);
        m_scratchRunStarts.push_back({column, &style, hash});
    }
    // Writes the text of cells [from, count) to m_scratchText and notes where their styles change;
    // returns the bytes written.
    size_t encodeCells(const Cell* cells, int from, int count);
    void store(const uint8_t* prefix, size_t prefixBytes, const uint8_t* rest, size_t restBytes, bool wrapped);
    uint16_t styleIndex(const CellStyle& style, size_t hash);
    void compactStyles();

    int m_capacity;
    long long m_dropped = 0;
    long long m_pushedSinceCompaction = 0;
    // The lines, oldest first, in a ring of line records, and their bytes one after the other in
    // a ring of bytes (a line never wraps around its end): the history takes no allocation per
    // line, and writes its bytes in order.
    std::vector<Line> m_lines;
    size_t m_firstLine = 0;
    int m_lineCount = 0;
    struct FreeBytes {
        void operator()(uint8_t* bytes) const { std::free(bytes); }
    };
    std::unique_ptr<uint8_t, FreeBytes> m_bytes;
    size_t m_byteCapacity = 0;
    size_t m_end = 0;   // where the next line's bytes go
    StyleTable m_styles;
};

}  // namespace tavix::terminal
