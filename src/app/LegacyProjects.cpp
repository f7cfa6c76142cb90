/*
 * Turns projects stored in the older form, with each page's content as plain text, into current
 * projects whose content is RTF, and tells the two stored forms apart. migrateLegacyProjects
 * decodes the older form, converts it with convertLegacyProjects, then stores and syncs the
 * result.
 */
#include "app/LegacyProjects.h"

#include "app/Color.h"
#include "app/PageContent.h"
#include "app/ProjectJson.h"
#include "app/StoreKeys.h"
#include "platform/PlainRtfWriter.h"
#include "platform/Preferences.h"

namespace {

constexpr double kBodyFontSize = 16.0;

Page convertPage(const LegacyPage& legacy)
{
    // Every field carries over; only the content changes from plain text to RTF.
    return Page { legacy.id,        legacy.projectID, legacy.title,  legacyContentToRtf(legacy.content),
                  legacy.createdAt, legacy.updatedAt, legacy.status, legacy.sharedAt };
}

} // namespace

QByteArray legacyContentToRtf(const QString& text)
{
    // Body text at 16 points in the same colour as Palette::appText.
    return plainTextToRtf(text, kBodyFontSize, Color::fromHex(u"EBECF0"));
}

QList<Project> convertLegacyProjects(const QList<LegacyProject>& legacyProjects)
{
    QList<Project> projects;
    projects.reserve(legacyProjects.size());
    for (const LegacyProject& legacy : legacyProjects) {
        Project project { legacy.id, legacy.name, legacy.createdAt, legacy.updatedAt, legacy.terminalState, {} };
        project.pages.reserve(legacy.pages.size());
        for (const LegacyPage& page : legacy.pages)
            project.pages.append(convertPage(page));
        projects.append(std::move(project));
    }
    return projects;
}

void storeConvertedProjects(const QList<Project>& projects, Preferences& preferences)
{
    // When encoding fails nothing is written; the converted list still serves this run.
    if (const auto encoded = ProjectJson::encode(projects)) {
        preferences.setData(StoreKeys::projects, *encoded);
        preferences.sync();
    }
}

QList<Project> migrateLegacyProjects(const QByteArray& bytes, Preferences& preferences)
{
    const auto legacyProjects = ProjectJson::decodeLegacy(bytes);
    if (!legacyProjects)
        return {};
    QList<Project> projects = convertLegacyProjects(*legacyProjects);
    storeConvertedProjects(projects, preferences);
    return projects;
}

bool readsAsOlderForm(const QList<Project>& currentReading)
{
    bool foreignBytes = false;
    for (const Project& project : currentReading) {
        for (const Page& page : project.pages) {
            // One page in the current form settles the whole document as current, since a document
            // is in one form.
            if (PageContent::looksEncoded(page.content))
                return false;
            foreignBytes = foreignBytes || !page.content.isEmpty();
        }
    }
    // True only when some page holds non-empty bytes of neither kind; pages that are all empty
    // read alike in both forms, so the current reading stands.
    return foreignBytes;
}

bool holdsCurrentFormContent(const QList<LegacyProject>& olderReading)
{
    for (const LegacyProject& project : olderReading) {
        for (const LegacyPage& page : project.pages) {
            // A page whose text is not Base64 is passed over.
            const auto bytes = ProjectJson::contentFromBase64(page.content);
            if (bytes && PageContent::looksEncoded(*bytes))
                return true;
        }
    }
    return false;
}
