#include "terminal/emulator/Scrollback.h"

#include <cstring>

namespace tavix::terminal {

namespace {
constexpr uint8_t WideTailByte = 0x00;
constexpr uint8_t WideCharByte = 0x01;
}

StyleTable::StyleTable() : m_slots(SlotCount, 0)
{
    intern(CellStyle{});
}

std::optional<uint16_t> StyleTable::intern(const CellStyle& style)
{
    size_t slot = CellStyleHash()(style) & (SlotCount - 1);
    for (;;) {
        const uint16_t entry = m_slots[slot];
        if (entry == 0)
            break;
        if (m_styles[entry - 1u] == style)
            return uint16_t(entry - 1u);
        slot = (slot + 1) & (SlotCount - 1);
    }
    if (m_styles.size() >= Capacity)
        return std::nullopt;
    const auto index = uint16_t(m_styles.size());
    m_styles.push_back(style);
    m_slots[slot] = uint16_t(index + 1u);
    return index;
}

uint16_t Scrollback::styleIndex(const CellStyle& style)
{
    if (auto index = m_styles.intern(style))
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
    for (Line& line : m_lines) {
        for (StyleRun& run : line.runs)
            run.style = fresh.intern(m_styles.style(run.style)).value_or(0);
    }
    m_styles = std::move(fresh);
}

Scrollback::Scrollback(int capacity) : m_capacity(capacity > 0 ? capacity : 1) {}

void Scrollback::push(const Cell* cells, int count, bool wrapped)
{
    // Trailing blanks without a background carry nothing worth keeping.
    while (count > 0 && (cells[count - 1].ch == 0 || cells[count - 1].ch == U' ') && CellColor::isDefault(cells[count - 1].style.background)
           && !(cells[count - 1].style.flags & CellFlag::Reverse))
        --count;

    Line line;
    line.wrapped = wrapped;
    line.text.reserve(size_t(count));
    uint16_t currentStyle = 0xffff;
    const CellStyle* previous = nullptr;
    for (int col = 0; col < count; ++col) {
        const Cell& cell = cells[col];
        if (!previous || !(cell.style == *previous)) {
            uint16_t index = styleIndex(cell.style);
            if (index != currentStyle) {
                line.runs.push_back({uint16_t(col), index});
                currentStyle = index;
            }
            previous = &cell.style;
        }
        if (cell.width == 0) {
            line.text.push_back(char(WideTailByte));
        } else if (cell.ch == 0) {
            line.text.push_back(' ');
        } else if (cell.ch >= 0x20 && cell.ch < 0x80) {
            line.text.push_back(char(cell.ch));
        } else {
            char bytes[5];
            bytes[0] = char(WideCharByte);
            std::memcpy(bytes + 1, &cell.ch, 4);
            line.text.append(bytes, 5);
        }
    }
    if (line.runs.size() == 1 && line.runs[0].style == 0)
        line.runs.clear();
    line.text.shrink_to_fit();
    line.runs.shrink_to_fit();
    m_lines.push_back(std::move(line));
    ++m_pushedSinceCompaction;
    if (int(m_lines.size()) > m_capacity) {
        m_lines.pop_front();
        ++m_dropped;
    }
}

void Scrollback::cells(int index, int columns, std::vector<Cell>& out) const
{
    out.assign(size_t(columns > 0 ? columns : 0), Cell{});
    if (index < 0 || index >= size())
        return;
    const Line& line = m_lines[size_t(index)];
    size_t run = 0;
    CellStyle style;
    int col = 0;
    for (size_t i = 0; i < line.text.size() && col < columns; ++col) {
        while (run < line.runs.size() && line.runs[run].column <= col) {
            style = m_styles.style(line.runs[run].style);
            ++run;
        }
        Cell& cell = out[size_t(col)];
        cell.style = style;
        auto byte = uint8_t(line.text[i]);
        if (byte == WideTailByte) {
            cell.width = 0;
            ++i;
        } else if (byte == WideCharByte && i + 5 <= line.text.size()) {
            std::memcpy(&cell.ch, line.text.data() + i + 1, 4);
            if (col + 1 < columns) {
                // The tail byte that follows marks the width.
                if (i + 5 < line.text.size() && uint8_t(line.text[i + 5]) == WideTailByte)
                    cell.width = 2;
            }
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
    if (m_lines.empty())
        return result;
    cells(size() - 1, columns, result);
    if (wrapped)
        *wrapped = m_lines.back().wrapped;
    m_lines.pop_back();
    return result;
}

void Scrollback::setNewestWrapped(bool wrapped)
{
    if (!m_lines.empty())
        m_lines.back().wrapped = wrapped;
}

void Scrollback::clear()
{
    m_dropped += m_lines.size();
    m_lines.clear();
}

}  // namespace tavix::terminal
