#include "terminal/emulator/TerminalEmulator.h"

#include "terminal/emulator/EmojiSequences.h"
#include "terminal/emulator/Utf8.h"

#include <vterm.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>

namespace tavix::terminal {

namespace {

uint32_t toCellColor(const VTermColor& color, bool foreground)
{
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&color) : VTERM_COLOR_IS_DEFAULT_BG(&color))
        return CellColor::Default;
    if (VTERM_COLOR_IS_INDEXED(&color))
        return CellColor::indexed(color.indexed.idx);
    return CellColor::rgb(color.rgb.red, color.rgb.green, color.rgb.blue);
}

void setFlag(CellStyle& style, uint16_t flag, bool on)
{
    style.flags = on ? uint16_t(style.flags | flag) : uint16_t(style.flags & ~flag);
}

// libvterm knows nothing of emoji sequences: it would give each part of one a cell of its own. A
// sequence goes to it as this one wide character instead, unassigned and from a plane of wide
// characters, and becomes the sequence again when libvterm puts it into a cell. The character itself,
// should a program print it, makes a "sequence" of its own on the same road.
constexpr char32_t EmojiStandIn = 0x3fffd;

// Whether a run of text holds anything that can extend an emoji sequence, or the stand-in itself.
bool mayHoldEmojiSequence(const char* data, size_t size)
{
    for (size_t i = 0; i < size; ++i) {
        const auto lead = uint8_t(data[i]);
        if (lead != 0xe2 && lead != 0xef && lead != 0xf0 && lead != 0xf3)
            continue;
        char32_t c;
        if (decodeUtf8(data + i, size - i, c) && (emoji::extendsEmoji(c) || c == EmojiStandIn || emoji::isRegionalIndicator(c)))
            return true;
    }
    return false;
}

// Whether the character at `data` may extend an emoji sequence (a cheap look at its lead byte first).
bool extendsEmojiAt(const char* data, size_t size)
{
    if (size == 0)
        return false;
    const auto lead = uint8_t(data[0]);
    if (lead != 0xe2 && lead != 0xef && lead != 0xf0 && lead != 0xf3)
        return false;
    char32_t c;
    return decodeUtf8(data, size, c) && emoji::extendsEmoji(c);
}

// Whether the character at `data` joins `previous` into an emoji sequence: an extending character,
// or the second letter of a flag.
bool joinsEmojiAt(char32_t previous, const char* data, size_t size)
{
    if (extendsEmojiAt(data, size))
        return true;
    char32_t c;
    return emoji::isRegionalIndicator(previous) && size >= 4 && uint8_t(data[0]) == 0xf0 && decodeUtf8(data, size, c)
           && emoji::isRegionalIndicator(c);
}

}  // namespace

struct TerminalEmulator::Callbacks {
    static TerminalEmulator* self(void* user) { return static_cast<TerminalEmulator*>(user); }

    static int putglyph(VTermGlyphInfo* info, VTermPos pos, void* user)
    {
        auto* t = self(user);
        char32_t chars[VTERM_MAX_CHARS_PER_CELL];
        int count = 0;
        while (count < VTERM_MAX_CHARS_PER_CELL && info->chars[count])
            chars[count] = info->chars[count], ++count;
        if (count == 0)
            return 1;
        t->noteGlyph(pos.row, pos.col, info->width);
        t->m_lastCharacter = count == 1 ? chars[0] : 0;
        t->m_lastCharacterWidth = info->width;
        if (chars[0] == EmojiStandIn) {
            // A new sequence, or the last one again (repeated, or with a mark joined to it).
            if (count == 1 && !t->m_emojiInFlight.empty()) {
                t->m_lastEmoji = std::move(t->m_emojiInFlight.front());
                t->m_emojiInFlight.pop_front();
            }
            std::u32string sequence = t->m_lastEmoji.empty() ? std::u32string(1, U'\uFFFD') : t->m_lastEmoji;
            sequence.append(chars + 1, chars + count);
            t->m_screen->putGlyph(pos.row, pos.col, sequence.data(), int(sequence.size()), info->width, t->m_pen);
            return 1;
        }
        // Line drawing has a blank where ASCII has the underscore; libvterm passes it unchanged.
        if (count == 1 && chars[0] == U'_' && t->m_scanner.lineDrawingInUse())
            chars[0] = U' ';
        t->m_screen->putGlyph(pos.row, pos.col, chars, count, info->width, t->m_pen);
        return 1;
    }

    static int movecursor(VTermPos pos, VTermPos, int visible, void* user)
    {
        auto* t = self(user);
        const TerminalScreen& screen = *t->m_screen;
        if (t->m_wrapCandidateLine >= 0
            && (screen.screenTopLine() + pos.row != t->m_wrapCandidateLine || pos.col != t->m_wrapCandidateColumn))
            t->m_wrapCandidateLine = -1;
        t->m_cursor = QPoint(pos.col, pos.row);
        t->m_screen->noteChange();
        return 1;
    }

    static int scrollrect(VTermRect rect, int downward, int rightward, void* user)
    {
        auto* t = self(user);
        t->m_screen->scrollRect(rect.start_row, rect.end_row, rect.start_col, rect.end_col, downward, rightward,
                                t->m_pen);
        return 1;
    }

    static int moverect(VTermRect dest, VTermRect src, void* user)
    {
        self(user)->m_screen->moveRect(dest.start_row, dest.start_col, src.start_row, src.end_row, src.start_col,
                                       src.end_col);
        return 1;
    }

    static int erase(VTermRect rect, int, void* user)
    {
        auto* t = self(user);
        t->m_screen->erase(rect.start_row, rect.end_row, rect.start_col, rect.end_col, t->m_pen);
        return 1;
    }

    static int initpen(void* user)
    {
        self(user)->m_pen = CellStyle{};
        return 1;
    }

    static int setpenattr(VTermAttr attr, VTermValue* value, void* user)
    {
        CellStyle& pen = self(user)->m_pen;
        switch (attr) {
        case VTERM_ATTR_BOLD: setFlag(pen, CellFlag::Bold, value->boolean); break;
        case VTERM_ATTR_ITALIC: setFlag(pen, CellFlag::Italic, value->boolean); break;
        case VTERM_ATTR_BLINK: setFlag(pen, CellFlag::Blink, value->boolean); break;
        case VTERM_ATTR_REVERSE: setFlag(pen, CellFlag::Reverse, value->boolean); break;
        case VTERM_ATTR_STRIKE: setFlag(pen, CellFlag::Strike, value->boolean); break;
        case VTERM_ATTR_UNDERLINE:
            setFlag(pen, CellFlag::Underline, value->number == VTERM_UNDERLINE_SINGLE
                                                        || value->number == VTERM_UNDERLINE_CURLY);
            setFlag(pen, CellFlag::DoubleUnderline, value->number == VTERM_UNDERLINE_DOUBLE);
            break;
        case VTERM_ATTR_FOREGROUND: pen.foreground = toCellColor(value->color, true); break;
        case VTERM_ATTR_BACKGROUND: pen.background = toCellColor(value->color, false); break;
        default: break;
        }
        return 1;
    }

    static int settermprop(VTermProp prop, VTermValue* value, void* user)
    {
        auto* t = self(user);
        switch (prop) {
        case VTERM_PROP_CURSORVISIBLE: t->m_cursorVisible = value->boolean; break;
        case VTERM_PROP_ALTSCREEN: t->m_screen->setAlternate(value->boolean); break;
        case VTERM_PROP_CURSORSHAPE:
            t->m_cursorShape = value->number == VTERM_PROP_CURSORSHAPE_UNDERLINE ? CursorShape::Underline
                               : value->number == VTERM_PROP_CURSORSHAPE_BAR_LEFT ? CursorShape::Bar
                                                                                 : CursorShape::Block;
            break;
        case VTERM_PROP_MOUSE: t->m_mouseMode = value->number; break;
        case VTERM_PROP_REVERSE:
            t->m_reverseVideo = value->boolean;
            t->m_screen->damageAll();
            break;
        default: break;
        }
        t->m_screen->noteChange();
        return 1;
    }

    static int bell(void* user)
    {
        self(user)->m_bellPending = true;
        return 1;
    }

    static int resize(int rows, int cols, VTermPos* delta, void* user)
    {
        auto* t = self(user);
        int shift = t->m_screen->resize(rows, cols, t->m_cursor.y());
        if (delta)
            delta->row = shift;
        t->m_wrapCandidateLine = -1;
        return 1;
    }

    static void output(const char* bytes, size_t length, void* user)
    {
        self(user)->m_output.append(bytes, qsizetype(length));
    }
};

TerminalEmulator::TerminalEmulator(int rows, int columns, QObject* parent) : QObject(parent)
{
    m_screen = std::make_unique<TerminalScreen>(rows, columns);
    m_vterm = vterm_new(m_screen->rows(), m_screen->columns());
    vterm_set_utf8(m_vterm, 1);
    vterm_output_set_callback(m_vterm, &Callbacks::output, this);
    m_state = vterm_obtain_state(m_vterm);
    static const VTermStateCallbacks callbacks = {
        &Callbacks::putglyph, &Callbacks::movecursor, &Callbacks::scrollrect, &Callbacks::moverect,
        &Callbacks::erase,    &Callbacks::initpen,    &Callbacks::setpenattr, &Callbacks::settermprop,
        &Callbacks::bell,     &Callbacks::resize,     nullptr,
    };
    vterm_state_set_callbacks(m_state, &callbacks, this);
    vterm_state_reset(m_state, 1);

    for (int i = 0; i < 16; ++i) {
        VTermColor color;
        vterm_state_get_palette_color(m_state, i, &color);
        vterm_state_convert_color_to_rgb(m_state, &color);
        m_palette[size_t(i)] = qRgb(color.rgb.red, color.rgb.green, color.rgb.blue);
    }
    // The other 240 as xterm has them, which is what programs told "xterm-256color" expect: a
    // 6 x 6 x 6 cube, then 24 greys.
    static constexpr int CubeLevels[6] = {0, 95, 135, 175, 215, 255};
    for (int i = 0; i < 216; ++i)
        m_palette[size_t(16 + i)] = qRgb(CubeLevels[i / 36], CubeLevels[i / 6 % 6], CubeLevels[i % 6]);
    for (int i = 0; i < 24; ++i)
        m_palette[size_t(232 + i)] = qRgb(8 + 10 * i, 8 + 10 * i, 8 + 10 * i);
    // libvterm's blues (0000E0 and 4040FF) are too dark to read on a dark background, and the
    // folders of a coloured listing are drawn in them: lighter blues, readable on 121418.
    m_palette[4] = qRgb(0x3B, 0x8E, 0xEA);
    m_palette[12] = qRgb(0x6A, 0xA8, 0xFF);

    m_outputHoldLimit.setSingleShot(true);
    m_outputHoldLimit.setInterval(SynchronizedOutputLimitMs);
    connect(&m_outputHoldLimit, &QTimer::timeout, this, [this] { setOutputHeld(false); });
}

TerminalEmulator::~TerminalEmulator()
{
    vterm_free(m_vterm);
}

void TerminalEmulator::feed(const char* data, size_t size)
{
    if (size == 0)
        return;
    m_scanner.feed(data, size, *this);
    flushOutput();
    if (m_bellPending) {
        m_bellPending = false;
        emit bell();
    }
    if (m_screen->hasDamage())
        emit screenChanged();
}

void TerminalEmulator::passThrough(const char* data, size_t size)
{
    while (size >= 2 && data[0] == '\r' && data[1] == '\n' && lineEndIsPlain()) {
        newLine();
        data += 2;
        size -= 2;
    }
    if (size > 0)
        writeTextToVterm(data, size);
}

// A carriage return and line feed, the end of nearly every line a program prints, is handled here
// when it would act on the whole screen: libvterm is told where the cursor went before it next
// needs to know.
bool TerminalEmulator::lineEndIsPlain() const
{
    return m_scanner.lineFeedIsPlain() && !m_scanner.originMode() && m_cursor.y() >= 0 && m_cursor.y() < m_screen->rows();
}

void TerminalEmulator::newLine()
{
    if (m_cursor.y() == m_screen->rows() - 1)
        m_screen->scrollRect(0, m_screen->rows(), 0, m_screen->columns(), 1, 0, m_pen);
    else
        m_cursor.ry() += 1;
    m_cursor.rx() = 0;
    m_wrapCandidateLine = -1;
    m_vtermCursorBehind = true;
    m_vtermRowBehind = true;
    m_screen->noteChange();
}

void TerminalEmulator::setDefaultColors(QRgb foreground, QRgb background, QRgb cursor)
{
    m_defaultForeground = foreground;
    m_defaultBackground = background;
    m_cursorColor = cursor;
}

namespace {
// What usually stands between two runs of text: colour and attribute changes (SGR), which leave
// the cursor alone, and a carriage return, after which the column libvterm had in mind no longer
// matters (text never moves the cursor to another row here). Neither needs libvterm's cursor
// brought up to date first.
bool needsNoCursorUpdate(const char* data, size_t size)
{
    size_t i = 0;
    while (i < size) {
        if (data[i] == '\r')
            return true;
        if (size - i < 3 || data[i] != '\x1b' || data[i + 1] != '[')
            return false;
        i += 2;
        while (i < size && ((data[i] >= '0' && data[i] <= '9') || data[i] == ';' || data[i] == ':'))
            ++i;
        if (i >= size || data[i] != 'm')
            return false;
        ++i;
    }
    return size > 0;
}
// Whether a ';'-separated mode list names one of the '|'-separated modes.
bool hasMode(std::string_view list, std::string_view modes)
{
    while (!list.empty()) {
        const size_t end = list.find(';');
        const std::string_view mode = list.substr(0, end);
        std::string_view wanted = modes;
        while (!wanted.empty()) {
            const size_t bar = wanted.find('|');
            if (wanted.substr(0, bar) == mode)
                return true;
            if (bar == std::string_view::npos)
                break;
            wanted.remove_prefix(bar + 1);
        }
        if (end == std::string_view::npos)
            break;
        list.remove_prefix(end + 1);
    }
    return false;
}

}  // namespace

void TerminalEmulator::writeToVterm(const char* data, size_t size)
{
    if (m_vtermCursorBehind) {
        if (!m_vtermRowBehind && needsNoCursorUpdate(data, size)) {
            vterm_input_write(m_vterm, data, size);
            if (!std::memchr(data, '\r', size))
                return;   // still behind, and our cursor is the right one
            // The carriage return put libvterm's cursor where ours is meant to be.
            m_vtermCursorBehind = false;
            updateCursorFromVterm();
            return;
        }
        m_vtermCursorBehind = false;
        m_vtermRowBehind = false;
        char move[32];
        char* at = move;
        auto appendNumber = [&at](int value) {
            char digits[12];
            int count = 0;
            do {
                digits[count++] = char('0' + value % 10);
                value /= 10;
            } while (value > 0);
            while (count > 0)
                *at++ = digits[--count];
        };
        *at++ = '\x1b';
        *at++ = '[';
        appendNumber(m_cursor.y() + 1);
        *at++ = ';';
        appendNumber(m_cursor.x() + 1);
        *at++ = 'H';
        vterm_input_write(m_vterm, move, size_t(at - move));
    }
    vterm_input_write(m_vterm, data, size);
    updateCursorFromVterm();
}

void TerminalEmulator::writeTextToVterm(const char* data, size_t size)
{
    if (!mayHoldEmojiSequence(data, size)) {
        writeToVterm(data, size);
        return;
    }
    m_standInText.clear();
    char32_t sequence[emoji::MaxSequenceLength];
    size_t ends[emoji::MaxSequenceLength];   // where each of its characters ends in `data`
    for (size_t i = 0; i < size;) {
        char32_t first = 0;
        const size_t firstLength = uint8_t(data[i]) >= 0x80 ? decodeUtf8(data + i, size - i, first) : 0;
        if (firstLength == 0) {
            m_standInText += data[i++];
            continue;
        }
        const size_t next = i + firstLength;
        if (first != EmojiStandIn && !joinsEmojiAt(first, data + next, size - next)) {
            m_standInText.append(data + i, firstLength);
            i = next;
            continue;
        }
        size_t count = 0;
        for (size_t at = i; count < emoji::MaxSequenceLength && at < size;) {
            const size_t length = decodeUtf8(data + at, size - at, sequence[count]);
            if (length == 0)
                break;
            at += length;
            ends[count++] = at;
        }
        size_t length = emoji::sequenceLength(sequence, count);
        if (length == 0 && first != EmojiStandIn) {
            m_standInText.append(data + i, firstLength);
            i = next;
            continue;
        }
        length = std::max<size_t>(length, 1);
        m_emojiInFlight.emplace_back(sequence, length);
        appendUtf8(m_standInText, EmojiStandIn);
        i = ends[length - 1];
    }
    writeToVterm(m_standInText.data(), m_standInText.size());
    m_emojiInFlight.clear();   // any libvterm did not draw
}

// libvterm reports a cursor move only when its own idea of the cursor changed, which after text
// written here need not be ours.
void TerminalEmulator::updateCursorFromVterm()
{
    VTermPos position;
    vterm_state_get_cursorpos(m_state, &position);
    m_cursor = QPoint(position.col, position.row);
}

// Plain text is most of what a program prints; libvterm's state layer hands it over one glyph at a
// time, so a run that stays inside the current row is written here directly. The row's last column
// (where the pending wrap lives) and everything after it stay with libvterm.
void TerminalEmulator::printableText(const char* data, size_t size)
{
    const int room = m_screen->columns() - 1 - m_cursor.x();
    const bool wrapPending = m_wrapCandidateLine >= 0;
    if (wrapPending || room <= 0 || m_cursor.y() < 0 || m_cursor.y() >= m_screen->rows()) {
        writeToVterm(data, size);
        return;
    }
    const int count = int(std::min<size_t>(size, size_t(room)));
    m_lastCharacter = char32_t(uint8_t(data[size - 1]));
    m_lastCharacterWidth = 1;
    m_screen->putAscii(m_cursor.y(), m_cursor.x(), data, count, m_pen);
    m_cursor.rx() += count;
    m_vtermCursorBehind = true;
    if (m_cursor.x() == m_screen->columns() - 1)
        noteTextEnd(m_screen->screenTopLine() + m_cursor.y(), m_cursor.x(), m_cursor.x());
    if (size_t(count) < size)
        writeToVterm(data + count, size - size_t(count));
}

// Text beyond ASCII (box drawing, accents, CJK, emoji) written straight into cells like plain text,
// when every character is one libvterm gives a width of 1 or 2, or an emoji sequence, and the run
// stays inside the row. The last character of a run that a mark may still join goes to libvterm,
// which joins marks to what it wrote.
void TerminalEmulator::unicodeText(const char* data, size_t size, bool closed)
{
    const int room = m_screen->columns() - 1 - m_cursor.x();
    const bool wrapPending = m_wrapCandidateLine >= 0;
    if (wrapPending || room <= 0 || m_cursor.y() < 0 || m_cursor.y() >= m_screen->rows()) {
        writeTextToVterm(data, size);
        return;
    }
    m_unicodeRun.clear();
    m_runCodePoints.clear();
    int used = 0;
    for (size_t i = 0; i < size;) {
        char32_t codePoint = 0;
        const size_t length = decodeUtf8(data + i, size - i, codePoint);
        const size_t first = m_runCodePoints.size();
        m_runCodePoints.push_back(codePoint);
        RunGlyph glyph{first, 1, length == 0 ? 0 : m_widths.width(codePoint), length};
        if (length != 0 && joinsEmojiAt(codePoint, data + i + length, size - i - length)) {
            size_t at = i + length;
            m_runLengths.assign(1, at);
            while (at < size && m_runCodePoints.size() - first < emoji::MaxSequenceLength) {
                char32_t next = 0;
                const size_t nextLength = decodeUtf8(data + at, size - at, next);
                if (nextLength == 0)
                    break;
                m_runCodePoints.push_back(next);
                at += nextLength;
                m_runLengths.push_back(at);
            }
            const size_t sequence = emoji::sequenceLength(&m_runCodePoints[first], m_runCodePoints.size() - first);
            m_runCodePoints.resize(first + std::max<size_t>(sequence, 1));
            if (sequence > 0)
                glyph = RunGlyph{first, int(sequence), 2, m_runLengths[sequence - 1] - i};
        }
        used += glyph.width;
        if (glyph.width == 0 || used > room) {
            // Marks, malformed characters and the row's end stay with libvterm.
            writeTextToVterm(data, size);
            return;
        }
        m_unicodeRun.push_back(glyph);
        i += glyph.bytes;
    }
    const size_t written = closed ? m_unicodeRun.size() : m_unicodeRun.size() - 1;
    int column = m_cursor.x();
    for (size_t k = 0; k < written; ++k) {
        const RunGlyph& glyph = m_unicodeRun[k];
        m_screen->putGlyph(m_cursor.y(), column, &m_runCodePoints[glyph.first], glyph.count, glyph.width, m_pen);
        column += glyph.width;
    }
    if (written > 0) {
        const RunGlyph& last = m_unicodeRun[written - 1];
        if (last.count == 1) {
            m_lastCharacter = m_runCodePoints[last.first];
        } else {
            m_lastEmoji.assign(&m_runCodePoints[last.first], size_t(last.count));
            m_lastCharacter = EmojiStandIn;
        }
        m_lastCharacterWidth = last.width;
        m_cursor.rx() = column;
        m_vtermCursorBehind = true;
        if (column == m_screen->columns() - 1)
            noteTextEnd(m_screen->screenTopLine() + m_cursor.y(), column, column);
    }
    if (written < m_unicodeRun.size()) {
        const size_t last = m_unicodeRun.back().bytes;
        writeTextToVterm(data + size - last, last);
    }
}

void TerminalEmulator::stringSequence(char introducer, const std::string& body, bool bellEnded)
{
    if (introducer == ']' && answerColorQuery(body, bellEnded))
        return;
    if (introducer == ']' && body.rfind("52;", 0) == 0) {
        // Clipboard: "52;<targets>;<base64>". The program may set it, never read it.
        size_t separator = body.find(';', 3);
        if (separator == std::string::npos)
            return;
        QByteArray payload = QByteArray::fromRawData(body.data() + separator + 1, qsizetype(body.size() - separator - 1));
        if (payload == "?")
            return;
        auto decoded = QByteArray::fromBase64Encoding(payload, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded || decoded.decoded.size() > MaxClipboardBytes)
            return;
        emit clipboardTextSet(QString::fromUtf8(decoded.decoded));
        return;
    }
    if (introducer != ']' && introducer != 'P')
        return;   // application program commands, privacy messages and plain strings mean nothing here
    std::string command;   // what libvterm reads: it runs control characters met inside a string
    if (introducer == 'P')
        std::copy_if(body.begin(), body.end(), std::back_inserter(command), [](char c) { return uint8_t(c) >= 0x20 && c != 0x7f; });
    if (introducer == 'P' && command.rfind("$q", 0) == 0) {
        // A status request. libvterm answers the settings it knows and crashes on any other, which
        // is answered here as "not recognised".
        const std::string_view setting = std::string_view(command).substr(2);
        if (setting == "m") {
            // The pen is kept here, not in libvterm.
            m_output.append("\x1bP1$r");
            m_output.append(penAsSgr());
            m_output.append("m\x1b\\");
            return;
        }
        if (setting == " q") {
            // The cursor never blinks here, whatever libvterm was told: the steady form of its shape.
            const char style = m_cursorShape == CursorShape::Underline ? '4' : m_cursorShape == CursorShape::Bar ? '6' : '2';
            m_output.append("\x1bP1$r").append(style).append(" q\x1b\\");
            return;
        }
        if (setting != "r" && setting != "s" && setting != "\"q") {
            m_output.append("\x1bP0$r\x1b\\");
            return;
        }
    }
    // libvterm loses the head of a string split across writes, so it gets each one whole.
    std::string whole;
    whole.reserve(body.size() + 4);
    whole.push_back('\x1b');
    whole.push_back(introducer);
    whole.append(body);
    whole.append("\x1b\\");
    writeToVterm(whole.data(), whole.size());
}

// Colour queries: "4;<index>;?" (more pairs may follow) for the palette, and "10;?", "11;?" and
// "12;?" for the text, background and cursor colours, where a query for 10 may go on to 11 and 12.
// Answered as "rgb:RRRR/GGGG/BBBB" and ended like the query. Requests to set colours are not taken.
bool TerminalEmulator::answerColorQuery(const std::string& body, bool bellEnded)
{
    const size_t separator = body.find(';');
    const std::string_view code = std::string_view(body).substr(0, separator);
    if (separator == std::string::npos || (code != "4" && code != "10" && code != "11" && code != "12"))
        return false;
    std::vector<std::string_view> fields;
    for (std::string_view rest = std::string_view(body).substr(separator + 1);;) {
        const size_t end = rest.find(';');
        fields.push_back(rest.substr(0, end));
        if (end == std::string_view::npos)
            break;
        rest.remove_prefix(end + 1);
    }
    if (std::find(fields.begin(), fields.end(), "?") == fields.end())
        return false;
    constexpr int MaxAnswers = 256;
    int answers = 0;
    auto answer = [&](const std::string& name, QRgb color) {
        if (++answers > MaxAnswers)
            return;
        char value[32];
        std::snprintf(value, sizeof value, "rgb:%04x/%04x/%04x", qRed(color) * 257, qGreen(color) * 257,
                      qBlue(color) * 257);
        m_output.append("\x1b]").append(name.data(), qsizetype(name.size())).append(';').append(value);
        m_output.append(bellEnded ? "\a" : "\x1b\\");
    };
    if (code == "4") {
        for (size_t k = 0; k + 1 < fields.size(); k += 2) {
            const std::string_view index = fields[k];
            if (fields[k + 1] != "?" || index.empty() || index.size() > 3
                || index.find_first_not_of("0123456789") != std::string_view::npos)
                continue;
            const int number = std::stoi(std::string(index));
            if (number < 256)
                answer("4;" + std::to_string(number), m_palette[size_t(number)]);
        }
        return true;
    }
    const QRgb colors[] = {m_defaultForeground, m_defaultBackground, m_cursorColor};
    for (size_t k = 0, which = size_t(code[1] - '0'); k < fields.size() && which < 3; ++k, ++which) {
        if (fields[k] == "?")
            answer(std::to_string(10 + which), colors[which]);
    }
    return true;
}

// Saving the cursor saves the pen, the character sets and origin mode with it. libvterm keeps the
// position only (and a pen that is not ours), so the rest is put back here.
void TerminalEmulator::cursorSaved(bool restored)
{
    if (!restored) {
        m_savedPen = m_pen;
        m_savedCharsets = m_scanner.characterSets();
        m_savedOriginMode = m_scanner.originMode();
        return;
    }
    std::string restore;
    if (m_savedOriginMode != m_scanner.originMode()) {
        // Setting the mode homes the cursor: restore the position again after it.
        restore += m_savedOriginMode ? "\x1b[?6h" : "\x1b[?6l";
        restore += "\x1b" "8";
    }
    if (!(m_savedCharsets == m_scanner.characterSets())) {
        for (int set = 0; set < 4; ++set) {
            restore += '\x1b';
            restore += "()*+"[set];
            restore += m_savedCharsets.designations[set];
        }
        static constexpr const char* shifts[] = {"\x0f", "\x0e", "\x1bn", "\x1bo"};
        restore += shifts[m_savedCharsets.inUse & 3];
    }
    if (!restore.empty()) {
        vterm_input_write(m_vterm, restore.data(), restore.size());
        updateCursorFromVterm();
    }
    m_scanner.setCharacterSets(m_savedCharsets);
    m_scanner.setOriginMode(m_savedOriginMode);
    m_pen = m_savedPen;
    keepCursorOnScreen();
}

// libvterm reports the cursor from the screen's corner even in origin mode, where the report counts
// from the scrolling region's top (and from the left margin while margins are in force).
void TerminalEmulator::reportCursorPosition(bool decForm)
{
    const int row = std::max(0, m_cursor.y() - (vtermSettingFirstValue("r") - 1));
    const int column = std::max(0, m_cursor.x() - (m_scanner.leftRightMarginMode() ? vtermSettingFirstValue("s") - 1 : 0));
    const std::string report = (decForm ? "\x1b[?" : "\x1b[") + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "R";
    m_output.append(report.data(), qsizetype(report.size()));
}

// The first number of libvterm's answer to a status request for `setting`: "r" gives the scrolling
// region's top row, "s" the left margin, both counted from 1. libvterm does not tell them otherwise.
int TerminalEmulator::vtermSettingFirstValue(const char* setting)
{
    const qsizetype mark = m_output.size();
    const std::string request = std::string("\x1bP$q") + setting + "\x1b\\";
    vterm_input_write(m_vterm, request.data(), request.size());
    const QByteArray answer = m_output.mid(mark);   // ESC P 1 $ r <first> ; <second> <setting> ESC backslash
    m_output.truncate(mark);
    int value = 0;
    const qsizetype start = answer.indexOf("$r");
    for (qsizetype i = start + 2; start >= 0 && i < answer.size() && answer[i] >= '0' && answer[i] <= '9' && value < 10000; ++i)
        value = value * 10 + (answer[i] - '0');
    return std::max(value, 1);
}

// The scrolling region and the left and right margins back to the whole screen. Margins are reset
// even while not in force, which they would be again on request.
void TerminalEmulator::resetMargins()
{
    vterm_input_write(m_vterm, "\x1b[r", 3);
    const std::string_view margins = m_scanner.leftRightMarginMode() ? "\x1b[s" : "\x1b[?69h\x1b[s\x1b[?69l";
    vterm_input_write(m_vterm, margins.data(), margins.size());
}

// libvterm restores a cursor saved before the screen shrank as it was, and then writes outside its
// rows: bring it back onto the screen.
void TerminalEmulator::keepCursorOnScreen()
{
    const int row = std::clamp(m_cursor.y(), 0, m_screen->rows() - 1);
    const int column = std::clamp(m_cursor.x(), 0, m_screen->columns() - 1);
    if (row == m_cursor.y() && column == m_cursor.x())
        return;
    const std::string move = "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
    vterm_input_write(m_vterm, move.data(), move.size());
    updateCursorFromVterm();
}

// SGR, the most frequent sequence by far, handled here. Returns false, changing nothing, for forms
// left to libvterm.
bool TerminalEmulator::applySgr(std::string_view parameters)
{
    const std::optional<PenChange> change = PenChange::parse(parameters);
    if (!change)
        return false;
    change->applyTo(m_pen);
    return true;
}

std::string TerminalEmulator::penAsSgr() const
{
    std::string sgr = "0";
    static constexpr std::pair<uint16_t, const char*> attributes[] = {
        {CellFlag::Bold, ";1"},  {CellFlag::Dim, ";2"},     {CellFlag::Italic, ";3"},  {CellFlag::Underline, ";4"},
        {CellFlag::Blink, ";5"}, {CellFlag::Reverse, ";7"}, {CellFlag::Conceal, ";8"}, {CellFlag::Strike, ";9"},
        {CellFlag::DoubleUnderline, ";21"},
    };
    for (const auto& [flag, parameter] : attributes) {
        if (m_pen.flags & flag)
            sgr += parameter;
    }
    auto appendColor = [&sgr](uint32_t color, int base, int brightBase) {
        if (CellColor::isIndexed(color)) {
            const int index = int(color & 0xff);
            if (index < 8 && !(color & CellColor::NotBrightenedBit))
                sgr += ";" + std::to_string(base + index);
            else if (index >= 8 && index < 16)
                sgr += ";" + std::to_string(brightBase + index - 8);
            else
                sgr += ";" + std::to_string(base + 8) + ";5;" + std::to_string(index);
        } else if (CellColor::isRgb(color)) {
            sgr += ";" + std::to_string(base + 8) + ";2;" + std::to_string((color >> 16) & 0xff) + ";"
                   + std::to_string((color >> 8) & 0xff) + ";" + std::to_string(color & 0xff);
        }
    };
    appendColor(m_pen.foreground, 30, 90);
    appendColor(m_pen.background, 40, 100);
    return sgr;
}

void TerminalEmulator::controlSequence(std::string_view sequence, std::string_view parameters, char finalByte)
{
    if (finalByte == 'm' && applySgr(parameters))
        return;
    const auto separators = std::count_if(sequence.begin(), sequence.end(), [](char c) { return c == ';' || c == ':'; });
    if (separators >= EscapePreScanner::MaxParameters)
        return;   // libvterm would write the extra parameters out of bounds
    if (finalByte == 'm') {
        writeToVterm(sequence.data(), sequence.size());
        PenChange::completeLibvtermReading(parameters, m_pen);
        return;
    }
    if (finalByte == 'J' && parameters == "3") {
        // Erase the history, keeping the screen and the reader's place relative to the bottom.
        m_screen->clearScrollback();
        m_screen->damageAll();
        return;
    }
    if (finalByte == 'b' || finalByte == 'I' || finalByte == 'Z') {
        // Repeat and tab counts run one step at a time in libvterm: bound them by what can show.
        // Only the first parameter counts; libvterm ignores the others too, but repeats a character
        // it never saw for ever.
        if (parameters.find_first_not_of("0123456789;:") != std::string_view::npos) {
            // A leader or an intermediate makes it another sequence, which libvterm ignores; but it
            // drops control characters from inside one and would then repeat with no brake.
            if (finalByte != 'b')
                writeToVterm(sequence.data(), sequence.size());
            return;
        }
        const long long limit = finalByte == 'b' ? 1LL * m_screen->rows() * m_screen->columns() : m_screen->columns();
        long long count = 0;
        for (char c : parameters.substr(0, parameters.find_first_of(";:")))
            count = std::min(count * 10 + (c - '0'), limit);
        count = std::max(count, 1LL);
        if (finalByte != 'b') {
            const std::string bounded = "\x1b[" + std::to_string(count) + finalByte;
            writeToVterm(bounded.data(), bounded.size());
            return;
        }
        // Repeat the last character: plain text is repeated here (libvterm never saw it), and a
        // character without width is not repeated at all (libvterm would loop for ever).
        if (m_lastCharacter >= 0x20 && m_lastCharacter < 0x7f) {
            const std::string repeated(static_cast<size_t>(count), static_cast<char>(m_lastCharacter));
            if (m_scanner.textIsPlain())
                printableText(repeated.data(), repeated.size());
            else
                writeToVterm(repeated.data(), repeated.size());
        } else if (m_lastCharacter != 0 && m_lastCharacterWidth > 0) {
            // Written out again, as if typed: libvterm may not have seen it, and would repeat a
            // wide character by columns rather than characters.
            std::string repeated;
            repeated.reserve(size_t(count) * 4);
            for (long long i = 0; i < count; ++i)
                appendUtf8(repeated, m_lastCharacter);
            writeToVterm(repeated.data(), repeated.size());
        } else if (m_lastCharacterWidth > 0) {
            const std::string bounded = "\x1b[" + std::to_string(count) + finalByte;
            writeToVterm(bounded.data(), bounded.size());
        }
        return;
    }
    if (finalByte == 'n' && (parameters == "6" || parameters == "?6") && m_scanner.originMode()) {
        reportCursorPosition(parameters[0] == '?');
        return;
    }
    if (finalByte == 'p' && parameters == "?2026$") {
        m_output.append(m_outputHeld ? "\x1b[?2026;1$y" : "\x1b[?2026;2$y");
        return;
    }
    // libvterm switches screens for these but does not know them when asked.
    if (finalByte == 'p' && (parameters == "?1049$" || parameters == "?1047$")) {
        m_output.append("\x1b[").append(parameters.data(), qsizetype(parameters.size() - 1));
        m_output.append(m_screen->isAlternate() ? ";1$y" : ";2$y");
        return;
    }
    const bool privateMode = (finalByte == 'h' || finalByte == 'l') && parameters.size() > 1 && parameters[0] == '?';
    const bool set = finalByte == 'h';
    // Without left and right margins in force, CSI s and CSI u save and restore the cursor. libvterm
    // reads CSI s as setting margins (which homes the cursor) and ignores CSI u: it is given ESC 7
    // and ESC 8 instead.
    const bool savesCursor = finalByte == 's' && parameters.empty() && !m_scanner.leftRightMarginMode();
    const bool restoresCursor = finalByte == 'u' && parameters.empty();
    if (savesCursor || (privateMode && set && hasMode(parameters.substr(1), "1048|1049")))
        cursorSaved(false);
    const CellStyle penBefore = m_pen;
    if (savesCursor || restoresCursor)
        writeToVterm(restoresCursor ? "\x1b" "8" : "\x1b" "7", 2);
    else
        writeToVterm(sequence.data(), sequence.size());
    if (restoresCursor || (privateMode && !set && hasMode(parameters.substr(1), "1048|1049")))
        cursorSaved(true);
    else if (finalByte == 'u' || finalByte == 's')
        m_pen = penBefore;
    if (privateMode && hasMode(parameters.substr(1), "3")) {
        // The switch between 80 and 132 columns keeps the pane's width, but clears the screen, resets
        // the margins and homes the cursor as terminals do.
        resetMargins();
        vterm_input_write(m_vterm, "\x1b[2J\x1b[H", 7);
        updateCursorFromVterm();
    }
    keepCursorOnScreen();
    if (privateMode) {
        std::string_view list = parameters.substr(1);
        while (!list.empty()) {
            size_t end = list.find(';');
            std::string_view mode = list.substr(0, end);
            if (mode == "2026")
                setOutputHeld(finalByte == 'h');
            if (end == std::string_view::npos)
                break;
            list.remove_prefix(end + 1);
        }
    }
}

void TerminalEmulator::setOutputHeld(bool held)
{
    if (held)
        m_outputHoldLimit.start();
    else
        m_outputHoldLimit.stop();
    if (held == m_outputHeld)
        return;
    m_outputHeld = held;
    emit outputHeldChanged(held);
    if (!held)
        emit screenChanged();
}

void TerminalEmulator::noteGlyph(int row, int column, int width)
{
    const long long line = m_screen->screenTopLine() + row;
    if (column == 0 && m_wrapCandidateLine >= 0 && line == m_wrapCandidateLine + 1
        && (!m_wrapNeedsWideCharacter || width == 2)) {
        // The previous line ran into its last column (or a wide character did not fit there) and
        // the text went on here: a soft wrap.
        if (m_wrapCandidateLine >= m_screen->screenTopLine())
            m_screen->setRowWrapped(int(m_wrapCandidateLine - m_screen->screenTopLine()), true);
        else if (m_wrapCandidateLine == m_screen->screenTopLine() - 1)
            m_screen->setScrollbackLineWrapped(true);
    }
    noteTextEnd(line, column + std::max(width, 1), column);
}

// Text on `line` ended before `endColumn`; the cursor stays at `lastColumn` when it filled the row.
void TerminalEmulator::noteTextEnd(long long line, int endColumn, int lastColumn)
{
    const int columns = m_screen->columns();
    m_wrapNeedsWideCharacter = endColumn == columns - 1;
    if (endColumn >= columns) {
        m_wrapCandidateLine = line;
        m_wrapCandidateColumn = lastColumn;
    } else if (m_wrapNeedsWideCharacter) {
        m_wrapCandidateLine = line;
        m_wrapCandidateColumn = endColumn;
    } else {
        m_wrapCandidateLine = -1;
    }
}

void TerminalEmulator::resize(int rows, int columns)
{
    rows = std::clamp(rows, 1, 4096);
    columns = std::clamp(columns, 1, 4096);
    if (rows != m_screen->rows() || columns != m_screen->columns()) {
        writeToVterm("", 0);
        vterm_set_size(m_vterm, rows, columns);
        // A scrolling region or margins from the old size can lie outside the new screen, and
        // libvterm then writes out of bounds. Reset them to the whole screen, as terminals do on a
        // resize, and put the cursor back where the resize left it (setting them homes the cursor).
        updateCursorFromVterm();
        const QPoint cursor = m_cursor;
        resetMargins();
        m_cursor = cursor;
        m_vtermCursorBehind = true;
        writeToVterm("", 0);
        m_screen->damageAll();
    }
    // A program that was interrupted by a resize redraws anyway; never leave the view frozen.
    setOutputHeld(false);
    flushOutput();
    emit screenChanged();
}

void TerminalEmulator::flushOutput()
{
    if (m_output.isEmpty())
        return;
    QByteArray bytes;
    bytes.swap(m_output);
    emit bytesToSend(bytes);
}

// libvterm keeps the mode to itself: the key it would send for Up tells it.
bool TerminalEmulator::applicationCursorKeys()
{
    const qsizetype before = m_output.size();
    vterm_keyboard_key(m_vterm, VTERM_KEY_UP, VTERM_MOD_NONE);
    const bool application = QByteArrayView(m_output).sliced(before) == "\x1bOA";
    m_output.truncate(before);
    return application;
}

void TerminalEmulator::sendMouseMove(int row, int column, int modifiers)
{
    vterm_mouse_move(m_vterm, row, column, VTermModifier(modifiers));
    flushOutput();
}

void TerminalEmulator::sendMouseButton(int button, bool pressed, int modifiers)
{
    vterm_mouse_button(m_vterm, button, pressed, VTermModifier(modifiers));
    flushOutput();
}

void TerminalEmulator::beginPaste()
{
    vterm_keyboard_start_paste(m_vterm);
    flushOutput();
}

void TerminalEmulator::endPaste()
{
    vterm_keyboard_end_paste(m_vterm);
    flushOutput();
}

}  // namespace tavix::terminal
