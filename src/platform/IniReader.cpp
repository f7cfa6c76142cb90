#include "platform/IniReader.h"

#include "platform/HexDigit.h"

#include <cstring>
#include <variant>

namespace {

int hexValue(char c)
{
    return hexDigitValue(static_cast<unsigned char>(c));
}

bool isPlainKeyCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
        || c == '.';
}

// A key or section name: plain characters, "\" for "/", "%XX" and "%UXXXX" for any other character.
std::optional<QString> unescapedKey(QByteArrayView raw)
{
    QString key;
    for (qsizetype i = 0; i < raw.size();) {
        const char c = raw[i];
        if (isPlainKeyCharacter(c)) {
            key += QLatin1Char(c);
            ++i;
        } else if (c == '\\') {
            key += u'/';
            ++i;
        } else if (c == '%') {
            const bool wide = i + 1 < raw.size() && raw[i + 1] == 'U';
            const qsizetype first = i + (wide ? 2 : 1);
            const qsizetype digits = wide ? 4 : 2;
            if (first + digits > raw.size())
                return std::nullopt;
            int value = 0;
            for (qsizetype d = first; d < first + digits; ++d) {
                const int digit = hexValue(raw[d]);
                if (digit < 0)
                    return std::nullopt;
                value = value * 16 + digit;
            }
            key += QChar(char16_t(value));
            i = first + digits;
        } else {
            return std::nullopt;
        }
    }
    return key.isEmpty() ? std::nullopt : std::optional<QString>(key);
}

// The escapes that stand for one character; numbers are read separately.
std::optional<char> simpleEscape(char c)
{
    switch (c) {
    case 'a': return '\a';
    case 'b': return '\b';
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    case 'v': return '\v';
    case '"':
    case '\'':
    case '?':
    case '\\':
    case ';':
    case ',':
        return c;
    default:
        return std::nullopt;
    }
}

// Which bytes end a plain run: a backslash, a quote, a control character, and in a byte value
// anything from 0x80 up (a UTF-8 character is not one byte).
struct RunStops {
    explicit RunStops(bool bytes)
    {
        for (int c = 0; c < 256; ++c)
            stops[c] = c < 0x20 || c == '"' || c == '\\' || (bytes && c >= 0x80);
    }
    bool stops[256];
};

// The inside of a quoted value, without its quotes. Plain runs are UTF-8 in text and Latin-1 in
// bytes; numeric escapes read as QSettings reads them (hexadecimal after "\x", octal after "\0" to
// "\7", as many digits as follow). Each plain run goes to `takeRun(bytes)` and each escaped
// character to `take(code)`. False for anything QSettings would read otherwise.
template <class TakeCharacter, class TakeRun>
bool readQuoted(QByteArrayView inside, bool bytes, TakeCharacter take, TakeRun takeRun)
{
    static const RunStops textStops(false), byteStops(true);
    const bool* stops = (bytes ? byteStops : textStops).stops;
    const auto* data = reinterpret_cast<const unsigned char*>(inside.data());
    const qsizetype size = inside.size();
    qsizetype i = 0;
    while (i < size) {
        qsizetype runEnd = i;
        while (runEnd < size && !stops[data[runEnd]])
            ++runEnd;
        if (runEnd > i)
            takeRun(QByteArrayView(data + i, runEnd - i));
        i = runEnd;
        if (i == size)
            break;
        if (data[i] != '\\' || i + 1 == size)
            return false; // a quote inside, a control or UTF-8 character, or a lone backslash at the end
        const char escape = char(data[i + 1]);
        i += 2;
        if (const auto simple = simpleEscape(escape)) {
            take(static_cast<unsigned char>(*simple));
            continue;
        }
        const bool hex = escape == 'x';
        if (!hex && (escape < '0' || escape > '7'))
            return false;
        int value = hex ? 0 : escape - '0';
        const qsizetype digitsFrom = i;
        while (i < size) {
            const char c = char(data[i]);
            const int digit = hex ? hexValue(c) : (c >= '0' && c <= '7' ? c - '0' : -1);
            if (digit < 0)
                break;
            value = value * (hex ? 16 : 8) + digit;
            if (value > 0xFF)
                return false;
            ++i;
        }
        if (hex && i == digitsFrom)
            return false;
        take(value);
    }
    return true;
}

// Where a byte value stands in the file once its escapes are undone in place.
struct BytesInFile {
    qsizetype offset = 0;
    qsizetype size = 0;
};

// A value is either text or bytes; the bytes are unescaped where they stand in `file`, which is
// never longer than their escaped form, so that a large value costs no second buffer.
using Value = std::variant<QString, BytesInFile>;

std::optional<Value> readValue(QByteArray& file, qsizetype from, qsizetype to)
{
    const QByteArrayView quoted(file.constData() + from, to - from);
    if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"')
        return std::nullopt;
    const QByteArrayView inside = quoted.sliced(1, quoted.size() - 2);
    constexpr QByteArrayView bytesOpening("@ByteArray(");
    if (inside.startsWith(bytesOpening)) {
        const qsizetype offset = from + 1 + bytesOpening.size();
        char* const begin = file.data() + offset;
        char* out = begin;
        const bool read = readQuoted(QByteArrayView(begin, inside.size() - bytesOpening.size()), true,
            [&out](int code) { *out++ = char(code); },
            [&out](QByteArrayView run) {
                std::memmove(out, run.data(), size_t(run.size()));
                out += run.size();
            });
        if (!read || out == begin || out[-1] != ')')
            return std::nullopt;
        return BytesInFile { offset, out - begin - 1 };
    }
    QString text;
    const bool read = readQuoted(inside, false, [&text](int code) { text += QChar(char16_t(code)); },
        [&text](QByteArrayView run) { text += QString::fromUtf8(run); });
    if (!read)
        return std::nullopt;
    if (text.startsWith(u'@')) {
        if (!text.startsWith(QStringLiteral("@@")))
            return std::nullopt; // a typed value other than bytes
        text.remove(0, 1);
    }
    return text;
}

// The byte values out of the file: copies, except the largest, which keeps the file's own memory.
void takeBytes(QByteArray file, const QMap<QString, BytesInFile>& bytes, QMap<QString, QVariant>& values)
{
    auto largest = bytes.cend();
    for (auto it = bytes.cbegin(); it != bytes.cend(); ++it) {
        if (largest == bytes.cend() || it->size > largest->size)
            largest = it;
    }
    for (auto it = bytes.cbegin(); it != bytes.cend(); ++it) {
        if (it != largest)
            values.insert(it.key(), QByteArray(file.constData() + it->offset, it->size));
    }
    if (largest == bytes.cend())
        return;
    // Cutting at the front of an unshared array moves its start; nothing is copied.
    file.truncate(largest->offset + largest->size);
    file.remove(0, largest->offset);
    values.insert(largest.key(), file);
}

} // namespace

std::optional<QMap<QString, QVariant>> readOwnIni(QByteArray fileText)
{
    QMap<QString, QVariant> values;
    QMap<QString, BytesInFile> bytes;
    fileText.detach(); // written in place below
    QString section;
    bool inSection = false;
    for (qsizetype start = 0; start < fileText.size();) {
        const char* newline = static_cast<const char*>(
            std::memchr(fileText.constData() + start, '\n', size_t(fileText.size() - start)));
        const qsizetype end = newline ? newline - fileText.constData() : fileText.size();
        const QByteArrayView line(fileText.constData() + start, end - start);
        start = end + 1;
        if (line.isEmpty())
            continue;
        if (line.front() == '[') {
            if (line.back() != ']')
                return std::nullopt;
            const QByteArrayView name = line.sliced(1, line.size() - 2);
            if (name == "General") {
                section.clear();
            } else {
                // "%General" and other spellings of "general" mean something else to QSettings.
                if (name.compare("general", Qt::CaseInsensitive) == 0 || name.startsWith('%'))
                    return std::nullopt;
                const auto unescaped = unescapedKey(name);
                if (!unescaped)
                    return std::nullopt;
                section = *unescaped;
            }
            inSection = true;
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (!inSection || equals <= 0)
            return std::nullopt;
        const auto name = unescapedKey(line.first(equals));
        if (!name)
            return std::nullopt;
        const qsizetype lineStart = line.data() - fileText.constData();
        const auto value = readValue(fileText, lineStart + equals + 1, lineStart + line.size());
        if (!value)
            return std::nullopt;
        const QString key = section.isEmpty() ? *name : section + u'/' + *name;
        if (values.contains(key) || bytes.contains(key))
            return std::nullopt;
        if (const auto* text = std::get_if<QString>(&*value))
            values.insert(key, *text);
        else
            bytes.insert(key, std::get<BytesInFile>(*value));
    }
    takeBytes(std::move(fileText), bytes, values);
    return values;
}
