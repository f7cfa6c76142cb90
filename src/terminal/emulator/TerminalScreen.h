#pragma once

#include "terminal/emulator/Scrollback.h"
#include "terminal/emulator/TerminalCell.h"

#include <QString>
#include <algorithm>
#include <QStringList>
#include <string>
#include <unordered_map>
#include <vector>

namespace tavix::terminal {

// The cells of a terminal: the visible rows (a ring, so that scrolling the whole screen moves an
// index instead of cells), the alternate screen (no scrollback) and the history of lines that
// scrolled off the top. Lines have absolute numbers that stay put while output scrolls.
class TerminalScreen {
public:
    TerminalScreen(int rows, int columns, int scrollbackLines = 10000);

    int rows() const { return m_rows; }
    int columns() const { return m_columns; }

    const Cell* row(int r) const { return current().at(r).cells.data(); }
    bool isRowWrapped(int r) const { return current().at(r).wrapped; }
    void setRowWrapped(int r, bool wrapped) { current().at(r).wrapped = wrapped; }

    void putGlyph(int r, int c, const char32_t* chars, int count, int width, const CellStyle& style);
    // Printable ASCII written straight into a row (the caller keeps it inside the row).
    void putAscii(int r, int c, const char* text, int count, const CellStyle& style);
    // Rectangles are half open: [top, bottom) x [left, right).
    void erase(int top, int bottom, int left, int right, const CellStyle& pen);
    void scrollRect(int top, int bottom, int left, int right, int downward, int rightward, const CellStyle& pen);
    void moveRect(int destTop, int destLeft, int srcTop, int srcBottom, int srcLeft, int srcRight);
    // Returns how many rows the content moved down (negative: up) so the cursor can follow it.
    int resize(int rows, int columns, int cursorRow);

    void setAlternate(bool alternate);
    bool isAlternate() const { return m_alternate; }

    const Scrollback& scrollback() const { return m_scrollback; }
    void clearScrollback();
    void setScrollbackLineWrapped(bool wrapped) { m_scrollback.setNewestWrapped(wrapped); }

    // Absolute numbering: the oldest kept history line is firstLine(), screen row 0 is screenTopLine().
    long long firstLine() const { return m_scrollback.droppedCount(); }
    long long screenTopLine() const { return m_scrollback.droppedCount() + m_scrollback.size(); }
    long long endLine() const { return screenTopLine() + m_rows; }
    void lineCells(long long line, std::vector<Cell>& out) const;   // blanks outside the kept range
    bool isLineWrapped(long long line) const;
    QString lineText(long long line, int fromColumn = 0, int toColumn = -1, bool trimTrailingBlanks = true) const;
    QString text() const;   // the visible rows, joined by "\n"

    // The code points behind a cell's `ch`.
    std::u32string characters(char32_t ch) const;
    void appendCharacters(char32_t ch, QString& out) const;

    // Damage since the last takeDamage(): rows written and whether the screen moved as a whole.
    bool isRowDirty(int r) const { return current().at(r).dirty; }
    bool hasDamage() const { return m_damaged; }
    bool wholeScreenDamaged() const { return m_wholeDamaged; }
    void clearDamage();
    void damageAll();
    void noteChange() { m_damaged = true; }   // something outside the cells changed (cursor, modes)

private:
    struct Row {
        std::vector<Cell> cells;
        // No cell at or beyond this column holds anything but a default blank (an upper bound:
        // blanking cells does not lower it). Spares the history a scan over the empty right part.
        int usedColumns = 0;
        CompactRow compact;   // the row in the history's form, while it is known
        bool wrapped = false;
        bool dirty = true;
        void noteUsed(int column) { usedColumns = std::max(usedColumns, column); }
    };
    struct Buffer {
        std::vector<Row> rows;
        int top = 0;
        Row& at(int r)
        {
            int i = top + r;
            if (i >= int(rows.size()))
                i -= int(rows.size());
            return rows[size_t(i)];
        }
        const Row& at(int r) const { return const_cast<Buffer*>(this)->at(r); }
    };

    Buffer& current() { return m_alternate ? m_alternateBuffer : m_primary; }
    const Buffer& current() const { return m_alternate ? m_alternateBuffer : m_primary; }
    void markDirty(Row& row) { row.dirty = true; m_damaged = true; }
    void resetBuffer(Buffer& buffer, int rows, int columns);
    void clearRow(Row& row, const CellStyle& pen);
    void pushToHistory(const Row& row);
    void breakWideCharacters(Row& row, int from, int to);
    void mendWideCharacterAt(Row& row, int column);
    char32_t internCluster(const char32_t* chars, int count);

    int m_rows;
    int m_columns;
    bool m_alternate = false;
    bool m_damaged = true;
    bool m_wholeDamaged = true;
    Buffer m_primary;
    Buffer m_alternateBuffer;
    Scrollback m_scrollback;
    std::vector<Cell> m_blankRow;   // copied over rows that scroll in
    std::vector<uint8_t> m_discardedText;   // where text goes that a row's compact form does not keep
    std::vector<std::u32string> m_clusters;
    std::unordered_map<std::u32string, uint32_t> m_clusterIndex;
};

}  // namespace tavix::terminal
