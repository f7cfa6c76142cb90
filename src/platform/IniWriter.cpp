/*
 * Turns a map of settings into INI text: keys are grouped into sections by the part before their
 * first slash, and sections and keys come out in sorted order. writeIni builds one map per
 * section, then streams each header and each key=value line through IniOutput. IniOutput gathers
 * small pieces and hands large ones straight to the device. ValueEscaper turns value bytes into
 * quoted, escaped text and keeps a flag between calls, so an escape at the end of one piece still
 * guards a hex digit at the start of the next. The result is false once any device write came up
 * short, and every write after that is skipped.
 */
#include "platform/IniWriter.h"

#include <QStringList>

namespace {

// Indexed by a nibble from 0 to 15, so the trailing NUL is never read; these are the uppercase
// digits used in key escapes.
constexpr char kHexDigits[] = "0123456789ABCDEF";

// Collects small pieces and hands long plain runs straight to the device.
class IniOutput {
public:
    // Holds a reference only, so the device must outlive this object.
    explicit IniOutput(QIODevice& device)
        : m_device(device)
    {
    }

    void append(char c) { m_buffer += c; }
    void append(const char* text) { m_buffer += text; }
    void append(const QByteArray& bytes) { append(bytes.constData(), bytes.size()); }
    // Pieces under 64 KiB are copied into the buffer, which is flushed once it reaches 64 KiB. A
    // larger piece first flushes the buffer, so the order is kept, and then goes to the device
    // uncopied. For example, 100 buffered bytes followed by a 70000-byte run give two writes: the
    // 100 bytes, then the run.
    void append(const char* data, qsizetype size)
    {
        if (size < kDirectWrite) {
            m_buffer.append(data, size);
            if (m_buffer.size() >= kDirectWrite)
                flush();
            return;
        }
        flush();
        write(data, size);
    }

    // Must be called after the last append, or up to 64 KiB of buffered text is never written. It
    // returns whether every write was complete.
    bool finish()
    {
        flush();
        return m_ok;
    }

private:
    static constexpr qsizetype kDirectWrite = 1 << 16;

    void flush()
    {
        write(m_buffer.constData(), m_buffer.size());
        m_buffer.clear();
    }

    // After the first short write, m_ok stays false and nothing more is written, so the output
    // stops there instead of going on with a gap. Empty writes are skipped.
    void write(const char* data, qsizetype size)
    {
        if (m_ok && size > 0)
            m_ok = m_device.write(data, size) == size;
    }

    QIODevice& m_device;
    QByteArray m_buffer;
    bool m_ok = true;
};

// The escapes the reader undoes. '/' becomes a backslash, and the plain key characters are copied.
// Any other character up to 0xFF becomes "%XX" and anything wider becomes "%UXXXX", both with
// uppercase digits. For example, a space gives "%20", U+00E9 gives "%E9" and U+20AC gives
// "%U20AC". The key is walked one UTF-16 unit at a time, so each half of a surrogate pair gets its
// own "%U" escape.
void appendEscapedKey(IniOutput& out, QStringView key)
{
    for (const QChar c : key) {
        const char16_t ch = c.unicode();
        if (ch == '/') {
            out.append('\\');
        } else if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_'
                   || ch == '-' || ch == '.') {
            out.append(char(ch));
        } else if (ch <= 0xFF) {
            out.append('%');
            out.append(kHexDigits[ch / 16]);
            out.append(kHexDigits[ch % 16]);
        } else {
            out.append("%U");
            // Shifts 12, 8, 4 and 0 take the four nibbles, the most significant first.
            for (int shift = 12; shift >= 0; shift -= 4)
                out.append(kHexDigits[(ch >> shift) & 15]);
        }
    }
}

bool isHexDigit(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Writes lowercase digits with no padding, one or two of them: 0x05 gives "\x5" and 0xAB gives
// "\xab". Because the number of digits varies, a hex digit right after this escape must itself be
// escaped.
void appendHexEscape(IniOutput& out, unsigned char c)
{
    out.append("\\x");
    out.append(QByteArray::number(c, 16));
}

// Escapes `bytes` the way QSettings does. They are Latin-1 inside a byte value (every byte from
// 0x7F up escaped) and UTF-8 in a text value (copied as they are). After a numeric escape a hex
// digit must be escaped too, or it would read as part of the number.
class ValueEscaper {
public:
    ValueEscaper(IniOutput& out, bool latin1)
        : m_out(out)
        , m_plain(plainTable(latin1))
    {
    }

    // Copies each longest run of plain bytes in one call and escapes the single byte that stops
    // it. The flag outlives the call, so pieces handed in separately read as one stream. For
    // example, bytes 0x01 then '4' give "\x1" and then "\x34", not "\x14".
    void append(const QByteArray& bytes)
    {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
        const qsizetype size = bytes.size();
        qsizetype i = 0;
        while (i < size) {
            // The flag stays set after this escape, since a further digit would again join the
            // number: 0x01 followed by "45" gives "\x1\x34\x35".
            if (m_escapeNextIfHexDigit && isHexDigit(p[i])) {
                appendHexEscape(m_out, p[i++]);
                continue;
            }
            // A byte that is not a hex digit cannot extend the previous number, so plain output
            // can go on.
            m_escapeNextIfHexDigit = false;
            qsizetype runEnd = i;
            while (runEnd < size && isPlain(p[runEnd]))
                ++runEnd;
            m_out.append(reinterpret_cast<const char*>(p + i), runEnd - i);
            i = runEnd;
            if (i < size)
                appendEscaped(p[i++]);
        }
    }

private:
    bool isPlain(unsigned char c) const { return m_plain[c]; }

    // Bytes copied as they are, per mode.
    struct PlainTable {
        // Bytes below 0x20, the quote and the backslash are always escaped; in Latin-1 mode every
        // byte from 0x7F up is escaped as well.
        explicit PlainTable(bool latin1)
        {
            for (int c = 0; c < 256; ++c)
                plain[c] = c >= 0x20 && c != '"' && c != '\\' && !(latin1 && c >= 0x7F);
        }
        bool plain[256];
    };
    static const bool* plainTable(bool latin1)
    {
        // Function-local statics, built once on first use.
        static const PlainTable latin1Table(true), utf8Table(false);
        return latin1 ? latin1Table.plain : utf8Table.plain;
    }

    // Single bytes that stop a run. Controls with a letter escape use that letter. NUL becomes
    // "\0", which the reader takes as octal with as many digits as follow, so the flag is set;
    // octal digits are all hex digits. Every other byte, such as 0x01, or 0x7F and up in byte
    // values, becomes a "\x" escape, which sets the flag.
    void appendEscaped(unsigned char c)
    {
        switch (c) {
        case '\0': m_out.append("\\0"); m_escapeNextIfHexDigit = true; break;
        case '\a': m_out.append("\\a"); break;
        case '\b': m_out.append("\\b"); break;
        case '\f': m_out.append("\\f"); break;
        case '\n': m_out.append("\\n"); break;
        case '\r': m_out.append("\\r"); break;
        case '\t': m_out.append("\\t"); break;
        case '\v': m_out.append("\\v"); break;
        case '"':
        case '\\':
            m_out.append('\\');
            m_out.append(char(c));
            break;
        default:
            appendHexEscape(m_out, c);
            m_escapeNextIfHexDigit = true;
        }
    }

    IniOutput& m_out;
    const bool* m_plain;
    bool m_escapeNextIfHexDigit = false;
};

void appendText(IniOutput& out, const QString& text)
{
    // A fresh escaper for each text, so a flag from an earlier text or list item never carries
    // over. Non-Latin-1 mode lets the UTF-8 bytes through unchanged.
    ValueEscaper escaper(out, false);
    // A text that begins with "@" gets a second one, so it never reads as a typed value.
    escaper.append(text.startsWith(u'@') ? "@" + text.toUtf8() : text.toUtf8());
}

// Quoted always: then commas, semicolons and edge spaces need no further care.
void appendValue(IniOutput& out, const QVariant& value)
{
    out.append('"');
    // One escaper covers the whole "@ByteArray(...)" form, so the flag carries across the opening
    // and the closing parenthesis.
    if (value.typeId() == QMetaType::QByteArray) {
        ValueEscaper escaper(out, true);
        escaper.append("@ByteArray(");
        escaper.append(value.toByteArray());
        escaper.append(")");
    } else if (value.typeId() == QMetaType::QStringList) {
        const QStringList list = value.toStringList();
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (i > 0)
                out.append("\", \"");
            appendText(out, list[i]);
        }
    } else {
        appendText(out, value.toString());
    }
    out.append('"');
}

} // namespace

// For example, key "a/b/c" goes into section "a" as key "b/c", which appendEscapedKey writes as
// "b\c", and key "x" goes under [General]. A section named "general" in any case is written
// "%General" so that it does not merge with the top-level keys. The empty section name sorts
// first, so [General] leads.
bool writeIni(const QMap<QString, QVariant>& settings, QIODevice& device)
{
    // Section name -> keys inside it, in key order; top-level keys go to [General].
    QMap<QString, QMap<QString, QVariant>> sections;
    for (auto it = settings.cbegin(); it != settings.cend(); ++it) {
        const qsizetype slash = it.key().indexOf(u'/');
        if (slash < 0)
            sections[QString()].insert(it.key(), it.value());
        else
            sections[it.key().left(slash)].insert(it.key().mid(slash + 1), it.value());
    }

    IniOutput out(device);
    bool first = true;
    for (auto section = sections.cbegin(); section != sections.cend(); ++section) {
        // A blank line separates sections; none comes before the first section or after the last.
        if (!first)
            out.append('\n');
        first = false;
        out.append('[');
        if (section.key().isEmpty())
            out.append("General");
        else if (section.key().compare(u"General", Qt::CaseInsensitive) == 0)
            out.append("%General");
        else
            appendEscapedKey(out, section.key());
        out.append("]\n");
        for (auto it = section->cbegin(); it != section->cend(); ++it) {
            appendEscapedKey(out, it.key());
            out.append('=');
            appendValue(out, it.value());
            out.append('\n');
        }
    }
    return out.finish();
}
