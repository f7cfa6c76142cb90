/*
 * Converts the list of projects and their pages to and from the stored JSON array. Writing is done
 * by hand through JsonWriter, which appends into a caller-owned buffer and copies each page's
 * Base64 text straight from PageContentBytes. encodeInto estimates the size first so the buffer is
 * reserved once, and reports failure when a date is not finite. Reading first tries
 * ProjectJsonScanner, then a general QJsonDocument path whose templates also read the legacy
 * format with plain-text content. One malformed project or page rejects the whole list.
 */
#include "app/ProjectJson.h"

#include "app/ProjectJsonScanner.h"
#include "platform/Graphemes.h"
#include "terminal/TerminalState.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace {

// ---- writing -------------------------------------------------------------------------------------
// The list is written by hand rather than through QJsonDocument: page contents are large Base64
// strings that can go straight into the output without a round trip through QString.

class JsonWriter {
public:
    // Writes into `out`, reusing its memory when nobody else shares it.
    JsonWriter(QByteArray& out, qsizetype expectedSize)
        : m_out(out)
    {
        // If the buffer shares its data with another array, it is replaced first, so clearing it
        // never copies the old contents.
        if (!m_out.isDetached())
            m_out = QByteArray();
        m_out.resize(0); // keeps the capacity
        m_out.reserve(expectedSize);
    }

    bool ok() const { return m_ok; }

    void raw(const char* text) { m_out += text; }

    void key(const char* name)
    {
        m_out += '"';
        m_out += name;
        m_out += "\":";
    }

    void string(const QString& text)
    {
        const QByteArray utf8 = text.toUtf8();
        m_out += '"';
        for (const char c : utf8) {
            const unsigned char u = static_cast<unsigned char>(c);
            if (c == '"' || c == '\\') {
                m_out += '\\';
                m_out += c;
            } else if (u < 0x20) {
                static const char hex[] = "0123456789abcdef";
                // The trailing zero lets += read the array as a C string.
                const char escape[] = { '\\', 'u', '0', '0', hex[u >> 4], hex[u & 15], 0 };
                m_out += escape;
            } else {
                m_out += c;
            }
        }
        m_out += '"';
    }

    // Base64 text never needs escaping.
    void base64(const PageContentBytes& content)
    {
        m_out += '"';
        content.appendBase64(m_out);
        m_out += '"';
    }

    void number(double value)
    {
        // JSON has no form for NaN or infinity. The writer flags the failure and keeps going, and
        // encodeInto returns false.
        if (!std::isfinite(value)) {
            m_ok = false;
            return;
        }
        // Writes the shortest text that reads back as the same double.
        m_out += QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
    }

    void json(const QJsonObject& object) { m_out += QJsonDocument(object).toJson(QJsonDocument::Compact); }

private:
    QByteArray& m_out;
    bool m_ok = true;
};

void writePage(JsonWriter& w, const Page& page)
{
    w.raw("{");
    w.key("id");
    w.string(ProjectJson::uuidText(page.id));
    w.raw(",");
    w.key("projectID");
    w.string(ProjectJson::uuidText(page.projectID));
    w.raw(",");
    w.key("title");
    w.string(page.title);
    w.raw(",");
    w.key("content");
    w.base64(page.content);
    w.raw(",");
    w.key("createdAt");
    w.number(page.createdAt);
    w.raw(",");
    w.key("updatedAt");
    w.number(page.updatedAt);
    w.raw(",");
    w.key("status");
    w.string(rawValue(page.status));
    // An absent sharedAt leaves the key out entirely. The reader treats a missing key and null
    // alike.
    if (page.sharedAt) {
        w.raw(",");
        w.key("sharedAt");
        w.number(*page.sharedAt);
    }
    w.raw("}");
}

void writeProject(JsonWriter& w, const Project& project)
{
    w.raw("{");
    w.key("id");
    w.string(ProjectJson::uuidText(project.id));
    w.raw(",");
    w.key("name");
    w.string(project.name);
    w.raw(",");
    w.key("createdAt");
    w.number(project.createdAt);
    w.raw(",");
    w.key("updatedAt");
    w.number(project.updatedAt);
    w.raw(",");
    w.key("terminalState");
    // A project without a terminal state still writes one built from an empty string, so the field
    // is always present.
    w.json(project.terminalState ? project.terminalState->toJson() : TerminalState(QString()).toJson());
    w.raw(",");
    w.key("pages");
    w.raw("[");
    for (qsizetype i = 0; i < project.pages.size(); ++i) {
        if (i > 0)
            w.raw(",");
        writePage(w, project.pages[i]);
    }
    w.raw("]}");
}

// ---- reading -------------------------------------------------------------------------------------

// A "\ud83d" escape without its partner reads as U+FFFD, which is what a save writes for it.
std::optional<QString> readString(const QJsonObject& object, QLatin1String key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return withoutLoneSurrogates(value.toString());
}

std::optional<QUuid> readUuid(const QJsonObject& object, QLatin1String key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return ProjectJson::uuidFromText(value.toString());
}

// Integers are numbers too; a date must be finite.
std::optional<Timestamp> readDate(const QJsonObject& object, QLatin1String key)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        return std::nullopt;
    return value.toDouble();
}

struct Base64Content {
    static std::optional<QByteArray> read(const QJsonValue& value)
    {
        if (!value.isString())
            return std::nullopt;
        return ProjectJson::contentFromBase64(value.toString());
    }
};

struct PlainTextContent {
    static std::optional<QString> read(const QJsonValue& value)
    {
        if (!value.isString())
            return std::nullopt;
        return withoutLoneSurrogates(value.toString());
    }
};

template <class ContentReader, class Content>
std::optional<PageRecord<Content>> readPage(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const auto id = readUuid(o, QLatin1String("id"));
    const auto projectID = readUuid(o, QLatin1String("projectID"));
    const auto title = readString(o, QLatin1String("title"));
    const auto content = ContentReader::read(o.value(QLatin1String("content")));
    const auto createdAt = readDate(o, QLatin1String("createdAt"));
    const auto updatedAt = readDate(o, QLatin1String("updatedAt"));
    const auto statusText = readString(o, QLatin1String("status"));
    // An unknown or differently cased status gives no status, which rejects the page below.
    const auto status = statusText ? pageStatusFromRawValue(*statusText) : std::nullopt;
    // Every field is required. One missing or mistyped field rejects this page, and with it the
    // project and the whole list.
    if (!id || !projectID || !title || !content || !createdAt || !updatedAt || !status)
        return std::nullopt;

    std::optional<Timestamp> sharedAt;
    const QJsonValue shared = o.value(QLatin1String("sharedAt"));
    // A missing or null sharedAt means the page was never shared. Any other value must be a finite
    // number, so "sharedAt": "x" rejects the page.
    if (!shared.isUndefined() && !shared.isNull()) {
        sharedAt = readDate(o, QLatin1String("sharedAt"));
        if (!sharedAt)
            return std::nullopt;
    }
    return PageRecord<Content> { *id, *projectID, *title, *content, *createdAt, *updatedAt, *status, sharedAt };
}

template <class ContentReader, class Content>
std::optional<ProjectRecord<PageRecord<Content>>> readProject(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const auto id = readUuid(o, QLatin1String("id"));
    const auto name = readString(o, QLatin1String("name"));
    const auto createdAt = readDate(o, QLatin1String("createdAt"));
    const auto updatedAt = readDate(o, QLatin1String("updatedAt"));
    const auto terminalState = TerminalState::fromJson(o.value(QLatin1String("terminalState")));
    const QJsonValue pagesValue = o.value(QLatin1String("pages"));
    if (!id || !name || !createdAt || !updatedAt || !terminalState || !pagesValue.isArray())
        return std::nullopt;

    QList<PageRecord<Content>> pages;
    const QJsonArray pageArray = pagesValue.toArray();
    pages.reserve(pageArray.size());
    for (const QJsonValue& pageValue : pageArray) {
        auto page = readPage<ContentReader, Content>(pageValue);
        // There is no partial load: one bad page fails the project, which fails readProjects.
        if (!page)
            return std::nullopt;
        pages.append(std::move(*page));
    }
    return ProjectRecord<PageRecord<Content>> { *id, *name, *createdAt, *updatedAt, terminalState, std::move(pages) };
}

template <class ContentReader, class Content>
std::optional<QList<ProjectRecord<PageRecord<Content>>>> readProjects(const QByteArray& json)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // Only a syntactically valid document whose top level is an array is read.
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QList<ProjectRecord<PageRecord<Content>>> projects;
    const QJsonArray array = document.array();
    projects.reserve(array.size());
    for (const QJsonValue& value : array) {
        auto project = readProject<ContentReader, Content>(value);
        if (!project)
            return std::nullopt;
        projects.append(std::move(*project));
    }
    return projects;
}

} // namespace

namespace ProjectJson {

std::optional<QByteArray> encode(const QList<Project>& projects)
{
    QByteArray json;
    if (!encodeInto(projects, json))
        return std::nullopt;
    return json;
}

bool encodeInto(const QList<Project>& projects, QByteArray& out)
{
    // The estimate is 2 for the brackets and 400 per project and page for keys, ids and dates. It
    // adds 3 bytes per UTF-16 unit of a name or title, plus the Base64 length. For one project
    // "Notes" with page "Hi" and 8 Base64 characters: 2 + 415 + 414 = 831. Output beyond the
    // estimate still grows the buffer.
    qsizetype expected = 2;
    for (const Project& project : projects) {
        expected += 400 + project.name.size() * 3;
        for (const Page& page : project.pages)
            expected += 400 + page.title.size() * 3 + page.content.base64Size();
    }
    JsonWriter w(out, expected);
    w.raw("[");
    for (qsizetype i = 0; i < projects.size(); ++i) {
        if (i > 0)
            w.raw(",");
        writeProject(w, projects[i]);
    }
    w.raw("]");
    return w.ok();
}

std::optional<QByteArray> contentFromBase64(const QString& text)
{
    // Only strict standard Base64 is accepted: a length that is a multiple of four, the standard
    // alphabet, and at most two '=' only at the end. For example, "QQ==" reads, but "QQ=A" fails
    // because a letter follows padding.
    if (text.size() % 4 != 0)
        return std::nullopt;
    const QByteArray latin1 = text.toLatin1();
    qsizetype padding = 0;
    for (qsizetype i = 0; i < latin1.size(); ++i) {
        const char c = latin1[i];
        const bool alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
        if (c == '=') {
            ++padding;
        } else if (!alphabet || padding > 0 || text[i].unicode() > 0x7F) {
            return std::nullopt;
        }
    }
    if (padding > 2)
        return std::nullopt;
    auto result = QByteArray::fromBase64Encoding(latin1, QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return *result;
}

std::optional<QList<Project>> decode(const QByteArray& json)
{
    // When the scanner returns no list, the same JSON is read again by the general path.
    if (auto projects = ProjectJsonScanner::read(json))
        return projects;
    return decodeGeneral(json);
}

std::optional<QList<Project>> decodeGeneral(const QByteArray& json)
{
    return readProjects<Base64Content, PageContentBytes>(json);
}

std::optional<QList<LegacyProject>> decodeLegacy(const QByteArray& json)
{
    return readProjects<PlainTextContent, QString>(json);
}

QString uuidText(const QUuid& uuid)
{
    // Upper-case and without braces, the 36-character form uuidFromText accepts.
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QUuid> uuidFromText(QStringView text)
{
    // Only the 36-character form is accepted, with dashes at positions 8, 13, 18 and 23 and hex
    // digits of either case elsewhere. A braced UUID, at 38 characters, is rejected here.
    if (text.size() != 36)
        return std::nullopt;
    for (qsizetype i = 0; i < 36; ++i) {
        const char16_t c = text[i].unicode();
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (dash ? c != '-' : !hex)
            return std::nullopt;
    }
    return QUuid::fromString(text);
}

} // namespace ProjectJson
