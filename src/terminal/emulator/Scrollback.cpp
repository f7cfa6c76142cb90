#include "terminal/emulator/Scrollback.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace tavix::terminal {

namespace {
using HistoryText::WideTailByte;
using HistoryText::appendCell;
constexpr uint8_t WideCharByte = HistoryText::CharacterByte;
constexpr size_t InitialSlots = 1024;
constexpr size_t MaxSlots = 131072;   // twice the capacity
static_assert(MaxSlots >= 2 * StyleTable::Capacity);

// Trailing blanks carry nothing worth keeping, unless they show a background.
bool blankShows(const CellStyle& style)
{
    return !CellColor::isDefault(style.background) || (style.flags & CellFlag::Reverse);
}

// The right half of a wide character is no blank: without it the character would come back one
// cell wide.
bool isTrailingBlank(const Cell& cell)
{
    return (cell.ch == 0 || cell.ch == U' ') && cell.width != 0 && !blankShows(cell.style);
}

#if defined(__SSE2__)
// Whether two cells differ in style (bytes 4 to 13), as 1 or 0, without a branch.
inline unsigned stylesDiffer(__m128i a, __m128i b)
{
    constexpr int StyleBytes = 0x3ff0;
    return unsigned((_mm_movemask_epi8(_mm_cmpeq_epi8(a, b)) & StyleBytes) != StyleBytes);
}

// Whether a cell is other than one cell wide with a character below 256 (bytes 1 to 3 and 14
// compared with `plain`), as 1 or 0.
inline unsigned notPlain(__m128i cell, __m128i plain)
{
    constexpr int CheckedBytes = 0x400e;
    return unsigned((_mm_movemask_epi8(_mm_cmpeq_epi8(cell, plain)) & CheckedBytes) != CheckedBytes);
}
#endif
}

StyleTable::StyleTable() : m_slots(InitialSlots)
{
    intern(CellStyle{});
}

std::optional<uint16_t> StyleTable::intern(const CellStyle& style, size_t hash)
{
    const size_t mask = m_slots.size() - 1;
    size_t slot = hash & mask;
    for (;;) {
        const Slot& entry = m_slots[slot];
        if (entry.index == 0)
            break;
        if (entry.style == style)
            return uint16_t(entry.index - 1u);
        slot = (slot + 1) & mask;
    }
    if (m_styles.size() >= Capacity)
        return std::nullopt;
    const auto index = uint16_t(m_styles.size());
    m_styles.push_back(style);
    m_slots[slot] = {style, uint16_t(index + 1u)};
    if (m_styles.size() * 2 > m_slots.size() && m_slots.size() < MaxSlots)
        grow();
    return index;
}

void StyleTable::grow()
{
    m_slots.assign(m_slots.size() * 2, Slot{});
    const size_t mask = m_slots.size() - 1;
    for (size_t index = 0; index < m_styles.size(); ++index) {
        size_t slot = CellStyleHash()(m_styles[index]) & mask;
        while (m_slots[slot].index != 0)
            slot = (slot + 1) & mask;
        m_slots[slot] = {m_styles[index], uint16_t(index + 1u)};
    }
}

uint16_t Scrollback::styleIndex(const CellStyle& style, size_t hash)
{
    if (auto index = m_styles.intern(style, hash))
        return *index;
    // Full: keep only the styles that lines still use, then try again. When the history itself
    // holds that many styles, wait until enough of it has scrolled away before trying once more.
    if (m_pushedSinceCompaction < m_capacity / 4)
        return 0;
    compactStyles();
    m_pushedSinceCompaction = 0;
    return m_styles.intern(style).value_or(0);
}

void Scrollback::compactStyles()
{
    StyleTable fresh;
    for (int index = 0; index < m_lineCount; ++index) {
        const Line& kept = line(index);
        StyleRun* keptRuns = runs(kept);
        for (uint16_t i = 0; i < kept.runCount; ++i)
            keptRuns[i].style = fresh.intern(m_styles.style(keptRuns[i].style)).value_or(0);
    }
    m_styles = std::move(fresh);
}

Scrollback::Scrollback(int capacity) : m_capacity(capacity > 0 ? capacity : 1) {}

void CompactRow::changedFrom(int column)
{
    m_blankAfter = false;
    if (column >= m_columns)
        return;
    column = std::max(column, 0);
    // Where the cell at `column` starts: each cell takes one byte, or five for a character beyond
    // ASCII, and only those can be wide. The half of a wide character that is kept changed too.
    size_t at = size_t(column);
    if (m_textBytes != uint32_t(m_columns)) {
        at = 0;
        for (int c = 0; c < column; ++c)
            at += m_text[at] == WideCharByte ? HistoryText::MaxCellBytes : 1;
        if (m_text[at] == WideTailByte) {
            --column;
            at -= HistoryText::MaxCellBytes;
        }
    }
    while (m_runCount > 0 && m_runs[m_runCount - 1].column >= column)
        --m_runCount;
    m_columns = column;
    m_textBytes = uint32_t(at);
}

bool CompactRow::prepareAppend(int column, int cells)
{
    if (column < m_columns)
        changedFrom(column);
    const int gap = column - m_columns;
    if (gap < 0 || (gap > 0 && !m_blankAfter))
        return false;
    const size_t bytes = m_textBytes + size_t(gap) + size_t(cells) * HistoryText::MaxCellBytes;
    if (bytes > m_text.size())
        m_text.resize(std::max(bytes, m_text.size() * 2));
    if (m_runCount + 2 > m_runs.size())
        m_runs.resize(std::max<size_t>(m_runCount + 2, m_runs.size() * 2));
    if (gap > 0) {
        noteStyle(CellStyle{});
        std::memset(m_text.data() + m_textBytes, ' ', size_t(gap));
        m_textBytes += uint32_t(gap);
        m_columns = column;
    }
    return true;
}

uint8_t* CompactRow::asciiTextSlowly(int column, int count, const CellStyle& style)
{
    if (count <= 0 || !prepareAppend(column, count))
        return nullptr;
    return asciiText(column, count, style);
}

void CompactRow::glyph(int column, const Cell& cell)
{
    const int width = cell.width == 2 ? 2 : 1;
    // A wide cell is kept only as a character of five bytes, so that its right half always
    // follows five bytes after the left.
    if (width == 2 && (cell.ch - 0x20u < 0x60u || cell.ch == 0)) {
        changedFrom(column);
        return;
    }
    if (!prepareAppend(column, width))
        return;
    noteStyle(cell.style);
    uint8_t* out = appendCell(cell, m_text.data() + m_textBytes);
    if (width == 2)
        *out++ = WideTailByte;
    m_textBytes = uint32_t(out - m_text.data());
    m_columns += width;
}

void CompactRow::erased(int from, int to, int rowColumns, const CellStyle& pen)
{
    if (from <= 0 && to >= rowColumns) {
        blanked(pen);
        return;
    }
    if (from < m_columns)
        changedFrom(from);
    if (!CellColor::isDefault(pen.background))
        m_blankAfter = false;
    else if (from == m_columns && to >= rowColumns)
        m_blankAfter = true;
}

bool CompactRow::describes(const Cell* cells, int count) const
{
    if (m_columns > count)
        return false;
    uint8_t encoded[HistoryText::MaxCellBytes];
    size_t at = 0, run = 0;
    for (int col = 0; col < m_columns; ++col) {
        while (run + 1 < m_runCount && m_runs[run + 1].column <= col)
            ++run;
        const size_t length = size_t(appendCell(cells[col], encoded) - encoded);
        if (run >= m_runCount || m_runs[run].column > col || !(m_runs[run].style == cells[col].style)
            || at + length > m_textBytes || std::memcmp(encoded, m_text.data() + at, length) != 0)
            return false;
        at += length;
    }
    return at == m_textBytes && (!m_blankAfter || std::all_of(cells + m_columns, cells + count, [](const Cell& c) { return c == Cell{}; }));
}

void Scrollback::push(const Cell* cells, int count, bool wrapped)
{
    while (count > 0 && isTrailingBlank(cells[count - 1]))
        --count;
    m_scratchRunStarts.clear();
    const size_t bytes = encodeCells(cells, 0, count);
    store(nullptr, 0, m_scratchText.data(), bytes, wrapped);
}

void Scrollback::push(const CompactRow& row, const Cell* cells, int count, bool wrapped)
{
    const int prefix = row.m_columns;
    if (row.m_blankAfter)
        count = prefix;
    while (count > prefix && isTrailingBlank(cells[count - 1]))
        --count;
    // Trailing blanks inside the prefix: a space in its text is one cell, and no other cell's
    // bytes end in one (a character's last byte is 0x00 or 0x80).
    size_t bytes = row.m_textBytes;
    size_t runs = row.m_runCount;
    for (int columns = prefix; count <= prefix && columns > 0 && row.m_text[bytes - 1] == ' '
                               && !blankShows(row.m_runs[runs - 1].style);) {
        --columns;
        --bytes;
        if (row.m_runs[runs - 1].column == columns)
            --runs;
    }
    m_scratchRunStarts.clear();
    for (size_t run = 0; run < runs; ++run)
        noteRunStart(row.m_runs[run].column, row.m_runs[run].style);
    const size_t restBytes = count > prefix ? encodeCells(cells, prefix, count) : 0;
    store(row.m_text.data(), bytes, m_scratchText.data(), restBytes, wrapped);
}

size_t Scrollback::encodeCells(const Cell* cells, int from, int count)
{
    const int length = count - from;
    cells += from;
    const bool unusual = readCells(cells, length);
    // The text: the bytes read, with the cells that take other bytes (or five) written in between.
    if (m_scratchText.size() < size_t(length) * HistoryText::MaxCellBytes)
        m_scratchText.resize(size_t(length) * HistoryText::MaxCellBytes);   // grown only: growing again would clear it
    uint8_t* out = m_scratchText.data();
    if (!unusual) {
        if (length > 0)   // an empty line has no bytes to copy, nor perhaps a place for them
            std::memcpy(out, m_cellBytes.data(), size_t(length));
        out += length;
    } else {
        int done = 0;
        for (size_t word = 0; word < m_unusualCells.size(); ++word) {
            for (uint64_t bits = m_unusualCells[word]; bits != 0; bits &= bits - 1) {
                const int col = int(word * 64) + __builtin_ctzll(bits);
                std::memcpy(out, m_cellBytes.data() + done, size_t(col - done));
                out = appendCell(cells[col], out + (col - done));
                done = col + 1;
            }
        }
        std::memcpy(out, m_cellBytes.data() + done, size_t(length - done));
        out += length - done;
    }
    // The runs, starting to read where each style is looked up.
    for (size_t word = 0; word < m_runStarts.size(); ++word) {
        for (uint64_t bits = m_runStarts[word]; bits != 0; bits &= bits - 1) {
            const int col = int(word * 64) + __builtin_ctzll(bits);
            noteRunStart(from + col, cells[col].style);
        }
    }
    return size_t(out - m_scratchText.data());
}

// Stores a line of text in two pieces (either may be empty), with the runs noted since the last
// line.
void Scrollback::store(const uint8_t* prefix, size_t prefixBytes, const uint8_t* rest, size_t restBytes, bool wrapped)
{
    // The look-ups, by when what they read has come in.
    m_scratchRuns.clear();
    for (const RunStart& start : m_scratchRunStarts) {
        const uint16_t index = styleIndex(*start.style, start.hash);
        if (m_scratchRuns.empty() || index != m_scratchRuns.back().style)
            m_scratchRuns.push_back({uint16_t(start.column), index});
    }
    if (m_scratchRuns.size() == 1 && m_scratchRuns[0].style == 0)
        m_scratchRuns.clear();

    Line added;
    added.wrapped = wrapped;
    added.textBytes = uint16_t(prefixBytes + restBytes);
    added.runCount = uint16_t(m_scratchRuns.size());
    if (m_lineCount >= m_capacity) {
        m_firstLine = ringIndex(1);
        --m_lineCount;
        ++m_dropped;
    }
    added.offset = uint32_t(place(added.bytes()));
    uint8_t* out = m_bytes.get() + added.offset;
    const size_t runBytes = m_scratchRuns.size() * sizeof(StyleRun);
    if (runBytes)
        std::memcpy(out, m_scratchRuns.data(), runBytes);
    if (prefixBytes)
        std::memcpy(out + runBytes, prefix, prefixBytes);
    if (restBytes)
        std::memcpy(out + runBytes + prefixBytes, rest, restBytes);
    m_end = added.offset + added.bytes();
    if (size_t(m_lineCount) == m_lines.size())
        growLines();
    ++m_lineCount;
    line(m_lineCount - 1) = added;
    ++m_pushedSinceCompaction;
}

size_t Scrollback::place(size_t bytes)
{
    if (m_lineCount == 0)
        m_end = 0;
    const size_t head = m_lineCount > 0 ? line(0).offset : 0;
    if (m_lineCount == 0 || m_end > head) {
        // The lines lie in [head, m_end): room after them, or else before them. A line put at the
        // front must leave a gap before the oldest, or a full ring would look empty.
        if (m_end + bytes <= m_byteCapacity)
            return m_end;
        if (bytes < head)
            return 0;
    } else if (m_end + bytes < head) {
        // The lines lie in [head, end of the ring) and [0, m_end): room between.
        return m_end;
    }
    growBytes(bytes);
    return m_end;
}

// A larger ring. The bytes stay where they are; when the lines wrap around the end, those at the
// front move to just after the old end, so that the lines lie in order again.
void Scrollback::growBytes(size_t bytes)
{
    size_t kept = 0;
    for (int index = 0; index < m_lineCount; ++index)
        kept += line(index).bytes();
    const size_t oldCapacity = m_byteCapacity;
    const bool wrapped = m_lineCount > 0 && m_end <= line(0).offset;
    const size_t front = wrapped ? m_end : 0;
    const size_t capacity = std::max({oldCapacity * 3 / 2, (kept + bytes) * 3 / 2, oldCapacity + front + bytes, size_t(4096)});
    // Large blocks grow by remapping their pages, without a copy or touching them again.
    void* grown = std::realloc(m_bytes.get(), capacity);
    if (!grown)
        throw std::bad_alloc();
    (void)m_bytes.release();
    m_bytes.reset(static_cast<uint8_t*>(grown));
    m_byteCapacity = capacity;
    if (m_lineCount == 0) {
        m_end = 0;
    } else if (wrapped) {
        std::memcpy(m_bytes.get() + oldCapacity, m_bytes.get(), front);
        for (int index = 0; index < m_lineCount; ++index) {
            Line& moved = line(index);
            if (moved.offset < front)
                moved.offset += uint32_t(oldCapacity);
        }
        m_end = oldCapacity + front;
    }
}

void Scrollback::growLines()
{
    std::vector<Line> grown(std::min(std::max<size_t>(m_lines.size() * 2, 64), size_t(m_capacity)));
    for (int index = 0; index < m_lineCount; ++index)
        grown[size_t(index)] = line(index);
    m_lines = std::move(grown);
    m_firstLine = 0;
}

// One pass over a line's cells with as few branches as the cells allow, since what they hold
// follows no pattern a predictor could learn: the byte of each cell that is ASCII or blank (a
// space), which cells are not (m_unusualCells) and where the style changes (m_runStarts). Returns
// whether any cell is unusual.
bool Scrollback::readCells(const Cell* cells, int count)
{
    const size_t words = (size_t(count) + 63) / 64;
    m_runStarts.assign(words, 0);
    m_unusualCells.assign(words, 0);
    if (m_cellBytes.size() < size_t(count))
        m_cellBytes.resize(size_t(count));
    if (count == 0)
        return false;
    // Kept in locals: the bytes written could alias the vectors' insides as far as the compiler
    // knows. The bits of 64 cells are gathered in registers before they are stored.
    uint8_t* bytes = m_cellBytes.data();
    uint64_t* runStarts = m_runStarts.data();
    uint64_t* unusualCells = m_unusualCells.data();
    uint64_t unusual = 0;
    int col = 0;
#if defined(__SSE2__)
    const auto* in = reinterpret_cast<const __m128i*>(cells);
    const __m128i plain = _mm_set_epi32(1 << 16, 0, 0, 0);   // width 1 (byte 14), a character below 256
    __m128i previous = _mm_loadu_si128(in);
    uint64_t startBits = 0, unusualBits = 0;
    for (; col + 4 <= count; col += 4) {
        const __m128i c0 = _mm_loadu_si128(in + col), c1 = _mm_loadu_si128(in + col + 1);
        const __m128i c2 = _mm_loadu_si128(in + col + 2), c3 = _mm_loadu_si128(in + col + 3);
        const unsigned starts = stylesDiffer(c0, previous) | stylesDiffer(c1, c0) << 1 | stylesDiffer(c2, c1) << 2
                                | stylesDiffer(c3, c2) << 3;
        previous = c3;
        // The four low bytes of the characters side by side; below a space (signed: from 0x80
        // up as well) they need more than one byte, except a blank, which becomes a space.
        const __m128i low = _mm_unpacklo_epi16(_mm_unpacklo_epi8(c0, c1), _mm_unpacklo_epi8(c2, c3));
        const __m128i blank = _mm_cmpeq_epi8(low, _mm_setzero_si128());
        const __m128i control = _mm_andnot_si128(blank, _mm_cmplt_epi8(low, _mm_set1_epi8(' ')));
        const unsigned odd = (unsigned(_mm_movemask_epi8(control)) & 0xf) | notPlain(c0, plain)
                             | notPlain(c1, plain) << 1 | notPlain(c2, plain) << 2 | notPlain(c3, plain) << 3;
        const auto text = uint32_t(_mm_cvtsi128_si32(_mm_or_si128(low, _mm_and_si128(blank, _mm_set1_epi8(' ')))));
        std::memcpy(bytes + col, &text, sizeof text);
        startBits |= uint64_t(starts) << (col % 64);
        unusualBits |= uint64_t(odd) << (col % 64);
        if (col % 64 == 60) {
            runStarts[col / 64] = startBits;
            unusualCells[col / 64] = unusualBits;
            unusual |= unusualBits;
            startBits = unusualBits = 0;
        }
    }
    if (col % 64 != 0) {
        runStarts[col / 64] = startBits;
        unusualCells[col / 64] = unusualBits;
        unusual |= unusualBits;
    }
#endif
    // The rest one at a time, each taken as unusual so that it is written the general way.
    for (; col < count; ++col) {
        if (col > 0 && !(cells[col].style == cells[col - 1].style))
            runStarts[col / 64] |= uint64_t(1) << (col % 64);
        unusualCells[col / 64] |= uint64_t(1) << (col % 64);
        unusual = 1;
    }
    runStarts[0] |= 1;
    return unusual != 0;
}

void Scrollback::cells(int index, int columns, std::vector<Cell>& out) const
{
    out.assign(size_t(columns > 0 ? columns : 0), Cell{});
    if (index < 0 || index >= size())
        return;
    const Line& line = this->line(index);
    const StyleRun* runs = this->runs(line);
    const uint8_t* text = reinterpret_cast<const uint8_t*>(runs + line.runCount);
    size_t run = 0;
    CellStyle style;
    int col = 0;
    for (size_t i = 0; i < line.textBytes && col < columns; ++col) {
        while (run < line.runCount && runs[run].column <= col) {
            style = m_styles.style(runs[run].style);
            ++run;
        }
        Cell& cell = out[size_t(col)];
        cell.style = style;
        const uint8_t byte = text[i];
        if (byte == WideTailByte) {
            cell.width = 0;
            ++i;
        } else if (byte == WideCharByte && i + 5 <= line.textBytes) {
            std::memcpy(&cell.ch, text + i + 1, 4);
            // The tail byte that follows marks the width.
            if (col + 1 < columns && i + 5 < line.textBytes && text[i + 5] == WideTailByte)
                cell.width = 2;
            i += 5;
        } else {
            cell.ch = byte == ' ' ? 0 : char32_t(byte);
            ++i;
        }
    }
}

std::vector<Cell> Scrollback::popNewest(int columns, bool* wrapped)
{
    std::vector<Cell> result;
    if (m_lineCount == 0)
        return result;
    cells(size() - 1, columns, result);
    const Line& newest = line(m_lineCount - 1);
    if (wrapped)
        *wrapped = newest.wrapped;
    m_end = newest.offset;
    --m_lineCount;
    return result;
}

void Scrollback::setNewestWrapped(bool wrapped)
{
    if (m_lineCount > 0)
        line(m_lineCount - 1).wrapped = wrapped;
}

void Scrollback::clear()
{
    m_dropped += m_lineCount;
    m_lines = {};
    m_firstLine = 0;
    m_lineCount = 0;
    m_bytes.reset();
    m_byteCapacity = 0;
    m_end = 0;
}

}  // namespace tavix::terminal
