/*
 * Holds the project list and the current project, loads them from Preferences on construction and
 * writes them back. Structural changes go through commit, which emits change signals and saves at
 * once. Title and content edits only set m_unsavedChanges and emit pageEdited, leaving the write
 * to saveUnsavedEditsInBackground or saveUnsavedEdits. Both save paths end in saveFinished, which
 * restores the unsaved flag on failure and tells the user once per run of failures.
 * m_currentProject is a copy of a list entry, so each edit refreshes it through
 * refreshCurrentProject.
 */
#include "app/AppState.h"

#include "app/LegacyProjects.h"
#include "app/PageContent.h"
#include "app/ProjectJson.h"
#include "app/StoreBackup.h"
#include "app/StoreKeys.h"
#include "platform/Preferences.h"
#include "terminal/TerminalState.h"

#include <QDir>

#include <cstdio>
#include <utility>

AppState::AppState(Preferences& preferences, AppStateServices services, QObject* parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_services(std::move(services))
{
    if (m_services.homeDirectory.isEmpty())
        m_services.homeDirectory = QDir::homePath();
    loadData();
    checkForUpdates();
}

void AppState::loadData()
{
    // On a read failure the projects stay empty and no current project is restored; only
    // m_loadFailure records why.
    if (!m_preferences.readFailure().isEmpty()) {
        m_loadFailure = QStringLiteral("Tavix could not read %1 (%2), so your projects are not shown and nothing "
                                       "is saved over that file. Quit, make the file readable, and start Tavix again.")
                            .arg(m_preferences.filePath(), m_preferences.readFailure());
        std::fprintf(stderr, "Tavix: reading the projects failed: %s\n", qPrintable(m_loadFailure));
        return;
    }
    if (const auto bytes = m_preferences.data(StoreKeys::projects))
        m_projects = readStoredProjects(*bytes);

    // The stored id is restored only when it parses as a UUID and names a loaded project;
    // otherwise there is no current project.
    if (const auto storedId = m_preferences.string(StoreKeys::currentProjectID)) {
        if (const auto id = ProjectJson::uuidFromText(*storedId)) {
            if (Project* project = findProject(*id))
                m_currentProject = *project;
        }
    }
}

// The current form wins unless it reads as the older form and the legacy decoder also accepts the
// bytes, in which case they are converted. Bytes neither decoder takes, or legacy bytes holding
// current-form content, are backed up and give an empty list.
QList<Project> AppState::readStoredProjects(const QByteArray& bytes)
{
    if (auto projects = ProjectJson::decode(bytes)) {
        if (!readsAsOlderForm(*projects))
            return std::move(*projects);
        if (const auto legacy = ProjectJson::decodeLegacy(bytes))
            return convertOlderForm(bytes, *legacy);
        return std::move(*projects);
    }

    const auto legacy = ProjectJson::decodeLegacy(bytes);
    if (!legacy || holdsCurrentFormContent(*legacy)) {
        keepStoredProjects(bytes, QStringLiteral("the stored projects could not be read"));
        return {};
    }
    return convertOlderForm(bytes, *legacy);
}

// The original bytes are backed up before conversion, and the converted list is stored in the
// preferences right away.
QList<Project> AppState::convertOlderForm(const QByteArray& bytes, const QList<LegacyProject>& legacy)
{
    keepStoredProjects(bytes, QStringLiteral("the stored projects were converted from the older form"));
    QList<Project> projects = convertLegacyProjects(legacy);
    storeConvertedProjects(projects, m_preferences);
    return projects;
}

void AppState::keepStoredProjects(const QByteArray& bytes, const QString& what)
{
    // The message is printed whether or not the backup succeeded; describe is given the outcome.
    const auto kept = StoreBackup::keep(m_preferences, StoreKeys::projectsBackupPrefix, bytes);
    std::fprintf(stderr, "%s\n", qPrintable(StoreBackup::describe(kept, what, m_preferences)));
}

// Only content whose form is unreadable is copied aside, under the page backup prefix, before an
// edit replaces it.
void AppState::keepUnreadableContent(const Page& page)
{
    if (PageContent::form(page.content) != PageContent::Form::unreadable)
        return;
    const auto kept = StoreBackup::keep(m_preferences, StoreKeys::pageBackupPrefix, page.content);
    const QString what = QStringLiteral("the stored text of the page %1 could not be read and is replaced by an edit")
                             .arg(ProjectJson::uuidText(page.id));
    std::fprintf(stderr, "%s\n", qPrintable(StoreBackup::describe(kept, what, m_preferences)));
}

void AppState::checkForUpdates()
{
    if (!m_services.updateChecker)
        return;
    m_services.updateChecker->checkForUpdates([this](const QString& newerVersion) {
        m_updateAvailable = true;
        emit updateAvailableChanged(true);
        m_latestVersion = newerVersion;
        emit latestVersionChanged();
    });
}

// The flag is cleared first; saveFinished sets it again on failure. When encoding fails, setData
// is skipped, so the preferences keep the previous list, but the current project id is still
// stored.
bool AppState::storeEncoding()
{
    m_unsavedChanges = false;
    // Two buffers take turns: the preferences hold the last one written, the other is free to reuse.
    const bool encoded = ProjectJson::encodeInto(m_projects, m_spareEncoding);
    if (encoded) {
        m_preferences.setData(StoreKeys::projects, m_spareEncoding);
        // After the swap m_lastEncoding is the buffer the preferences hold, and the other one is
        // reused by the next encode.
        std::swap(m_spareEncoding, m_lastEncoding);
    }
    storeCurrentProjectId();
    return encoded;
}

void AppState::storeCurrentProjectId()
{
    if (m_currentProject)
        m_preferences.setString(StoreKeys::currentProjectID, ProjectJson::uuidText(m_currentProject->id));
    else
        m_preferences.remove(StoreKeys::currentProjectID);
}

bool AppState::saveProjects()
{
    // The result is true only when both encoding and the sync succeed.
    const bool encoded = storeEncoding();
    const bool written = m_preferences.sync();
    saveFinished(encoded, written);
    return encoded && written;
}

void AppState::saveUnsavedEditsInBackground()
{
    if (!m_unsavedChanges)
        return;
    // The flag is cleared before the worker runs, so edits made meanwhile set it again and are
    // saved later. The current project id is stored here on the main thread.
    m_unsavedChanges = false;
    storeCurrentProjectId();
    // The list is encoded on the worker too, from a copy (its pages share their bytes with the
    // list's), so typing never waits for a large store. The flag is read once the worker is done.
    auto encoded = std::make_shared<bool>(false);
    m_preferences.syncInBackground(
        this, [this, encoded](bool written) { saveFinished(*encoded, written); },
        { StoreKeys::projects, [projects = m_projects, encoded]() -> std::optional<QByteArray> {
             auto bytes = ProjectJson::encode(projects);
             *encoded = bytes.has_value();
             return bytes;
         } });
}

// Worked run: fail, fail, succeed. The first failure prints and emits saveFailed, the second only
// refreshes the message, and the third emits saveRecovered.
void AppState::saveFinished(bool encoded, bool written)
{
    if (encoded && written) {
        if (!std::exchange(m_saveFailure, QString()).isEmpty())
            emit saveRecovered();
        return;
    }
    // Marked unsaved again so the next change or saveUnsavedEdits retries the write.
    m_unsavedChanges = true;
    const QString reason = written ? QStringLiteral("a date could not be written") : m_preferences.lastError();
    const bool toldAlready = !m_saveFailure.isEmpty();
    m_saveFailure = QStringLiteral("Tavix could not write %1 (%2).").arg(m_preferences.filePath(), reason);
    if (toldAlready)
        return;
    const QString detail = m_saveFailure
        + QStringLiteral(" Your edits are kept in this window and saved again at the next change and when you quit.");
    std::fprintf(stderr, "Tavix: saving the projects failed: %s\n", qPrintable(detail));
    emit saveFailed(detail);
}

bool AppState::saveUnsavedEdits()
{
    // Through saveFinished that outcome may set m_unsavedChanges again, which the next check then
    // saves synchronously.
    if (!m_unsavedChanges)
        m_preferences.sync(); // takes the outcome of a background write, which may leave changes unsaved
    if (m_unsavedChanges)
        return saveProjects();
    return true;
}

void AppState::tellUser(const QString& title, const QString& detail)
{
    emit noticePosted(title, detail);
}

// Both signals are emitted even when the current project is untouched; saveProjects clears the
// flag it sets.
void AppState::commit()
{
    m_unsavedChanges = true;
    emit projectsChanged();
    emit currentProjectChanged();
    saveProjects();
}

void AppState::createProject(const QString& name)
{
    Project project;
    project.id = QUuid::createUuid();
    project.name = name;
    project.createdAt = m_services.clock->now();
    project.updatedAt = m_services.clock->now();
    project.terminalState = std::make_shared<TerminalState>(m_services.homeDirectory);
    m_projects.append(project);
    m_currentProject = project;
    commit();
}

void AppState::renameProject(const QUuid& projectId, const QString& name)
{
    Project* project = findProject(projectId);
    if (!project)
        return;
    project->name = name;
    project->updatedAt = m_services.clock->now();
    refreshCurrentProject(projectId);
    commit();
}

void AppState::deleteProject(const QUuid& projectId)
{
    // An unknown id removes nothing but still commits. A deleted current project falls back to the
    // first remaining one.
    m_projects.removeIf([&](const Project& project) { return project.id == projectId; });
    if (m_currentProject && m_currentProject->id == projectId) {
        if (m_projects.isEmpty())
            m_currentProject.reset();
        else
            m_currentProject = m_projects.first();
    }
    commit();
}

void AppState::addPage(const Page& page, const QUuid& projectId)
{
    Project* project = findProject(projectId);
    // An unknown project leaves everything unchanged and saves nothing; the page is appended as
    // given, with no duplicate check.
    if (!project)
        return;
    project->pages.append(page);
    refreshCurrentProject(projectId);
    commit();
}

void AppState::deletePage(const QUuid& pageId, const QUuid& projectId)
{
    Project* project = findProject(projectId);
    if (!project)
        return;
    project->pages.removeIf([&](const Page& page) { return page.id == pageId; });
    refreshCurrentProject(projectId);
    commit();
}

void AppState::setPageStatus(const QUuid& pageId, PageStatus status, std::optional<Timestamp> sharedAt)
{
    // Only the first page with this id, in any project, is changed; an unknown id commits nothing.
    for (Project& project : m_projects) {
        for (Page& page : project.pages) {
            if (page.id != pageId)
                continue;
            page.status = status;
            page.sharedAt = sharedAt;
            refreshCurrentProject(project.id);
            commit();
            return;
        }
    }
}

namespace {

// Shared pages lose their context and no page keeps a sharing time. True when a page changed.
bool loseSharedContext(Project& project)
{
    bool changed = false;
    for (Page& page : project.pages) {
        // Computed before the reset. A shared page becomes contextLost; a page with a sharing time
        // but another status keeps its status and loses the time.
        changed = changed || page.status == PageStatus::shared || page.sharedAt;
        if (page.status == PageStatus::shared)
            page.status = PageStatus::contextLost;
        page.sharedAt.reset();
    }
    return changed;
}

} // namespace

void AppState::markSharedPagesContextLost(const QUuid& projectId)
{
    Project* project = findProject(projectId);
    if (!project)
        return;
    // The result is ignored, so this commits even when no page changed.
    loseSharedContext(*project);
    refreshCurrentProject(projectId);
    commit();
}

void AppState::markContextLostAfterRestart()
{
    bool changed = false;
    // The call comes first so every project is processed; with `changed ||` first, evaluation
    // would stop after the first change.
    for (Project& project : m_projects)
        changed = loseSharedContext(project) || changed;
    if (!changed)
        return;
    if (m_currentProject)
        refreshCurrentProject(m_currentProject->id);
    commit();
}

void AppState::trackUsage()
{
    if (m_services.usageTracker)
        m_services.usageTracker->trackUsage();
}

void AppState::setCurrentProject(std::optional<Project> project)
{
    // Not checked against the list and not saved here; the id is stored at the next save.
    m_currentProject = std::move(project);
    m_unsavedChanges = true;
    emit currentProjectChanged();
}

const Page* AppState::page(const QUuid& projectId, const QUuid& pageId) const
{
    // Reuses the non-const lookup; the pointer refers into m_projects.
    return const_cast<AppState*>(this)->findPage(projectId, pageId);
}

bool AppState::setPageTitle(const QUuid& projectId, const QUuid& pageId, const QString& title)
{
    Page* page = findPage(projectId, pageId);
    if (!page)
        return false;
    // Neither updatedAt nor a save is touched; the edit waits for an autosave.
    page->title = title;
    m_unsavedChanges = true;
    emit pageEdited(projectId, pageId);
    return true;
}

bool AppState::setPageContent(const QUuid& projectId, const QUuid& pageId, const QByteArray& content)
{
    Page* page = findPage(projectId, pageId);
    if (!page)
        return false;
    // Only the first write to a page in this run checks for unreadable stored text, so that text
    // is backed up once before being overwritten.
    if (!m_pagesWrittenThisRun.contains(pageId)) {
        m_pagesWrittenThisRun.insert(pageId);
        keepUnreadableContent(*page);
    }
    page->content = content;
    m_unsavedChanges = true;
    emit pageEdited(projectId, pageId);
    return true;
}

// The page is only built, not added; callers pass it to addPage.
Page AppState::makePage(const QUuid& projectId) const
{
    Page page;
    page.id = QUuid::createUuid();
    page.projectID = projectId;
    page.createdAt = m_services.clock->now();
    page.updatedAt = m_services.clock->now();
    return page;
}

Project* AppState::findProject(const QUuid& projectId)
{
    for (Project& project : m_projects) {
        if (project.id == projectId)
            return &project;
    }
    return nullptr;
}

Page* AppState::findPage(const QUuid& projectId, const QUuid& pageId)
{
    Project* project = findProject(projectId);
    if (!project)
        return nullptr;
    for (Page& page : project->pages) {
        if (page.id == pageId)
            return &page;
    }
    return nullptr;
}

void AppState::refreshCurrentProject(const QUuid& projectId)
{
    // Nothing happens when another project is current or none is.
    if (!m_currentProject || m_currentProject->id != projectId)
        return;
    if (const Project* project = findProject(projectId))
        m_currentProject = *project;
}
