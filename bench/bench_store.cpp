// Cost of one save of a large store (encode + durable write through the preferences) against a
// plain atomic write of the same number of bytes, measured in the same run; the part of an
// autosave that holds the main thread against a whole save; and the time from the last key to the
// file replaced on disk, for a 10 MB store against a 100 KB one.

#include "app/AppState.h"
#include "app/EditAutosave.h"
#include "app/ProjectJson.h"
#include "platform/Preferences.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QThread>

#include <sys/stat.h>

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

ino_t fileIdentity(const QString& path)
{
    struct stat info {};
    return stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

// A store of about `storeBytes` of JSON with one more page, typed into: how long after each last
// key the autosave has replaced the file (each save writes a new file, so a new inode).
std::vector<double> lastKeyToReplacedFileMs(qsizetype storeBytes, int rounds)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/Tavix/Tavix.conf");
    Preferences preferences(path);
    AppState state(preferences);
    state.createProject(QStringLiteral("Typed in"));
    const QUuid projectId = state.projects().last().id;
    QRandomGenerator random(7);
    constexpr qsizetype kPageBytes = 750 * 1024; // 1 MB of Base64
    for (qsizetype stored = 0; stored < storeBytes; stored += kPageBytes * 4 / 3) {
        Page page = state.makePage(projectId);
        QByteArray content(std::min(kPageBytes, storeBytes * 3 / 4), Qt::Uninitialized);
        random.fillRange(reinterpret_cast<quint32*>(content.data()), content.size() / 4);
        page.content = content;
        state.addPage(page, projectId);
    }
    const Page typedIn = state.makePage(projectId);
    state.addPage(typedIn, projectId);
    EditAutosave autosave(state);

    std::vector<double> latencies;
    for (int round = 0; round < rounds; ++round) {
        const ino_t before = fileIdentity(path);
        state.setPageContent(projectId, typedIn.id, QByteArray("typed ") + QByteArray::number(round));
        QElapsedTimer sinceKey;
        sinceKey.start();
        while (fileIdentity(path) == before && sinceKey.elapsed() < 10000) {
            QCoreApplication::processEvents();
            QThread::usleep(200);
        }
        latencies.push_back(sinceKey.nsecsElapsed() / 1e6);
        preferences.sync(); // the write's outcome taken before the next key
    }
    return latencies;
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

    // A kill one second after the last key must find the typing on disk, for a large store too. The
    // small store's time is mostly the pause that ends typing; a large one may add little to it.
    std::vector<double> small, large;
    for (int round = 0; round < 3; ++round) {
        const auto smallRound = lastKeyToReplacedFileMs(100 * 1024, 3);
        const auto largeRound = lastKeyToReplacedFileMs(10 * 1024 * 1024, 3);
        small.insert(small.end(), smallRound.begin(), smallRound.end());
        large.insert(large.end(), largeRound.begin(), largeRound.end());
    }
    const double smallMs = median(small), largeMs = median(large);
    const double slowestLargeMs = *std::max_element(large.begin(), large.end());
    std::printf("last key to replaced file: 100 KB store %.0f ms, 10 MB store %.0f ms (slowest %.0f ms)\n", smallMs,
                largeMs, slowestLargeMs);
    std::printf("RATIO store_last_key_to_file_10mb_vs_100kb %.2f <= 1.5\n", largeMs / smallMs);
    return 0;
}
