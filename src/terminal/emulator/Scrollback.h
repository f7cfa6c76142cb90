#pragma once

#include "terminal/emulator/TerminalCell.h"

#include <deque>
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

// Lines that scrolled off the top, stored compactly: trailing blanks trimmed, each cell one byte
// when ASCII, styles as runs of shared indices. Oldest lines are dropped beyond the capacity.
class Scrollback {
public:
    explicit Scrollback(int capacity = 10000);

    void push(const Cell* cells, int count, bool wrapped);
    // Removes and returns the newest line (used when the screen grows taller).
    std::vector<Cell> popNewest(int columns, bool* wrapped);
    void clear();

    int size() const { return int(m_lines.size()); }
    int capacity() const { return m_capacity; }
    // Cells of line `index` (0 = oldest), padded with blanks to `columns`.
    void cells(int index, int columns, std::vector<Cell>& out) const;
    bool isWrapped(int index) const { return m_lines[size_t(index)].wrapped; }
    void setNewestWrapped(bool wrapped);
    // Lines dropped from the front since creation: keeps absolute line numbers stable.
    long long droppedCount() const { return m_dropped; }
    size_t styleCount() const { return m_styles.size(); }

private:
    struct StyleRun {
        uint16_t column;
        uint16_t style;
    };
    // One allocation per line: the style runs, then the text (one byte per ASCII cell; 0x00 for
    // the right half of a wide cell; 0x01 and four bytes for any other character).
    struct Line {
        std::unique_ptr<uint8_t[]> data;
        uint16_t textBytes = 0;
        uint16_t runCount = 0;
        uint16_t allocatedBytes = 0;
        bool wrapped = false;
        const StyleRun* runs() const { return reinterpret_cast<const StyleRun*>(data.get()); }
        StyleRun* runs() { return reinterpret_cast<StyleRun*>(data.get()); }
        const uint8_t* text() const { return data.get() + runCount * sizeof(StyleRun); }
    };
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
    uint16_t styleIndex(const CellStyle& style, size_t hash);
    // Line buffers come in sizes rounded up to a granule. A full history drops a line for every
    // line it takes: the buffer of the dropped line is kept for a later line of its size, which
    // spares an allocation and a free per line of output.
    static constexpr size_t BufferGranule = 32;
    static constexpr size_t MaxSpareBuffers = 256;
    std::unique_ptr<uint8_t[]> takeBuffer(size_t granules);
    void keepBuffer(Line& line);
    std::vector<std::vector<std::unique_ptr<uint8_t[]>>> m_spareBuffers;   // by size in granules
    size_t m_spareBufferCount = 0;
    void compactStyles();

    int m_capacity;
    long long m_dropped = 0;
    long long m_pushedSinceCompaction = 0;
    std::deque<Line> m_lines;
    StyleTable m_styles;
};

}  // namespace tavix::terminal
