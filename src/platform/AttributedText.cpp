#include "platform/AttributedText.h"

#include <algorithm>

namespace {

const QString kSystemFontName = QStringLiteral(".AppleSystemUIFont");

bool styleSaysBold(QStringView style)
{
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

TextFont TextFont::fromPostScriptName(const QString& name, double pointSize)
{
    TextFont font;
    font.pointSize = pointSize;
    if (name.isEmpty() || name.startsWith(u'.')) {
        // System UI font names carry the weight in the name (".AppleSystemUIFontBold", ".SFNS-Bold").
        const QStringView style = QStringView(name).mid(1);
        font.bold = styleSaysBold(style);
        font.italic = styleSaysItalic(style);
        return font;
    }
    const qsizetype dash = name.indexOf(u'-');
    if (dash < 0) {
        font.family = name;
        return font;
    }
    font.family = name.left(dash);
    const QStringView style = QStringView(name).mid(dash + 1);
    font.bold = styleSaysBold(style);
    font.italic = styleSaysItalic(style);
    return font;
}

QString TextFont::postScriptName() const
{
    QString style;
    if (bold)
        style += QLatin1String("Bold");
    if (italic)
        style += QLatin1String("Italic");
    if (isSystemFont())
        return kSystemFontName + style;
    QString base = family;
    base.remove(u' ');
    return base + u'-' + (style.isEmpty() ? QStringLiteral("Regular") : style);
}

TextAttributes TextAttributes::bodyStyle()
{
    TextAttributes body;
    body.font = TextFont{};
    body.foregroundColor = QColor(0xEB, 0xEC, 0xF0);
    return body;
}

AttributedText::AttributedText(const QString& text, const TextAttributes& attributes)
    : m_text(text)
{
    if (!m_text.isEmpty())
        m_runs.append({m_text.size(), attributes});
}

std::optional<AttributedText> AttributedText::fromRuns(const QString& text, const QList<AttributeRun>& runs)
{
    qsizetype total = 0;
    for (const AttributeRun& run : runs) {
        if (run.length <= 0 || run.length > text.size() - total)
            return std::nullopt;
        total += run.length;
    }
    if (total != text.size())
        return std::nullopt;
    AttributedText result;
    result.m_text = text;
    result.m_runs = runs;
    result.normalize();
    return result;
}

void AttributedText::normalize()
{
    QList<AttributeRun> merged;
    merged.reserve(m_runs.size());
    for (AttributeRun& run : m_runs) {
        if (run.length <= 0)
            continue;
        if (!merged.isEmpty() && merged.last().attributes == run.attributes)
            merged.last().length += run.length;
        else
            merged.append(std::move(run));
    }
    m_runs = std::move(merged);
}

void AttributedText::append(const QString& text, const TextAttributes& attributes)
{
    if (text.isEmpty())
        return;
    m_text += text;
    if (!m_runs.isEmpty() && m_runs.last().attributes == attributes)
        m_runs.last().length += text.size();
    else
        m_runs.append({text.size(), attributes});
}

void AttributedText::append(const AttributedText& other)
{
    qsizetype offset = 0;
    for (const AttributeRun& run : other.m_runs) {
        append(other.m_text.mid(offset, run.length), run.attributes);
        offset += run.length;
    }
}

void AttributedText::editAttributes(TextRange range, const std::function<void(TextAttributes&)>& edit)
{
    const qsizetype start = std::clamp<qsizetype>(range.location, 0, length());
    const qsizetype end = std::clamp<qsizetype>(range.location + std::max<qsizetype>(range.length, 0), start, length());
    if (start == end)
        return;
    QList<AttributeRun> result;
    result.reserve(m_runs.size() + 2);
    qsizetype runStart = 0;
    for (const AttributeRun& run : std::as_const(m_runs)) {
        const qsizetype runEnd = runStart + run.length;
        const qsizetype a = std::clamp(start, runStart, runEnd);
        const qsizetype b = std::clamp(end, runStart, runEnd);
        if (a > runStart)
            result.append({a - runStart, run.attributes});
        if (b > a) {
            AttributeRun inside{b - a, run.attributes};
            edit(inside.attributes);
            result.append(inside);
        }
        if (runEnd > b)
            result.append({runEnd - b, run.attributes});
        runStart = runEnd;
    }
    m_runs = std::move(result);
    normalize();
}

void AttributedText::setAttributes(TextRange range, const TextAttributes& attributes)
{
    editAttributes(range, [&attributes](TextAttributes& target) { target = attributes; });
}

TextAttributes AttributedText::attributesAt(qsizetype index, TextRange* effectiveRange) const
{
    qsizetype runStart = 0;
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
        if (run.attributes.attachment) {
            for (qsizetype i = 0; i < run.length; ++i)
                result.append({runStart + i, *run.attributes.attachment});
        }
        runStart += run.length;
    }
    return result;
}
