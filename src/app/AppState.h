#pragma once

#include "app/AppServices.h"
#include "app/Clock.h"
#include "app/Records.h"

#include <QObject>
#include <QSet>
#include <QUuid>

#include <optional>

class Preferences;

// What AppState uses from outside; tests hand in their own.
struct AppStateServices {
    const Clock* clock = &SystemClock::instance();
    QString homeDirectory; // empty: the user's home folder
    UpdateChecker* updateChecker = nullptr;
    UsageTracker* usageTracker = nullptr;
};

// The one application state: every project with its pages, the current project, and the result of
// the update check. Every project and page operation goes through here and writes the whole list.
class AppState final : public QObject {
    Q_OBJECT
public:
    // Loads the stored projects at once, then starts the update check.
    explicit AppState(Preferences& preferences, AppStateServices services = {}, QObject* parent = nullptr);

    const QList<Project>& projects() const { return m_projects; }
    // A copy of one element of projects(); in-place page edits reach it only at the next refresh.
    const std::optional<Project>& currentProject() const { return m_currentProject; }
    bool updateAvailable() const { return m_updateAvailable; }
    const std::optional<QString>& latestVersion() const { return m_latestVersion; }

    // Writes the whole list and the current project's id, durably. False when that failed: the
    // failure is told once (stderr and saveFailed) until a save succeeds again, and the changes
    // stay unsaved for the next try.
    bool saveProjects();
    // True while something changed since the last save that reached the disk.
    bool hasUnsavedChanges() const { return m_unsavedChanges; }
    // Saves when something is unsaved (page edits, or an operation whose save failed), without
    // touching page statuses: after typing pauses and on every road out of the application. A write
    // still running in the background is waited for first, since its failure leaves changes
    // unsaved. True when every change is on disk.
    bool saveUnsavedEdits();
    // While the last save failed: what could not be written where, and why, in words for the user.
    // Empty once a save succeeds.
    const QString& saveFailure() const { return m_saveFailure; }
    // When the stored projects could not be read: what could not be read where, and why, in words
    // for the user. Nothing is saved over them meanwhile. Empty when they were read.
    const QString& loadFailure() const { return m_loadFailure; }
    // The same with the file written on a worker thread, so typing never waits for the disk; the
    // outcome arrives later through the same signals.
    void saveUnsavedEditsInBackground();
    // A problem the user should hear about, shown in the window.
    void tellUser(const QString& title, const QString& detail);
    void createProject(const QString& name);
    void renameProject(const QUuid& projectId, const QString& name);
    void deleteProject(const QUuid& projectId);
    void addPage(const Page& page, const QUuid& projectId);
    void deletePage(const QUuid& pageId, const QUuid& projectId);
    void setPageStatus(const QUuid& pageId, PageStatus status, std::optional<Timestamp> sharedAt);
    void markSharedPagesContextLost(const QUuid& projectId);
    // At start: no terminal outlives the program, so every project's shared pages have lost their
    // context. Written at once, and only when a page changed.
    void markContextLostAfterRestart();
    void trackUsage();

    // The project browser opens a project by assigning it; the caller then saves.
    void setCurrentProject(std::optional<Project> project);

    // The page editor's binding: writes in place inside projects(), stored at the next save.
    // A write to a page that is no longer there is dropped (false).
    const Page* page(const QUuid& projectId, const QUuid& pageId) const;
    bool setPageTitle(const QUuid& projectId, const QUuid& pageId, const QString& title);
    bool setPageContent(const QUuid& projectId, const QUuid& pageId, const QByteArray& content);

    // A new page for the add-page action: fresh id, empty, not shared.
    Page makePage(const QUuid& projectId) const;

signals:
    void projectsChanged();
    void currentProjectChanged();
    void pageEdited(const QUuid& projectId, const QUuid& pageId);
    void updateAvailableChanged(bool available);
    void latestVersionChanged();
    // The first failed save after a good one; `detail` says what failed and where.
    void saveFailed(const QString& detail);
    // A save succeeded after saveFailed.
    void saveRecovered();
    void noticePosted(const QString& title, const QString& detail);

private:
    void loadData();
    void checkForUpdates();
    QList<Project> readStoredProjects(const QByteArray& bytes);
    QList<Project> convertOlderForm(const QByteArray& bytes, const QList<LegacyProject>& legacy);
    void keepStoredProjects(const QByteArray& bytes, const QString& what);
    // Before the first write over a page whose stored bytes read in no form: keeps them.
    void keepUnreadableContent(const Page& page);
    // Puts the encoded list and the current project's id into the preferences (not yet on disk).
    bool storeEncoding();
    void storeCurrentProjectId();
    void saveFinished(bool encoded, bool written);

    Project* findProject(const QUuid& projectId);
    Page* findPage(const QUuid& projectId, const QUuid& pageId);
    // Replaces currentProject by the fresh value of `projectId` when it is that project.
    void refreshCurrentProject(const QUuid& projectId);
    // After an operation changed the list: tell the views, then write.
    void commit();

    Preferences& m_preferences;
    AppStateServices m_services;
    QList<Project> m_projects;
    std::optional<Project> m_currentProject;
    QByteArray m_lastEncoding;
    QByteArray m_spareEncoding;
    bool m_unsavedChanges = false;
    QString m_saveFailure;
    QString m_loadFailure;
    QSet<QUuid> m_pagesWrittenThisRun;
    bool m_updateAvailable = false;
    std::optional<QString> m_latestVersion;
};
