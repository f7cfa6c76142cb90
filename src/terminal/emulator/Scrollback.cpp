#include "terminal/emulator/Scrollback.h"

#include <cstring>

namespace tavix::terminal {

namespace {
constexpr uint8_t WideTailByte = 0x00;
constexpr uint8_t WideCharByte = 0x01;
constexpr size_t MaxStyles = 65535;
}

StyleTable::StyleTable()
{
    m_styles.push_back(CellStyle{});
    m_indices.emplace(CellStyle{}, 0);
}

uint16_t StyleTable::intern(const CellStyle& style)
{
    auto it = m_indices.find(style);
    if (it != m_indices.end())
        return it->second;
    if (m_styles.size() >= MaxStyles)
        return 0;
    auto index = uint16_t(m_styles.size());
    m_styles.push_back(style);
    m_indices.emplace(style, index);
    return index;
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
            uint16_t index = m_styles.intern(cell.style);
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
