#pragma once

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

// Rich text of a page: UTF-16 text plus attribute runs. Positions and lengths are UTF-16 code units,
// the same numbers as QTextCursor positions; an attachment stands in the text as U+FFFC.
//
// Units: font sizes, indents, line heights, tab locations and display sizes are in points, and one
// point is one Qt device-independent pixel (fonts are meant for QFont::setPixelSize). Colours are
// QColor values in sRGB. Every attribute is optional: "absent" is not the same as "present with 0"
// (an underline style of 0 is kept and written back as 0).

// A font as the text names it. An empty family is the system font.
struct TextFont {
    QString family;
    double pointSize = 16;
    bool bold = false;
    bool italic = false;
    // The name the page stored for this font, kept when it says more than the family and the
    // traits ("Avenir-Book", "Times-Roman", "MS-Gothic"): it is written back as it came for as long
    // as the family and the traits are still the ones it names. Empty for fonts made here.
    QString storedName;

    bool isSystemFont() const { return family.isEmpty(); }

    // Archives and RTF name fonts by PostScript name ("Lexend-Bold", "Helvetica-BoldOblique",
    // ".AppleSystemUIFont"). Names beginning with "." are the system font. A name holding a space
    // is a family as this system names it ("Helvetica Neue-Italic"), written so when the family
    // has spaces, so that the family comes back unchanged.
    static TextFont fromPostScriptName(const QString& name, double pointSize);
    QString postScriptName() const;

    bool operator==(const TextFont&) const = default;
};

// A link target. An archive stores either a URL object or a plain text; both are kept apart so that
// writing the text back keeps the kind.
struct TextLink {
    enum class Kind { url, text };
    Kind kind = Kind::url;
    QString address; // as written; for the URL kind the absolute address

    static TextLink fromUrl(const QUrl& url) { return {Kind::url, url.toString(QUrl::FullyEncoded)}; }
    static TextLink fromText(const QString& text) { return {Kind::text, text}; }
    QUrl url() const { return QUrl(address); }

    bool operator==(const TextLink&) const = default;
};

struct TextTab {
    // 0 left, 1 right, 2 centre, 3 decimal (RTF only; archives write it as left).
    int alignment = 0;
    double location = 0; // points from the paragraph's leading edge

    bool operator==(const TextTab&) const = default;
};

struct ParagraphStyle {
    std::optional<double> lineSpacing;
    std::optional<double> minimumLineHeight;
    std::optional<double> maximumLineHeight;
    std::optional<double> headIndent;
    std::optional<double> firstLineHeadIndent;
    std::optional<double> defaultTabInterval;
    // Absent: the platform's default stops. Present (even empty): exactly these stops.
    std::optional<QList<TextTab>> tabStops;

    bool operator==(const ParagraphStyle&) const = default;
};

// A picture in the text. The encoded bytes (PNG, TIFF, JPEG ...) are kept as they came so a page is
// never re-encoded; an attachment without bytes has no image.
struct TextAttachment {
    QByteArray imageData;
    // Of the decoded picture; invalid when unknown. Reading an archive takes it from the picture's
    // header, so a writer should set it the same way for the value to survive a round trip.
    QSize pixelSize;
    QSizeF displaySize; // points the picture takes in the text; invalid means its pixel size

    bool hasImage() const { return !imageData.isEmpty(); }
    // True when both hold the very same bytes (one shared buffer): equal without reading them.
    bool sharesImageWith(const TextAttachment& other) const
    {
        return imageData.constData() == other.imageData.constData() && imageData.size() == other.imageData.size();
    }

    bool operator==(const TextAttachment& other) const
    {
        return pixelSize == other.pixelSize && displaySize == other.displaySize
            && (sharesImageWith(other) || imageData == other.imageData);
    }
};

struct TextAttributes {
    std::optional<TextFont> font;
    std::optional<QColor> foregroundColor;
    std::optional<int> underlineStyle;     // 0 none, 1 single, other bits as the platform defines
    std::optional<int> strikethroughStyle; // the same numbers
    std::optional<TextLink> link;
    std::optional<ParagraphStyle> paragraphStyle;
    std::optional<TextAttachment> attachment;
    std::optional<QString> linkPreviewData; // the address a link preview card shows

    bool isEmpty() const { return *this == TextAttributes{}; }
    bool operator==(const TextAttributes&) const = default;

    // The system font at 16 points in "EBECF0", fully opaque, no paragraph style.
    static TextAttributes bodyStyle();
};

size_t qHash(const TextAttributes& attributes, size_t seed = 0);

// An attribute set shared by every run that has it: copying a run copies a reference, and runs
// holding the same set are equal without a look inside. Read it with -> or *.
class SharedAttributes {
public:
    SharedAttributes(); // the empty set
    SharedAttributes(const TextAttributes& attributes);
    SharedAttributes(TextAttributes&& attributes);

    const TextAttributes& operator*() const { return *m_set; }
    const TextAttributes* operator->() const { return m_set.get(); }
    operator const TextAttributes&() const { return *m_set; }

    // The same set, not only an equal one.
    bool isSameSet(const SharedAttributes& other) const { return m_set == other.m_set; }
    const void* identity() const { return m_set.get(); }

    bool operator==(const SharedAttributes& other) const { return isSameSet(other) || *m_set == *other.m_set; }
    bool operator==(const TextAttributes& other) const { return *m_set == other; }

private:
    std::shared_ptr<const TextAttributes> m_set;
};

struct AttributeRun {
    qsizetype length = 0;
    SharedAttributes attributes;

    bool operator==(const AttributeRun&) const = default;
};

struct TextRange {
    qsizetype location = 0;
    qsizetype length = 0;

    qsizetype end() const { return location + length; }
    bool operator==(const TextRange&) const = default;
};

class AttributedText {
public:
    AttributedText() = default;
    explicit AttributedText(const QString& text, const SharedAttributes& attributes = {});

    // Text and runs as they are; nullopt when the run lengths do not add up to the text's length
    // or a run is empty or negative.
    static std::optional<AttributedText> fromRuns(const QString& text, QList<AttributeRun> runs);
    // The same, for runs whose equal attribute sets are one shared set (as a reader that pools
    // them makes): neighbours merge when they hold the same set, and no attributes are compared,
    // so pictures are never read byte by byte.
    static std::optional<AttributedText> fromPooledRuns(const QString& text, QList<AttributeRun> runs);

    const QString& text() const { return m_text; }
    qsizetype length() const { return m_text.size(); }
    bool isEmpty() const { return m_text.isEmpty(); }

    // Cover the text from 0 with no gaps; no run is empty and no two neighbours have equal attributes.
    const QList<AttributeRun>& runs() const { return m_runs; }

    void append(const QString& text, const SharedAttributes& attributes = {});
    void append(const AttributedText& other);
    // Puts `with` in place of a range (clamped to the text). Runs outside the range are moved, not
    // compared: the work beyond the range's own runs is a walk over the run lengths.
    void replace(TextRange range, const AttributedText& with);
    // Replaces the attributes of a range (clamped to the text).
    void setAttributes(TextRange range, const TextAttributes& attributes);
    // Changes the attributes of every run piece inside the range (clamped to the text).
    void editAttributes(TextRange range, const std::function<void(TextAttributes&)>& edit);

    // The attributes of the character at `index` (0 <= index < length()); empty attributes outside.
    // `effectiveRange`, when given, receives the whole run that shares them.
    TextAttributes attributesAt(qsizetype index, TextRange* effectiveRange = nullptr) const;

    // The paragraph around `index`, its line feed included (a paragraph ends after "\n", "\r",
    // "\r\n", U+2028 or U+2029).
    TextRange paragraphRange(qsizetype index) const;
    // Every paragraph in text order; an empty text has none.
    QList<TextRange> paragraphRanges() const;

    struct PlacedAttachment {
        qsizetype position = 0;
        TextAttachment attachment;
    };
    // Every attachment attribute in text order, one entry per character that carries one.
    QList<PlacedAttachment> attachments() const;

    bool operator==(const AttributedText&) const = default;

private:
    static bool coversText(const QString& text, const QList<AttributeRun>& runs);
    void normalize();

    QString m_text;
    QList<AttributeRun> m_runs;
};
