/*
 * Keeps the terminal's character grid: a primary and an alternate buffer of rows, each addressed
 * through a ring offset (buffer.top), with calls that write ASCII runs and glyphs, erase and
 * scroll rectangles, resize, and read cells or text back. Every write also updates the row's
 * compact form and marks the row dirty; clearDamage and damageAll reset or set that damage for the
 * painter. Rows leaving the top of the primary screen go into the scrollback together with their
 * compact form. lineCells and friends number lines from firstLine through screenTopLine as history
 * and from screenTopLine to endLine as the current buffer. Multi-character clusters are interned
 * in a table, and a cell stores ClusterBit with the table index.
 */
#include "terminal/emulator/TerminalScreen.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tavix::terminal {

namespace {
// Once the cluster table holds this many entries, internCluster stores nothing new and keeps only
// a cluster's first character.
constexpr size_t MaxClusters = 65536;
constexpr int MaxDimension = 4096;

// For example, 0 becomes 1 and 5000 becomes 4096.
int clampDimension(int value) { return std::clamp(value, 1, MaxDimension); }
}

// Both buffers start at the same clamped size; m_blankRow is the template clearRow copies from,
// and m_discardedText is one row wide so putAscii always has somewhere to write.
TerminalScreen::TerminalScreen(int rows, int columns, int scrollbackLines)
    : m_rows(clampDimension(rows)), m_columns(clampDimension(columns)), m_scrollback(scrollbackLines)
{
    resetBuffer(m_primary, m_rows, m_columns);
    resetBuffer(m_alternateBuffer, m_rows, m_columns);
    m_blankRow.assign(size_t(m_columns), Cell{});
    m_discardedText.resize(size_t(m_columns));
}

void TerminalScreen::resetBuffer(Buffer& buffer, int rows, int columns)
{
    buffer.rows.assign(size_t(rows), Row{});
    for (Row& row : buffer.rows)
        row.cells.assign(size_t(columns), Cell{});
    buffer.top = 0;
}

// The fast path copies blanks over only the used prefix, and only when the pen's background is the
// default and the row still has the screen's width. A coloured background fills the whole row, and
// every column counts as used because those blanks are not default cells.
void TerminalScreen::clearRow(Row& row, const CellStyle& pen)
{
    if (CellColor::isDefault(pen.background) && m_blankRow.size() == row.cells.size()) {
        // Beyond usedColumns the row is blank already.
        const size_t used = size_t(std::clamp(row.usedColumns, 0, int(row.cells.size())));
        std::memcpy(static_cast<void*>(row.cells.data()), m_blankRow.data(), used * sizeof(Cell));
        row.usedColumns = 0;
    } else {
        Cell blank;
        blank.style.background = pen.background;
        std::fill(row.cells.begin(), row.cells.end(), blank);
        row.usedColumns = int(row.cells.size());
    }
    row.compact.blanked(pen);
    row.wrapped = false;
    markDirty(row);
}

void TerminalScreen::pushToHistory(const Row& row)
{
#if defined(TAVIX_CHECK_HISTORY)
    // Only with TAVIX_CHECK_HISTORY defined: stops the program if the compact form no longer
    // matches the cells.
    if (!row.compact.describes(row.cells.data(), int(row.cells.size()))) {
        std::fprintf(stderr, "history: a row's compact form differs from its cells\n");
        std::abort();
    }
#endif
    // Passes the used column count along with the cells, the compact form and the wrap flag.
    m_scrollback.push(row.compact, row.cells.data(), row.usedColumns, row.wrapped);
}

// The same sequence always gets the same code; the first new cluster, for example, becomes
// ClusterBit | 0.
char32_t TerminalScreen::internCluster(const char32_t* chars, int count)
{
    std::u32string key(chars, size_t(count));
    auto it = m_clusterIndex.find(key);
    if (it != m_clusterIndex.end())
        return ClusterBit | it->second;
    // When the table is full, the cell falls back to the cluster's first character and the rest of
    // the cluster is lost.
    if (m_clusters.size() >= MaxClusters)
        return chars[0];
    auto index = uint32_t(m_clusters.size());
    m_clusters.push_back(key);
    m_clusterIndex.emplace(std::move(key), index);
    return ClusterBit | index;
}

// Cells moved sideways can part the halves of a wide character at either edge of where they
// went: the half left alone becomes a blank, as in other terminals.
void TerminalScreen::mendWideCharacterAt(Row& row, int column)
{
    // column names the boundary between cells column-1 and column, so it must lie in 1..m_columns;
    // at m_columns there is no right-hand cell.
    if (column <= 0 || column > m_columns)
        return;
    Cell& left = row.cells[size_t(column - 1)];
    const bool tailFollows = column < m_columns && row.cells[size_t(column)].width == 0;
    // A head whose tail did not follow becomes a narrow blank; a tail with no head to its left
    // becomes a narrow cell.
    if (left.width == 2 && !tailFollows) {
        left.ch = 0;
        left.width = 1;
        row.compact.changedFrom(column - 1);
    } else if (left.width != 2 && tailFollows) {
        row.cells[size_t(column)].width = 1;
        row.compact.changedFrom(column);
    }
}

// Writing over half of a wide character blanks its other half.
inline void TerminalScreen::breakWideCharacters(Row& row, int from, int to)
{
    // [from, to) is the range about to be written: a tail at from loses its head at from-1, and a
    // tail at to, just outside the range, becomes a narrow blank.
    if (from > 0 && row.cells[size_t(from)].width == 0 && row.cells[size_t(from - 1)].width == 2) {
        row.cells[size_t(from - 1)].ch = 0;
        row.cells[size_t(from - 1)].width = 1;
    }
    if (to < m_columns && row.cells[size_t(to)].width == 0) {
        row.cells[size_t(to)].ch = 0;
        row.cells[size_t(to)].width = 1;
    }
}

void TerminalScreen::putAscii(int r, int c, const char* text, int count, const CellStyle& style)
{
    if (r < 0 || r >= m_rows || c < 0 || count <= 0)
        return;
    // Text past the right edge is dropped: with 80 columns, c = 78 and count = 5, two characters
    // are written.
    count = std::min(count, m_columns - c);
    if (count <= 0)
        return;
    Row& row = current().at(r);
    breakWideCharacters(row, c, c + count);
    Cell* cell = row.cells.data() + c;
    // The bytes go into the row's compact form too, or nowhere when it does not follow them.
    uint8_t* kept = row.compact.asciiText(c, count, style);
    if (!kept)
        kept = m_discardedText.data();
#if defined(__SSE2__)
    // One 16-byte store per cell: the blank cell with the character in its low four bytes.
    const __m128i pattern = blankCellBytes(style);
    for (int i = 0; i < count; ++i) {
        const __m128i value = _mm_or_si128(pattern, _mm_cvtsi32_si128(uint8_t(text[i])));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cell + i), value);
        kept[i] = uint8_t(text[i]);
    }
#else
    Cell filled;
    filled.style = style;
    for (int i = 0; i < count; ++i) {
        cell[i] = filled;
        cell[i].ch = char32_t(uint8_t(text[i]));
        kept[i] = uint8_t(text[i]);
    }
#endif
    row.noteUsed(c + count);
    markDirty(row);
}

// count > 1 is interned as a cluster. A width below 1 is treated as 1 and above 2 as 2.
void TerminalScreen::putGlyph(int r, int c, const char32_t* chars, int count, int width, const CellStyle& style)
{
    if (r < 0 || r >= m_rows || c < 0 || c >= m_columns || count <= 0)
        return;
    Row& row = current().at(r);
    // The range covers both cells of a wide glyph, cut at the right edge.
    breakWideCharacters(row, c, std::min(c + (width == 2 ? 2 : 1), m_columns));
    Cell& cell = row.cells[size_t(c)];
    cell.ch = count == 1 ? chars[0] : internCluster(chars, count);
    cell.style = style;
    cell.width = uint8_t(width < 1 ? 1 : width > 2 ? 2 : width);
    if (cell.width == 2) {
        // A wide glyph in the last column has no room for its tail and is stored as narrow.
        if (c + 1 < m_columns) {
            Cell& tail = row.cells[size_t(c + 1)];
            tail.ch = 0;
            tail.style = style;
            tail.width = 0;
        } else {
            cell.width = 1;
        }
    }
    row.compact.glyph(c, cell);
    row.noteUsed(std::min(c + int(cell.width), m_columns));
    markDirty(row);
}

// Clips the half-open rectangle to the screen. Erased cells keep only the pen's background; the
// used column count grows only when that background is coloured, and the wrap flag clears only
// when the erase reaches the right edge.
void TerminalScreen::erase(int top, int bottom, int left, int right, const CellStyle& pen)
{
    top = std::max(top, 0);
    bottom = std::min(bottom, m_rows);
    left = std::max(left, 0);
    right = std::min(right, m_columns);
    if (left >= right)
        return;
    Cell blank;
    blank.style.background = pen.background;
    for (int r = top; r < bottom; ++r) {
        Row& row = current().at(r);
        breakWideCharacters(row, left, right);
        std::fill(row.cells.begin() + left, row.cells.begin() + right, blank);
        row.compact.erased(left, right, m_columns, pen);
        if (!CellColor::isDefault(pen.background))
            row.noteUsed(right);
        if (right == m_columns)
            row.wrapped = false;
        markDirty(row);
    }
}

// Positive downward moves contents up and positive rightward moves them left; the rows or columns
// left empty are erased with the pen.
void TerminalScreen::scrollRect(int top, int bottom, int left, int right, int downward, int rightward,
                                const CellStyle& pen)
{
    top = std::max(top, 0);
    bottom = std::min(bottom, m_rows);
    left = std::max(left, 0);
    right = std::min(right, m_columns);
    if (top >= bottom || left >= right)
        return;
    const int height = bottom - top;
    const int width = right - left;
    // A shift as large as the rectangle moves nothing into view, so the whole rectangle is erased.
    if (std::abs(downward) >= height || std::abs(rightward) >= width) {
        erase(top, bottom, left, right, pen);
        return;
    }

    // Full-width vertical scrolls move whole rows by swapping instead of copying cells.
    if (rightward == 0 && left == 0 && right == m_columns) {
        Buffer& buffer = current();
        m_wholeDamaged = true;
        m_damaged = true;
        if (downward > 0) {
            // History is kept only on the primary screen and only when the region starts at the
            // top row.
            const bool keepHistory = !m_alternate && top == 0;
            if (top == 0 && bottom == m_rows) {
                // The common case: the whole screen moves up, which costs one row per line.
                for (int i = 0; i < downward; ++i) {
                    // The leaving row is cleared and the ring advances, so it reappears as the
                    // bottom row: with 24 rows, top 23 becomes (23 + 1) % 24 = 0.
                    Row& leaving = buffer.at(0);
                    if (keepHistory)
                        pushToHistory(leaving);
                    clearRow(leaving, pen);
                    buffer.top = (buffer.top + 1) % m_rows;
                }
                return;
            }
            // The rows that will leave are pushed before the swaps move them to the bottom of the
            // region.
            for (int i = 0; i < downward; ++i) {
                if (keepHistory)
                    pushToHistory(buffer.at(top + i));
            }
            for (int r = top; r + downward < bottom; ++r)
                std::swap(buffer.at(r), buffer.at(r + downward));
            for (int r = bottom - downward; r < bottom; ++r)
                clearRow(buffer.at(r), pen);
        } else {
            // Rows move down, walking from the bottom so that each source row is read before it is
            // replaced; nothing enters the history.
            const int up = -downward;
            for (int r = bottom - 1; r - up >= top; --r)
                std::swap(buffer.at(r), buffer.at(r - up));
            for (int r = top; r < top + up; ++r)
                clearRow(buffer.at(r), pen);
        }
        // Swapped rows carry their old dirty flags with them, so the whole region is marked again.
        for (int r = top; r < bottom; ++r)
            buffer.at(r).dirty = true;
        return;
    }

    // A rectangle narrower than the screen (or moving sideways): move cells.
    int srcTop = top + std::max(downward, 0), srcBottom = bottom + std::min(downward, 0);
    int srcLeft = left + std::max(rightward, 0), srcRight = right + std::min(rightward, 0);
    moveRect(top + std::max(-downward, 0), left + std::max(-rightward, 0), srcTop, srcBottom, srcLeft, srcRight);
    if (downward > 0)
        erase(bottom - downward, bottom, left, right, pen);
    else if (downward < 0)
        erase(top, top - downward, left, right, pen);
    if (rightward > 0)
        erase(top, bottom, right - rightward, right, pen);
    else if (rightward < 0)
        erase(top, bottom, left, left - rightward, pen);
}

void TerminalScreen::moveRect(int destTop, int destLeft, int srcTop, int srcBottom, int srcLeft, int srcRight)
{
    const int height = srcBottom - srcTop;
    const int width = srcRight - srcLeft;
    // A move that does not fit the screen entirely is skipped as a whole.
    if (height <= 0 || width <= 0 || srcTop < 0 || srcLeft < 0 || destTop < 0 || destLeft < 0
        || srcBottom > m_rows || srcRight > m_columns || destTop + height > m_rows || destLeft + width > m_columns)
        return;
    auto copyRow = [&](int i) {
        const Row& from = current().at(srcTop + i);
        Row& to = current().at(destTop + i);
        // A sideways move within one row overlaps itself, so the cells go through a copy first.
        if (&from == &to) {
            std::vector<Cell> temp(from.cells.begin() + srcLeft, from.cells.begin() + srcRight);
            std::copy(temp.begin(), temp.end(), to.cells.begin() + destLeft);
        } else {
            std::copy(from.cells.begin() + srcLeft, from.cells.begin() + srcRight, to.cells.begin() + destLeft);
        }
        to.compact.changedFrom(destLeft);
        // Either edge of the destination may have split a wide character.
        mendWideCharacterAt(to, destLeft);
        mendWideCharacterAt(to, destLeft + width);
        to.noteUsed(destLeft + width);
        markDirty(to);
    };
    // Moving up copies the top row first and moving down the bottom row first, so overlapping rows
    // are read before they are overwritten.
    if (destTop <= srcTop) {
        for (int i = 0; i < height; ++i)
            copyRow(i);
    } else {
        for (int i = height - 1; i >= 0; --i)
            copyRow(i);
    }
}

// Returns how far the current buffer's lines shifted: negative when rows left at the top, positive
// when history rows came back above. Only the primary buffer gives rows to the history or takes
// them back.
int TerminalScreen::resize(int rows, int columns, int cursorRow)
{
    rows = clampDimension(rows);
    columns = clampDimension(columns);
    int delta = 0;

    // m_rows still holds the old height here, so at(r) walks the old ring.
    auto reshape = [&](Buffer& buffer, bool withHistory) {
        // Unroll the ring so that row 0 is first.
        std::vector<Row> ordered;
        ordered.reserve(buffer.rows.size());
        for (int r = 0; r < m_rows; ++r)
            ordered.push_back(std::move(buffer.at(r)));
        for (Row& row : ordered) {
            row.cells.resize(size_t(columns), Cell{});
            row.usedColumns = std::min(row.usedColumns, columns);
            row.compact.resized(columns);
            // Narrowing can leave a wide head in the new last column without its tail.
            if (columns < m_columns && row.cells.back().width == 2)
                row.cells.back().width = 1;
        }
        int shift = 0;
        if (rows < int(ordered.size())) {
            // Blank rows below the cursor go first; then rows leave at the top into the history.
            int cursor = std::clamp(cursorRow, 0, int(ordered.size()) - 1);
            // Only rows below the cursor go, and only while they are blank, meaning every cell has
            // ch 0 and the default background.
            while (int(ordered.size()) > rows && int(ordered.size()) - 1 > cursor) {
                const Row& last = ordered.back();
                bool blank = std::all_of(last.cells.begin(), last.cells.end(), [](const Cell& c) {
                    return c.ch == 0 && CellColor::isDefault(c.style.background);
                });
                if (!blank)
                    break;
                ordered.pop_back();
            }
            // For example, going from 30 to 24 rows with the cursor on row 27 and rows 28 and 29
            // blank leaves 28 rows; rows 0..3 then go to the history and the shift is -4.
            int excess = int(ordered.size()) - rows;
            if (excess > 0) {
                for (int i = 0; i < excess; ++i) {
                    if (withHistory)
                        pushToHistory(ordered[size_t(i)]);
                }
                ordered.erase(ordered.begin(), ordered.begin() + excess);
                shift = -excess;
            }
        } else if (rows > int(ordered.size())) {
            // Taller: history lines come back above the screen, the rest is blank at the bottom.
            int grow = rows - int(ordered.size());
            std::vector<Row> restored;
            // Each popped row is the newest left in the history, so inserting at the front keeps
            // the restored rows in order.
            while (withHistory && grow > 0 && m_scrollback.size() > 0) {
                Row row;
                row.cells = m_scrollback.popNewest(columns, &row.wrapped);
                row.usedColumns = columns;
                row.compact.changedFrom(0);
                restored.insert(restored.begin(), std::move(row));
                --grow;
            }
            shift = int(restored.size());
            ordered.insert(ordered.begin(), std::make_move_iterator(restored.begin()),
                           std::make_move_iterator(restored.end()));
            while (int(ordered.size()) < rows) {
                Row row;
                row.cells.assign(size_t(columns), Cell{});
                ordered.push_back(std::move(row));
            }
        }
        for (Row& row : ordered)
            row.dirty = true;
        // The rows are now in screen order, so the ring starts at 0.
        buffer.rows = std::move(ordered);
        buffer.top = 0;
        return shift;
    };

    int primaryShift = reshape(m_primary, true);
    int alternateShift = reshape(m_alternateBuffer, false);
    delta = m_alternate ? alternateShift : primaryShift;
    m_rows = rows;
    m_columns = columns;
    // clearRow's fast path compares against m_blankRow's width, and putAscii needs the discard
    // buffer as wide as a row.
    m_blankRow.assign(size_t(m_columns), Cell{});
    m_discardedText.resize(size_t(m_columns));
    damageAll();
    return delta;
}

void TerminalScreen::setAlternate(bool alternate)
{
    if (alternate == m_alternate)
        return;
    // Entering the alternate screen blanks it with the default style; leaving it shows the primary
    // buffer as it was.
    if (alternate) {
        for (Row& row : m_alternateBuffer.rows)
            clearRow(row, CellStyle{});
    }
    m_alternate = alternate;
    damageAll();
}

void TerminalScreen::clearScrollback()
{
    m_scrollback.clear();
}

// A line outside both ranges reads as a row of default cells at the current width.
void TerminalScreen::lineCells(long long line, std::vector<Cell>& out) const
{
    if (line >= screenTopLine() && line < endLine()) {
        const Row& row = current().at(int(line - screenTopLine()));
        out.assign(row.cells.begin(), row.cells.end());
        return;
    }
    if (line >= firstLine() && line < screenTopLine()) {
        m_scrollback.cells(int(line - firstLine()), m_columns, out);
        return;
    }
    out.assign(size_t(m_columns), Cell{});
}

bool TerminalScreen::isLineWrapped(long long line) const
{
    if (line >= screenTopLine() && line < endLine())
        return current().at(int(line - screenTopLine())).wrapped;
    if (line >= firstLine() && line < screenTopLine())
        return m_scrollback.isWrapped(int(line - firstLine()));
    return false;
}

// An index outside the table gives an empty string; an empty cell reads as a space.
std::u32string TerminalScreen::characters(char32_t ch) const
{
    if (isCluster(ch)) {
        uint32_t index = ch & ~ClusterBit;
        return index < m_clusters.size() ? m_clusters[index] : std::u32string();
    }
    return ch == 0 ? std::u32string(1, U' ') : std::u32string(1, ch);
}

void TerminalScreen::appendCharacters(char32_t ch, QString& out) const
{
    if (!isCluster(ch)) {
        if (ch == 0)
            out.append(QLatin1Char(' '));
        else if (ch < 0x10000)
            out.append(QChar(char16_t(ch)));
        else
            out.append(QString::fromUcs4(&ch, 1));
        return;
    }
    std::u32string chars = characters(ch);
    out.append(QString::fromUcs4(chars.data(), qsizetype(chars.size())));
}

// Columns are half-open and a negative toColumn means the end of the line. Wide tails are skipped
// so that each wide character appears once; trimming also removes the spaces produced by empty
// cells.
QString TerminalScreen::lineText(long long line, int fromColumn, int toColumn, bool trimTrailingBlanks) const
{
    std::vector<Cell> cells;
    lineCells(line, cells);
    int end = toColumn < 0 ? int(cells.size()) : std::min(toColumn, int(cells.size()));
    QString out;
    for (int c = std::max(fromColumn, 0); c < end; ++c) {
        if (cells[size_t(c)].width == 0)
            continue;
        appendCharacters(cells[size_t(c)].ch, out);
    }
    while (trimTrailingBlanks && out.endsWith(QLatin1Char(' ')))
        out.chop(1);
    return out;
}

// Covers the screen lines only, not the history.
QString TerminalScreen::text() const
{
    QStringList lines;
    for (long long line = screenTopLine(); line < endLine(); ++line)
        lines << lineText(line);
    return lines.join(QLatin1Char('\n'));
}

// Only the current buffer's rows are cleared of damage.
void TerminalScreen::clearDamage()
{
    for (Row& row : current().rows)
        row.dirty = false;
    m_damaged = false;
    m_wholeDamaged = false;
}

void TerminalScreen::damageAll()
{
    for (Row& row : current().rows)
        row.dirty = true;
    m_damaged = true;
    m_wholeDamaged = true;
}

}  // namespace tavix::terminal
