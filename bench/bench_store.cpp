// Cost of one save of a large store (encode + durable write through the preferences) against a
// plain atomic write of the same number of bytes, measured in the same run; and the part of an
// autosave that holds the main thread against a whole save.

#include "app/AppState.h"
#include "app/ProjectJson.h"
#include "platform/Preferences.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kProjects = 20;
constexpr int kPagesPerProject = 20;
constexpr int kContentBytes = 100 * 1024;
constexpr int kRounds = 7;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void fillStore(AppState& state)
{
    QRandomGenerator random(42);
    for (int p = 0; p < kProjects; ++p) {
        state.createProject(QStringLiteral("Project %1").arg(p));
        const QUuid projectId = state.projects().last().id;
        for (int i = 0; i < kPagesPerProject; ++i) {
            Page page = state.makePage(projectId);
            page.title = QStringLiteral("Page %1 of project %2").arg(i).arg(p);
            QByteArray content(kContentBytes, Qt::Uninitialized);
            random.fillRange(reinterpret_cast<quint32*>(content.data()), kContentBytes / 4);
            page.content = content;
            state.addPage(page, projectId);
        }
    }
}

double plainAtomicWriteMs(const QString& path, const QByteArray& bytes)
{
    QElapsedTimer timer;
    timer.start();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        std::fprintf(stderr, "plain write failed\n");
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    Preferences preferences(dir.path() + QStringLiteral("/Tavix/Tavix.conf"));
    AppState state(preferences);
    fillStore(state);
    const qsizetype bytes = ProjectJson::encode(state.projects())->size();

    std::vector<double> saves, plain;
    const QByteArray sameSize(bytes, 'x');
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        state.saveProjects();
        saves.push_back(timer.nsecsElapsed() / 1e6);
        plain.push_back(plainAtomicWriteMs(dir.path() + QStringLiteral("/plain.json"), sameSize));
    }
    const double saveMs = median(saves);
    const double plainMs = median(plain);
    std::printf("store: %d projects x %d pages x %d KB, %.1f MB of JSON; save %.1f ms, plain atomic write %.1f ms\n",
                kProjects, kPagesPerProject, kContentBytes / 1024, bytes / 1e6, saveMs, plainMs);
    std::printf("RATIO store_save_vs_atomic_write %.2f <= 3\n", saveMs / plainMs);

    // The autosave after a pause in typing: only the encoding holds the main thread; the file is
    // written on a worker (waited for outside the timing).
    const Project& project = state.projects().first();
    std::vector<double> autosaves;
    for (int round = 0; round < kRounds; ++round) {
        state.setPageTitle(project.id, project.pages.first().id, QStringLiteral("typed %1").arg(round));
        QElapsedTimer timer;
        timer.start();
        state.saveUnsavedEditsInBackground();
        autosaves.push_back(timer.nsecsElapsed() / 1e6);
        preferences.sync();
    }
    const double autosaveMs = median(autosaves);
    std::printf("autosave holds the main thread %.1f ms\n", autosaveMs);
    std::printf("RATIO store_autosave_main_thread_vs_save %.2f <= 0.7\n", autosaveMs / saveMs);
    return 0;
}
