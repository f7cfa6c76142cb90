#include "app/AppState.h"

#include "app/LegacyProjects.h"
#include "app/ProjectJson.h"
#include "app/StoreKeys.h"
#include "platform/Preferences.h"
#include "terminal/TerminalState.h"

#include <QDateTime>
#include <QDir>

#include <cstdio>

namespace {

// A document that reads in the older form only because some "content" is not valid Base64 would
// turn every page's stored bytes into their Base64 text. Real older pages never hold the Base64 of
// a keyed archive or an RTF document, so such content marks a damaged current-form document.
bool holdsCurrentFormContent(const QList<LegacyProject>& projects)
{
    for (const LegacyProject& project : projects) {
        for (const LegacyPage& page : project.pages) {
            const auto bytes = ProjectJson::contentFromBase64(page.content);
            if (bytes && (bytes->startsWith("bplist") || bytes->startsWith("{\\rtf")))
                return true;
        }
    }
    return false;
}

} // namespace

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
    if (const auto bytes = m_preferences.data(StoreKeys::projects))
        m_projects = readStoredProjects(*bytes);

    if (const auto storedId = m_preferences.string(StoreKeys::currentProjectID)) {
        if (const auto id = ProjectJson::uuidFromText(*storedId)) {
            if (Project* project = findProject(*id))
                m_currentProject = *project;
        }
    }
}

QList<Project> AppState::readStoredProjects(const QByteArray& bytes)
{
    if (auto projects = ProjectJson::decode(bytes))
        return std::move(*projects);

    const auto legacy = ProjectJson::decodeLegacy(bytes);
    if (!legacy || holdsCurrentFormContent(*legacy)) {
        keepUnreadableProjects(bytes, "could not be read");
        return {};
    }
    keepUnreadableProjects(bytes, "were converted from the older form");
    QList<Project> projects = convertLegacyProjects(*legacy);
    storeConvertedProjects(projects, m_preferences);
    return projects;
}

void AppState::keepUnreadableProjects(const QByteArray& bytes, const char* why)
{
    const QString key = StoreKeys::projectsBackupPrefix + QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    m_preferences.setData(key, bytes);
    m_preferences.sync();
    std::fprintf(stderr, "Tavix: the stored projects %s; the original is kept in %s under \"%s\".\n", why,
                 qPrintable(m_preferences.filePath()), qPrintable(key));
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

void AppState::saveProjects()
{
    // Two buffers take turns: the preferences hold the last one written, the other is free to reuse.
    if (ProjectJson::encodeInto(m_projects, m_spareEncoding)) {
        m_preferences.setData(StoreKeys::projects, m_spareEncoding);
        std::swap(m_spareEncoding, m_lastEncoding);
    }
    if (m_currentProject)
        m_preferences.setString(StoreKeys::currentProjectID, ProjectJson::uuidText(m_currentProject->id));
    else
        m_preferences.remove(StoreKeys::currentProjectID);
    m_preferences.sync();
}

void AppState::commit()
{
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

void AppState::markSharedPagesContextLost(const QUuid& projectId)
{
    Project* project = findProject(projectId);
    if (!project)
        return;
    for (Page& page : project->pages) {
        if (page.status == PageStatus::shared)
            page.status = PageStatus::contextLost;
        page.sharedAt.reset();
    }
    refreshCurrentProject(projectId);
    commit();
}

void AppState::trackUsage()
{
    if (m_services.usageTracker)
        m_services.usageTracker->trackUsage();
}

void AppState::setCurrentProject(std::optional<Project> project)
{
    m_currentProject = std::move(project);
    emit currentProjectChanged();
}

const Page* AppState::page(const QUuid& projectId, const QUuid& pageId) const
{
    return const_cast<AppState*>(this)->findPage(projectId, pageId);
}

bool AppState::setPageTitle(const QUuid& projectId, const QUuid& pageId, const QString& title)
{
    Page* page = findPage(projectId, pageId);
    if (!page)
        return false;
    page->title = title;
    emit pageEdited(projectId, pageId);
    return true;
}

bool AppState::setPageContent(const QUuid& projectId, const QUuid& pageId, const QByteArray& content)
{
    Page* page = findPage(projectId, pageId);
    if (!page)
        return false;
    page->content = content;
    emit pageEdited(projectId, pageId);
    return true;
}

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
    if (!m_currentProject || m_currentProject->id != projectId)
        return;
    if (const Project* project = findProject(projectId))
        m_currentProject = *project;
}
