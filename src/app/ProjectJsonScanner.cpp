/*
 * Reads the stored project list in a single forward pass. A Scanner holds a cursor over the bytes
 * of `json`, and projects() drives the generic list() and object() readers. Their callbacks send
 * each key to a typed value reader that moves the same cursor on. Every reader returns false on
 * anything it does not accept, and that false travels up unchanged, so the whole read gives none.
 * Each object's keys are tracked in a bit set, so a repeated key fails and required keys can be
 * checked at the object's end. Page content is not decoded: its Base64 text is handed on as an
 * offset and length into `json`, and the terminal state is cut out and parsed by the general JSON
 * reader.
 */
#include "app/ProjectJsonScanner.h"

#include "app/ProjectJson.h"
#include "platform/HexDigit.h"
#include "terminal/TerminalState.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

#include <charconv>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

// Which bytes may stand in Base64 text before its padding.
struct Base64Alphabet {
    // Marks A–Z, a–z, 0–9, '+' and '/' as members; every other byte, including '=', backslash and
    // control characters, stays false.
    Base64Alphabet()
    {
        for (int c = 0; c < 256; ++c)
            member[c] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
    }
    bool member[256];
};

// Standard Base64 as ProjectJson::contentFromBase64 takes it: whole groups of four, at most two
// "=" and only at the end.
bool isStandardBase64(QByteArrayView text)
{
    // A function-local static, so the table is filled on the first call only.
    static const Base64Alphabet alphabet;
    // The length must be a multiple of four, so seven characters fail at once.
    if (text.size() % 4 != 0)
        return false;
    qsizetype end = text.size();
    // Steps back over at most two trailing '=': for "QQ==" end becomes 2. A third '=', or one
    // earlier in the text, is then checked as an ordinary byte and fails the alphabet.
    for (int padding = 0; padding < 2 && end > 0 && text[end - 1] == '='; ++padding)
        --end;
    const auto* data = reinterpret_cast<const unsigned char*>(text.data());
    bool valid = true;
    // Every byte before the padding is tested, with no early exit; a single byte outside the
    // alphabet makes the result false.
    for (qsizetype i = 0; i < end; ++i)
        valid &= alphabet.member[data[i]];
    return valid;
}

// Holds a reference to the document and a cursor m_p that only moves forward between m_begin and
// m_end. A Scanner must not outlive `json`, and it serves one read.
class Scanner {
public:
    explicit Scanner(const QByteArray& json)
        : m_json(json)
        , m_begin(json.constData())
        , m_p(m_begin)
        , m_end(m_begin + json.size())
    {
    }

    // The top level must be a list of projects with nothing but whitespace after it; trailing
    // bytes, such as a second array, give none.
    std::optional<QList<Project>> projects()
    {
        QList<Project> projects;
        const bool read = list([&] {
            auto project = this->project();
            if (project)
                projects.append(std::move(*project));
            return project.has_value();
        });
        skipWhitespace();
        // A failed element or leftover bytes both discard everything read so far.
        if (!read || m_p != m_end)
            return std::nullopt;
        return projects;
    }

private:
    // The keys of one object, each allowed once.
    template <class Key>
    class SeenKeys {
    public:
        // Sets the key's bit and reports whether it was clear before: the first "name" gives true,
        // a second one gives false, which fails the object.
        bool first(Key key) { return !(std::exchange(m_seen, m_seen | bit(key)) & bit(key)); }
        bool all(std::initializer_list<Key> keys) const
        {
            for (Key key : keys) {
                if (!(m_seen & bit(key)))
                    return false;
            }
            return true;
        }

    private:
        // One bit per enumerator, so a key enum may have only as many values as `unsigned` has
        // bits; ProjectKey uses six and PageKey eight.
        static unsigned bit(Key key) { return 1u << unsigned(key); }
        unsigned m_seen = 0;
    };

    enum class ProjectKey { id, name, createdAt, updatedAt, terminalState, pages };
    enum class PageKey { id, projectID, title, content, createdAt, updatedAt, status, sharedAt };

    // Each known key is read straight into its field. An unknown key returns false, so a document
    // with keys this reader does not know gives none here.
    std::optional<Project> project()
    {
        Project project;
        SeenKeys<ProjectKey> seen;
        const bool read = object([&](QByteArrayView key) {
            if (key == "id")
                return seen.first(ProjectKey::id) && uuid(project.id);
            if (key == "name")
                return seen.first(ProjectKey::name) && text(project.name);
            if (key == "createdAt")
                return seen.first(ProjectKey::createdAt) && date(project.createdAt);
            if (key == "updatedAt")
                return seen.first(ProjectKey::updatedAt) && date(project.updatedAt);
            if (key == "terminalState")
                return seen.first(ProjectKey::terminalState) && terminalState(project.terminalState);
            // Pages are read as a nested list and appended in document order.
            if (key == "pages") {
                return seen.first(ProjectKey::pages) && list([&] {
                    auto page = this->page();
                    if (page)
                        project.pages.append(std::move(*page));
                    return page.has_value();
                });
            }
            return false;
        });
        using enum ProjectKey;
        // All six keys are required; a missing one gives none even if every value read well.
        if (!read || !seen.all({ id, name, createdAt, updatedAt, terminalState, pages }))
            return std::nullopt;
        return project;
    }

    // Same scheme as project(). "sharedAt" is accepted but is not among the required keys, so a
    // page without it keeps sharedAt empty.
    std::optional<Page> page()
    {
        Page page;
        SeenKeys<PageKey> seen;
        const bool read = object([&](QByteArrayView key) {
            if (key == "id")
                return seen.first(PageKey::id) && uuid(page.id);
            if (key == "projectID")
                return seen.first(PageKey::projectID) && uuid(page.projectID);
            if (key == "title")
                return seen.first(PageKey::title) && text(page.title);
            if (key == "content")
                return seen.first(PageKey::content) && content(page.content);
            if (key == "createdAt")
                return seen.first(PageKey::createdAt) && date(page.createdAt);
            if (key == "updatedAt")
                return seen.first(PageKey::updatedAt) && date(page.updatedAt);
            if (key == "status")
                return seen.first(PageKey::status) && status(page.status);
            if (key == "sharedAt")
                return seen.first(PageKey::sharedAt) && optionalDate(page.sharedAt);
            return false;
        });
        using enum PageKey;
        if (!read || !seen.all({ id, projectID, title, content, createdAt, updatedAt, status }))
            return std::nullopt;
        return page;
    }

    // ---- structure -------------------------------------------------------------------------------

    void skipWhitespace()
    {
        // Only the four whitespace characters that JSON allows.
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
    }

    // Skips whitespace first, so callers never skip it themselves before a structural character.
    bool take(char c)
    {
        skipWhitespace();
        if (m_p == m_end || *m_p != c)
            return false;
        ++m_p;
        return true;
    }

    // "[" element ("," element)* "]", or "[]".
    template <class Element>
    bool list(Element element)
    {
        if (!take('['))
            return false;
        if (take(']'))
            return true;
        // A trailing comma, as in "[a,]", makes element() fail on the "]".
        do {
            if (!element())
                return false;
        } while (take(','));
        return take(']');
    }

    // "{" key ":" value ("," key ":" value)* "}", or "{}"; the keys are read plainly, unescaped.
    template <class Member>
    bool object(Member member)
    {
        if (!take('{'))
            return false;
        if (take('}'))
            return true;
        do {
            QByteArrayView key;
            // Keys must be plain strings; an escaped key fails the object rather than being
            // unescaped.
            if (!take('"') || !plainString(key) || !take(':'))
                return false;
            // The value readers that do not begin with take() (date, optionalDate, terminalState)
            // rely on this whitespace skip.
            skipWhitespace();
            if (!member(key))
                return false;
        } while (take(','));
        return take('}');
    }

    // After the opening quote: the characters up to the closing quote, unchecked.
    bool rawString(QByteArrayView& inside)
    {
        // Finds the next quote byte without regard to escapes, so in "a\"b" it stops after the
        // backslash. plainString and isStandardBase64 both reject that backslash, so such a string
        // never passes as read.
        const char* close = static_cast<const char*>(std::memchr(m_p, '"', size_t(m_end - m_p)));
        if (!close)
            return false;
        inside = QByteArrayView(m_p, close - m_p);
        m_p = close + 1;
        return true;
    }

    // The same when no character is escaped or a control character.
    bool plainString(QByteArrayView& inside)
    {
        if (!rawString(inside))
            return false;
        for (const char c : inside) {
            // JSON does not allow control characters below 0x20 raw inside strings.
            if (c == '\\' || static_cast<unsigned char>(c) < 0x20)
                return false;
        }
        return true;
    }

    // ---- values ----------------------------------------------------------------------------------

    bool text(QString& out)
    {
        if (!take('"'))
            return false;
        // Fast path: it scans a run of bytes that are not a quote, backslash or control character.
        // If the run ends at the closing quote and every byte was below 0x80, the text is ASCII,
        // and Latin-1 conversion gives the same string.
        const char* start = m_p;
        bool ascii = true;
        while (m_p < m_end && *m_p != '"' && *m_p != '\\' && static_cast<unsigned char>(*m_p) >= 0x20)
            ascii &= static_cast<unsigned char>(*m_p++) < 0x80;
        if (m_p < m_end && *m_p == '"' && ascii) {
            out = QString::fromLatin1(start, m_p++ - start);
            return true;
        }
        // Otherwise the run so far starts a UTF-8 buffer, and each escape is decoded into it,
        // followed by the next plain run.
        QByteArray utf8(start, m_p - start);
        while (m_p < m_end && *m_p == '\\') {
            ++m_p;
            if (!escape(utf8))
                return false;
            const char* run = m_p;
            while (m_p < m_end && *m_p != '"' && *m_p != '\\' && static_cast<unsigned char>(*m_p) >= 0x20)
                ++m_p;
            utf8.append(run, m_p - run);
        }
        // A raw control character stops the runs without reaching a quote, so it fails here, as
        // does a missing closing quote.
        if (m_p == m_end || *m_p++ != '"')
            return false;
        // The whole buffer is decoded statelessly; invalid UTF-8 sets hasError, and the string is
        // refused.
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        out = decoder.decode(utf8);
        return !decoder.hasError();
    }

    // After a backslash: appends the character it stands for, as UTF-8.
    bool escape(QByteArray& utf8)
    {
        if (m_p == m_end)
            return false;
        const char c = *m_p++;
        switch (c) {
        case '"': case '\\': case '/': utf8 += c; return true;
        case 'b': utf8 += '\b'; return true;
        case 'f': utf8 += '\f'; return true;
        case 'n': utf8 += '\n'; return true;
        case 'r': utf8 += '\r'; return true;
        case 't': utf8 += '\t'; return true;
        case 'u': break;
        default: return false;
        }
        char16_t unit = 0;
        if (!hexUnit(unit))
            return false;
        if (QChar::isLowSurrogate(unit))
            return false;
        if (!QChar::isHighSurrogate(unit)) {
            utf8 += QString(QChar(unit)).toUtf8();
            return true;
        }
        char16_t low = 0;
        if (m_end - m_p < 2 || m_p[0] != '\\' || m_p[1] != 'u')
            return false;
        m_p += 2;
        if (!hexUnit(low) || !QChar::isLowSurrogate(low))
            return false;
        const QChar pair[] = { QChar(unit), QChar(low) };
        utf8 += QString(pair, 2).toUtf8();
        return true;
    }

    bool hexUnit(char16_t& unit)
    {
        // Needs four bytes left. Each must give a non-negative hexDigitValue, and the digits are
        // combined most significant first, so "00e9" gives 0xE9.
        if (m_end - m_p < 4)
            return false;
        unsigned value = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = hexDigitValue(static_cast<unsigned char>(*m_p++));
            if (digit < 0)
                return false;
            value = value * 16 + unsigned(digit);
        }
        unit = char16_t(value);
        return true;
    }

    bool uuid(QUuid& out)
    {
        QByteArrayView inside;
        if (!take('"') || !plainString(inside))
            return false;
        // Latin-1 widening keeps each byte as one character; uuidFromText accepts only the
        // 8-4-4-4-12 form, so anything else fails the page or project.
        const auto id = ProjectJson::uuidFromText(QString::fromLatin1(inside));
        if (id)
            out = *id;
        return id.has_value();
    }

    bool status(PageStatus& out)
    {
        QByteArrayView inside;
        if (!take('"') || !plainString(inside))
            return false;
        // The raw text must name a status that pageStatusFromRawValue knows; otherwise the page
        // fails.
        const auto status = pageStatusFromRawValue(QString::fromLatin1(inside));
        if (status)
            out = *status;
        return status.has_value();
    }

    bool content(PageContentBytes& out)
    {
        QByteArrayView inside;
        // The alphabet leaves out escapes and control characters.
        if (!take('"') || !rawString(inside) || !isStandardBase64(inside))
            return false;
        // The content stays in the document: the Base64 text's offset from m_begin and its length
        // are passed along with `json`, and nothing is decoded here.
        out = PageContentBytes::fromStoredBase64(m_json, inside.data() - m_begin, inside.size());
        return true;
    }

    // A JSON number. Whole numbers read as 64-bit integers first, as the general reader reads them.
    bool date(Timestamp& out)
    {
        skipWhitespace();
        const char* start = m_p;
        // Follows the JSON number grammar by hand: an optional minus, a single 0 or a run of
        // digits, then an optional fraction and exponent, each needing at least one digit.
        if (m_p < m_end && *m_p == '-')
            ++m_p;
        if (m_p == m_end || !isDigit(*m_p))
            return false;
        // A leading 0 is taken alone, so "012" stops after the 0, and the following "1" then fails
        // the enclosing object.
        if (*m_p == '0')
            ++m_p;
        else
            skipDigits();
        bool whole = true;
        if (m_p < m_end && *m_p == '.') {
            whole = false;
            ++m_p;
            if (!skipDigits())
                return false;
        }
        if (m_p < m_end && (*m_p == 'e' || *m_p == 'E')) {
            whole = false;
            ++m_p;
            if (m_p < m_end && (*m_p == '+' || *m_p == '-'))
                ++m_p;
            if (!skipDigits())
                return false;
        }
        // A whole number goes through 64-bit from_chars, so 1700000000 reads exactly, and one too
        // big for qint64 reports an error and fails instead of being rounded.
        if (whole) {
            qint64 integer = 0;
            const auto [end, error] = std::from_chars(start, m_p, integer);
            if (error != std::errc() || end != m_p)
                return false;
            out = Timestamp(integer);
            return true;
        }
        // With a fraction or an exponent, as in "1.5e3", the value is read as a double (1500);
        // out-of-range or non-finite values fail.
        double value = 0;
        const auto [end, error] = std::from_chars(start, m_p, value);
        if (error != std::errc() || end != m_p || !std::isfinite(value))
            return false;
        out = value;
        return true;
    }

    bool optionalDate(std::optional<Timestamp>& out)
    {
        // The literal null clears the date; anything else must be a number.
        if (m_end - m_p >= 4 && std::memcmp(m_p, "null", 4) == 0) {
            m_p += 4;
            out.reset();
            return true;
        }
        Timestamp value = 0;
        if (!date(value))
            return false;
        out = value;
        return true;
    }

    // The nested object, read by the general JSON reader from its own bytes.
    bool terminalState(std::shared_ptr<TerminalState>& out)
    {
        // Remembers where the object begins, lets skipObject find its end, then parses just that
        // slice; fromRawData wraps the bytes without copying them.
        const char* start = m_p;
        if (!skipObject())
            return false;
        QJsonParseError error {};
        const QJsonDocument document
            = QJsonDocument::fromJson(QByteArray::fromRawData(start, m_p - start), &error);
        // The slice must parse as a JSON object, and TerminalState::fromJson must return non-null,
        // or the project fails.
        if (error.error != QJsonParseError::NoError || !document.isObject())
            return false;
        out = TerminalState::fromJson(document.object());
        return out != nullptr;
    }

    // Past the object that starts here, matching brackets outside strings; its contents are
    // checked by whoever reads it.
    bool skipObject()
    {
        // Counts braces and brackets together without checking that they pair up; the general
        // parse of the slice rejects a mismatch afterwards.
        if (m_p == m_end || *m_p != '{')
            return false;
        int depth = 0;
        while (m_p < m_end) {
            const char c = *m_p++;
            // Strings are stepped over so that brackets inside them are not counted; a backslash
            // skips the byte after it, so an escaped quote does not end the string.
            if (c == '"') {
                while (m_p < m_end && *m_p != '"')
                    m_p += *m_p == '\\' ? 2 : 1;
                // An unterminated string, or an escape at the very end, fails.
                if (m_p >= m_end)
                    return false;
                ++m_p;
            } else if (c == '{' || c == '[') {
                ++depth;
            } else if (c == '}' || c == ']') {
                // Depth returns to zero at the brace that closes the first one, leaving m_p just
                // past it.
                if (--depth == 0)
                    return true;
            }
        }
        // The document ended inside the object.
        return false;
    }

    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    bool skipDigits()
    {
        const char* start = m_p;
        while (m_p < m_end && isDigit(*m_p))
            ++m_p;
        // True only if at least one digit was consumed, which the fraction and exponent need.
        return m_p > start;
    }

    const QByteArray& m_json;
    const char* m_begin;
    const char* m_p;
    const char* m_end;
};

} // namespace

namespace ProjectJsonScanner {

// Each call builds a fresh Scanner, so reads share no state.
std::optional<QList<Project>> read(const QByteArray& json)
{
    return Scanner(json).projects();
}

} // namespace ProjectJsonScanner
