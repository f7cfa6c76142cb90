/*
 * Rich text is kept as a string plus runs, where each run is a length and a reference-counted
 * attribute set. Constructors and fromRuns/fromPooledRuns reject run lists whose lengths do not
 * cover the text exactly, then merge neighbours. append, replace and editAttributes rebuild the
 * run list so it stays gapless, with no empty runs and no equal neighbours. SharedAttributes lets
 * runs share one set, so equality checks pointers first and hashing reads picture sizes but not
 * bytes. Fonts convert to and from PostScript-style names and keep the stored name while it still
 * matches.
 */
#include "platform/AttributedText.h"

#include <QHash>

#include <algorithm>

namespace {

const QString kSystemFontName = QStringLiteral(".AppleSystemUIFont");

bool styleSaysBold(QStringView style)
{
    // This is a substring test on the part after the dash, so "SemiBold" also matches "Bold", and
    // "BoldOblique" counts as both bold and italic.
    for (const char* word : {"Bold", "Black", "Heavy", "Semibold", "SemiBold", "Demi", "Emphasized", "ExtraBold",
                             "UltraBold"}) {
        if (style.contains(QLatin1String(word)))
            return true;
    }
    return false;
}

bool styleSaysItalic(QStringView style)
{
    return style.contains(QLatin1String("Italic")) || style.contains(QLatin1String("Oblique"));
}

} // namespace

namespace {

// The family and the traits a name says, without the name itself.
TextFont parsePostScriptName(const QString& name, double pointSize)
{
    TextFont font;
    font.pointSize = pointSize;
    // An empty name also lands here and gives the system font with no traits.
    if (name.isEmpty() || name.startsWith(u'.')) {
        // System UI font names carry the weight in the name (".AppleSystemUIFontBold", ".SFNS-Bold").
        const QStringView style = QStringView(name).mid(1);
        font.bold = styleSaysBold(style);
        font.italic = styleSaysItalic(style);
        return font;
    }
    // PostScript names have no spaces and end in a style after their first dash; a name with
    // spaces is a family as written here, and its style follows the last dash.
    const qsizetype dash = name.contains(u' ') ? name.lastIndexOf(u'-') : name.indexOf(u'-');
    // With no dash, or a dash at index 0, the whole name becomes the family with no traits.
    if (dash <= 0) {
        font.family = name;
        return font;
    }
    font.family = name.left(dash);
    const QStringView style = QStringView(name).mid(dash + 1);
    font.bold = styleSaysBold(style);
    font.italic = styleSaysItalic(style);
    return font;
}

bool namesSameFace(const TextFont& a, const TextFont& b)
{
    return a.family == b.family && a.bold == b.bold && a.italic == b.italic;
}

// Examples: "Avenir" in bold gives "Avenir-Bold", and with no traits gives "Avenir-Regular". The
// system font gets the system name with the traits appended. A family with spaces gets a dash
// before its style, which the last-dash rule in parsing splits back apart.
QString builtPostScriptName(const TextFont& font)
{
    QString style;
    if (font.bold)
        style += QLatin1String("Bold");
    if (font.italic)
        style += QLatin1String("Italic");
    if (font.isSystemFont())
        return kSystemFontName + style;
    return font.family + u'-' + (style.isEmpty() ? QStringLiteral("Regular") : style);
}

} // namespace

TextFont TextFont::fromPostScriptName(const QString& name, double pointSize)
{
    TextFont font = parsePostScriptName(name, pointSize);
    // A name is stored only when rebuilding it differs. "Lexend-Bold" rebuilds to itself, so
    // nothing is stored. "Avenir-Book" parses as family "Avenir" with no traits and rebuilds as
    // "Avenir-Regular", so the original name is kept.
    if (!name.isEmpty() && builtPostScriptName(font) != name)
        font.storedName = name;
    return font;
}

QString TextFont::postScriptName() const
{
    // The stored name is used only while it parses to the current family and traits. Once
    // "Avenir-Book" is made bold it no longer matches, and "Avenir-Bold" is built instead.
    if (!storedName.isEmpty() && namesSameFace(parsePostScriptName(storedName, pointSize), *this))
        return storedName;
    return builtPostScriptName(*this);
}

TextAttributes TextAttributes::bodyStyle()
{
    TextAttributes body;
    body.font = TextFont{};
    body.foregroundColor = QColor(0xEB, 0xEC, 0xF0);
    return body;
}

namespace {

const std::shared_ptr<const TextAttributes>& emptySet()
{
    // Every empty SharedAttributes points at this one set, so empty runs share one identity and
    // isSameSet holds between them.
    static const auto empty = std::make_shared<const TextAttributes>();
    return empty;
}

void hashDouble(size_t& seed, const std::optional<double>& value)
{
    // Presence is hashed as well, so an absent value and a present 0 hash differently, matching
    // equality.
    seed = qHashMulti(seed, value.has_value(), value.value_or(0));
}

} // namespace

// Hashing must agree with TextAttributes equality. Attachments that compare equal have equal sizes
// and byte counts, so hashing sizes alone keeps equal sets on equal hashes.
size_t qHash(const TextAttributes& a, size_t seed)
{
    if (a.font)
        seed = qHashMulti(seed, a.font->family, a.font->pointSize, a.font->bold, a.font->italic, a.font->storedName);
    if (a.foregroundColor)
        seed = qHashMulti(seed, int(a.foregroundColor->spec()), a.foregroundColor->rgba64().operator quint64());
    // Absent styles hash as -1. A collision with a present -1 only costs an extra comparison.
    seed = qHashMulti(seed, a.underlineStyle.value_or(-1), a.strikethroughStyle.value_or(-1));
    if (a.link)
        seed = qHashMulti(seed, int(a.link->kind), a.link->address);
    if (const auto& style = a.paragraphStyle) {
        for (const auto& value : {style->lineSpacing, style->minimumLineHeight, style->maximumLineHeight,
                                  style->headIndent, style->firstLineHeadIndent, style->defaultTabInterval})
            hashDouble(seed, value);
        if (style->tabStops) {
            for (const TextTab& tab : *style->tabStops)
                seed = qHashMulti(seed, tab.alignment, tab.location);
        }
    }
    // Pictures by their sizes only: reading their bytes is the comparison's job, when needed.
    if (a.attachment) {
        const TextAttachment& picture = *a.attachment;
        seed = qHashMulti(seed, picture.imageData.size(), picture.pixelSize.width(), picture.pixelSize.height(),
                          picture.displaySize.width(), picture.displaySize.height());
    }
    if (a.linkPreviewData)
        seed = qHash(*a.linkPreviewData, seed);
    return seed;
}

SharedAttributes::SharedAttributes()
    : m_set(emptySet())
{
}

// Empty attributes reuse the shared empty set instead of allocating a new one.
SharedAttributes::SharedAttributes(const TextAttributes& attributes)
    : m_set(attributes.isEmpty() ? emptySet() : std::make_shared<const TextAttributes>(attributes))
{
}

SharedAttributes::SharedAttributes(TextAttributes&& attributes)
    : m_set(attributes.isEmpty() ? emptySet() : std::make_shared<const TextAttributes>(std::move(attributes)))
{
}

AttributedText::AttributedText(const QString& text, const SharedAttributes& attributes)
    : m_text(text)
{
    // Empty text gets no run, since runs are never empty.
    if (!m_text.isEmpty())
        m_runs.append({m_text.size(), attributes});
}

bool AttributedText::coversText(const QString& text, const QList<AttributeRun>& runs)
{
    qsizetype total = 0;
    for (const AttributeRun& run : runs) {
        // The length is compared against what is left before it is added, so a run that would pass
        // the end is rejected and total cannot overflow. Example: for a 5-character text with runs
        // 3 and 3, the second run is 3 but only 2 remain, so the result is false.
        if (run.length <= 0 || run.length > text.size() - total)
            return false;
        total += run.length;
    }
    return total == text.size();
}

std::optional<AttributedText> AttributedText::fromRuns(const QString& text, QList<AttributeRun> runs)
{
    if (!coversText(text, runs))
        return std::nullopt;
    AttributedText result;
    result.m_text = text;
    result.m_runs = std::move(runs);
    result.normalize();
    return result;
}

std::optional<AttributedText> AttributedText::fromPooledRuns(const QString& text, QList<AttributeRun> runs)
{
    if (!coversText(text, runs))
        return std::nullopt;
    // Compacts in place, where kept counts the runs written so far. A run holding the same set as
    // the last kept run is folded into it; otherwise it moves down to slot kept. Example: sets A,
    // A, B with lengths 2, 3, 1 become {5,A} and {1,B}. Equal but distinct sets stay separate
    // runs.
    qsizetype kept = 0;
    for (qsizetype i = 0; i < runs.size(); ++i) {
        if (kept > 0 && runs[kept - 1].attributes.isSameSet(runs[i].attributes))
            runs[kept - 1].length += runs[i].length;
        else if (kept++ != i)
            runs[kept - 1] = std::move(runs[i]);
    }
    runs.resize(kept);
    AttributedText result;
    result.m_text = text;
    result.m_runs = std::move(runs);
    return result;
}

void AttributedText::normalize()
{
    // In place: the runs of a large page are many, and their sets are only referenced.
    qsizetype kept = 0;
    // This is the same compaction, but it also drops empty runs and compares with ==, which checks
    // the pointer first and then the contents.
    for (qsizetype i = 0; i < m_runs.size(); ++i) {
        if (m_runs[i].length <= 0)
            continue;
        if (kept > 0 && m_runs[kept - 1].attributes == m_runs[i].attributes)
            m_runs[kept - 1].length += m_runs[i].length;
        else if (kept++ != i)
            m_runs[kept - 1] = std::move(m_runs[i]);
    }
    m_runs.resize(kept);
}

void AttributedText::append(const QString& text, const SharedAttributes& attributes)
{
    if (text.isEmpty())
        return;
    m_text += text;
    // Folding into an equal last run keeps the rule that no two neighbours are equal.
    if (!m_runs.isEmpty() && m_runs.last().attributes == attributes)
        m_runs.last().length += text.size();
    else
        m_runs.append({text.size(), attributes});
}

void AttributedText::append(const AttributedText& other)
{
    qsizetype offset = 0;
    for (const AttributeRun& run : other.m_runs) {
        // Going through the single-run append lets the first appended run merge with the current
        // last run when they are equal.
        append(other.m_text.mid(offset, run.length), run.attributes);
        offset += run.length;
    }
}

void AttributedText::replace(TextRange range, const AttributedText& with)
{
    // Both ends are clamped: a negative length acts as 0, and end never falls before start.
    // Example: location 8 and length 10 on a 12-character text give start 8 and end 12.
    const qsizetype start = std::clamp<qsizetype>(range.location, 0, length());
    const qsizetype end = std::clamp<qsizetype>(range.location + std::max<qsizetype>(range.length, 0), start, length());
    // The run holding `start` and the first run that reaches past `end`.
    qsizetype first = 0;
    qsizetype firstStart = 0;
    // Afterwards first is the run containing start, or m_runs.size() when start equals length(),
    // and firstStart is that run's start.
    while (first < m_runs.size() && firstStart + m_runs[first].length <= start)
        firstStart += m_runs[first++].length;
    qsizetype last = first;
    qsizetype lastStart = firstStart;
    // last is the run containing end, or m_runs.size() when end equals length(). Example: runs of
    // 4, 4, 4 with range 2..6 give first 0 (start 0) and last 1 (start 4).
    while (last < m_runs.size() && lastStart + m_runs[last].length <= end)
        lastStart += m_runs[last++].length;

    QList<AttributeRun> runs;
    runs.reserve(m_runs.size() + with.m_runs.size() + 2);
    // Adds a piece of the new run list. Empty pieces are dropped, and a piece equal to the
    // previous one is folded into it, so both seams around `with` merge.
    auto merged = [&runs](qsizetype length, const SharedAttributes& attributes) {
        if (length <= 0)
            return;
        if (!runs.isEmpty() && runs.last().attributes == attributes)
            runs.last().length += length;
        else
            runs.append({length, attributes});
    };
    for (qsizetype i = 0; i < first; ++i)
        runs.append(std::move(m_runs[i]));
    if (first < m_runs.size())
        merged(start - firstStart, m_runs[first].attributes);
    for (const AttributeRun& run : with.m_runs)
        merged(run.length, run.attributes);
    if (last < m_runs.size()) {
        // Keeps the tail of run `last` after end; in the example that is 4 + 4 - 6 = 2 characters.
        // The result is then {2,run0}, the runs of `with`, {2,run1}, {4,run2}.
        merged(lastStart + m_runs[last].length - end, m_runs[last].attributes);
        for (qsizetype i = last + 1; i < m_runs.size(); ++i)
            runs.append(std::move(m_runs[i]));
    }
    m_runs = std::move(runs);
    // The runs of `with` add up to its text length, so the new runs again cover the new text.
    m_text.replace(start, end - start, with.m_text);
}

void AttributedText::editAttributes(TextRange range, const std::function<void(TextAttributes&)>& edit)
{
    const qsizetype start = std::clamp<qsizetype>(range.location, 0, length());
    const qsizetype end = std::clamp<qsizetype>(range.location + std::max<qsizetype>(range.length, 0), start, length());
    // An empty range changes nothing.
    if (start == end)
        return;
    QList<AttributeRun> result;
    result.reserve(m_runs.size() + 2);
    // Runs that shared a set before the edit share the edited one.
    QHash<const void*, SharedAttributes> edited;
    qsizetype runStart = 0;
    for (const AttributeRun& run : std::as_const(m_runs)) {
        const qsizetype runEnd = runStart + run.length;
        // a and b clip the range to this run, splitting it into up to three pieces: before, inside
        // (edited) and after.
        const qsizetype a = std::clamp(start, runStart, runEnd);
        const qsizetype b = std::clamp(end, runStart, runEnd);
        if (a > runStart)
            result.append({a - runStart, run.attributes});
        if (b > a) {
            auto found = edited.constFind(run.attributes.identity());
            if (found == edited.cend()) {
                TextAttributes attributes = run.attributes;
                edit(attributes);
                found = edited.insert(run.attributes.identity(), std::move(attributes));
            }
            result.append({b - a, *found});
        }
        if (runEnd > b)
            result.append({runEnd - b, run.attributes});
        runStart = runEnd;
    }
    m_runs = std::move(result);
    // Merges edited pieces that now equal a neighbour, as when a set is given attributes its
    // neighbour already has.
    normalize();
}

void AttributedText::setAttributes(TextRange range, const TextAttributes& attributes)
{
    editAttributes(range, [&attributes](TextAttributes& target) { target = attributes; });
}

TextAttributes AttributedText::attributesAt(qsizetype index, TextRange* effectiveRange) const
{
    qsizetype runStart = 0;
    // This is a linear walk over the runs; a negative index, or one at or past length(), falls
    // through.
    if (index >= 0) {
        for (const AttributeRun& run : m_runs) {
            if (index < runStart + run.length) {
                if (effectiveRange)
                    *effectiveRange = {runStart, run.length};
                return run.attributes;
            }
            runStart += run.length;
        }
    }
    // Outside the text, the range is an empty one at the clamped index.
    if (effectiveRange)
        *effectiveRange = {std::clamp<qsizetype>(index, 0, length()), 0};
    return {};
}

namespace {
bool isParagraphSeparator(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar(0x2028) || c == QChar(0x2029);
}
} // namespace

TextRange AttributedText::paragraphRange(qsizetype index) const
{
    const qsizetype n = m_text.size();
    // An index equal to the text length gives the last paragraph, or an empty range after a
    // trailing separator. Example: "ab\n" at index 3 gives {3,0}.
    index = std::clamp<qsizetype>(index, 0, n);
    qsizetype start = index;
    // A "\r\n" pair is one terminator: stepping back from its "\n" must not stop at the "\r".
    if (start < n && m_text[start] == u'\n' && start > 0 && m_text[start - 1] == u'\r')
        --start;
    while (start > 0 && !isParagraphSeparator(m_text[start - 1]))
        --start;
    qsizetype end = index;
    while (end < n && !isParagraphSeparator(m_text[end]))
        ++end;
    if (end < n) {
        // "\r\n" counts as one terminator. Example: "a\r\nb" at index 0 stops at the '\r', steps
        // over the '\n', and gives {0,3}.
        if (m_text[end] == u'\r' && end + 1 < n && m_text[end + 1] == u'\n')
            ++end;
        ++end;
    }
    return {start, end - start};
}

QList<TextRange> AttributedText::paragraphRanges() const
{
    QList<TextRange> result;
    qsizetype index = 0;
    // Each range from an index inside the text has at least one character, so the loop always
    // advances. Example: "a\n\nb" gives {0,2}, {2,1}, {3,1}.
    while (index < m_text.size()) {
        const TextRange paragraph = paragraphRange(index);
        result.append(paragraph);
        index = paragraph.end();
    }
    return result;
}

QList<AttributedText::PlacedAttachment> AttributedText::attachments() const
{
    QList<PlacedAttachment> result;
    qsizetype runStart = 0;
    for (const AttributeRun& run : m_runs) {
        if (run.attributes->attachment) {
            // A run of several attachment characters shares one set, so each character gets its
            // own entry and a copy of that attachment.
            for (qsizetype i = 0; i < run.length; ++i)
                result.append({runStart + i, *run.attributes->attachment});
        }
        runStart += run.length;
    }
    return result;
}
