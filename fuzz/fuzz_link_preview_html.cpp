/*
 * Feeds arbitrary bytes, read as UTF-8, to LinkPreviewService::parseHTML, which must return for
 * every input. For inputs of at most 512 characters it also finds the site name and description
 * with regular expressions, and aborts when parseHTML disagrees. patternMeta finds the meta tag
 * and patternContent takes its content value.
 */
#include "editor/LinkPreviewService.h"

#include <QRegularExpression>
#include <cstdint>
#include <cstdlib>

// Scraping arbitrary page text never fails, and on short pages it agrees with the backtracking
// patterns the scanner stands in for.
namespace {

std::optional<QString> patternContent(const QString& tag)
{
    static const QRegularExpression pattern(QStringLiteral("content=[\"']([^\"']*)[\"']"));
    const QRegularExpressionMatch match = pattern.match(tag);
    if (!match.hasMatch())
        return std::nullopt;
    // captured(0) is the whole `content="…"` text; the prefix and quotes are stripped by hand. The
    // class excludes quotes, so none remain inside, and an empty value such as `content=""` counts
    // as absent.
    QString value = match.captured(0);
    value.remove(QStringLiteral("content=\"")).remove(QStringLiteral("content='"));
    while (!value.isEmpty() && (value.front() == u'"' || value.front() == u'\''))
        value.remove(0, 1);
    while (!value.isEmpty() && (value.back() == u'"' || value.back() == u'\''))
        value.chop(1);
    if (value.isEmpty())
        return std::nullopt;
    return LinkPreviewService::decodeHTMLEntities(value);
}

std::optional<QString> patternMeta(const QString& html, const char* attribute, const char* key, bool anyCase)
{
    const auto options = anyCase ? QRegularExpression::CaseInsensitiveOption : QRegularExpression::NoPatternOption;
    const QString a = QString::fromLatin1(attribute);
    const QString k = QString::fromLatin1(key);
    QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("<meta[^>]*%1=[\"']%2[\"'][^>]*content=[\"']([^\"']*)[\"']").arg(a, k), options).match(html);
    if (!match.hasMatch())
        match = QRegularExpression(QStringLiteral("<meta[^>]*content=[\"']([^\"']*)[\"'][^>]*%1=[\"']%2[\"']").arg(a, k), options).match(html);
    return match.hasMatch() ? patternContent(match.captured(0)) : std::nullopt;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString html = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const LinkPreviewData parsed = LinkPreviewService::parseHTML(html, QStringLiteral("https://a.example"));
    // Longer pages only exercise parseHTML, which keeps the backtracking patterns on short input.
    if (html.size() > 512)
        return 0;
    std::optional<QString> siteName = patternMeta(html, "property", "og:site_name", false);
    std::optional<QString> description = patternMeta(html, "property", "og:description", false);
    // The `name="description"` tag, matched in any case, is used only when og:description gives
    // nothing, including an empty value.
    if (!description)
        description = patternMeta(html, "name", "description", true);
    if (parsed.siteName != siteName || parsed.description != description)
        std::abort();
    return 0;
}
