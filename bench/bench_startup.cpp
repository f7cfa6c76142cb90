// Start-up time of Tavix, from process start to the main window's first frame, measured the same
// way in the same run:
// - with a store of 20 projects of 20 pages each, against a bare Qt window;
// - with a large store (200 projects of 50 pages, about 12 MB), against an empty store: the first
//   frame must not wait for what it does not show.

#include "BenchSupport.h"
#include "app/AppState.h"
#include "app/ProjectJson.h"
#include "app/StoreKeys.h"
#include "platform/KeyedArchive.h"
#include "platform/Preferences.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdio>

namespace {

constexpr const char* markerVariable = "TAVIX_FIRST_FRAME_MARKER";
constexpr int runs = 7;

// The reference: a plain window of the same size that reports its first frame as Tavix does.
int runBareWindow(int argc, char** argv)
{
    QApplication application(argc, argv);
    QWidget window;
    window.resize(1200, 800);
    window.show();
    struct FirstFrame : QObject {
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Expose) {
                QTimer::singleShot(0, [] {
                    std::printf("%s\n", qgetenv(markerVariable).constData());
                    std::fflush(stdout);
                    QCoreApplication::exit(0);
                });
            }
            return false;
        }
    } firstFrame;
    window.windowHandle()->installEventFilter(&firstFrame);
    return application.exec();
}

struct Store {
    int projects;
    int pagesPerProject;
    int contentRepeats;
};

// Every page holds the same short archived text; the last project made is the current one.
void writeStore(const QString& configHome, const QString& home, const Store& store)
{
    Preferences preferences(configHome + QStringLiteral("/Tavix/Tavix.conf"));
    QList<Project> projects;
    {
        AppStateServices services;
        services.homeDirectory = home;
        AppState state(preferences, services);
        for (int p = 0; p < store.projects; ++p)
            state.createProject(QStringLiteral("Project %1").arg(p));
        projects = state.projects();
        const QString text = QStringLiteral("Some notes about the project. ").repeated(store.contentRepeats);
        const QByteArray content = KeyedArchive::encode(AttributedText(text, TextAttributes::bodyStyle()));
        for (Project& project : projects) {
            for (int i = 0; i < store.pagesPerProject; ++i) {
                Page page = state.makePage(project.id);
                page.title = QStringLiteral("Page %1").arg(i);
                page.content = content;
                project.pages.append(page);
            }
        }
    }
    // The pages go in with one write of the whole list rather than one write per page.
    const QByteArray json = ProjectJson::encode(projects).value_or(QByteArray());
    preferences.setData(StoreKeys::projects, json);
    preferences.sync();
    std::printf("store of %d projects x %d pages: %.1f MB\n", store.projects, store.pagesPerProject, json.size() / 1e6);
}

// A home, configuration and runtime folder of their own, holding `store`.
class StartEnvironment {
public:
    explicit StartEnvironment(const Store& store)
    {
        const QString configHome = m_home.filePath(QStringLiteral("config"));
        const QString runtime = m_home.filePath(QStringLiteral("run"));
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        if (store.projects > 0)
            writeStore(configHome, m_home.path(), store);
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert(QStringLiteral("HOME"), m_home.path());
        m_environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
        m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_environment.insert(QString::fromLatin1(markerVariable), QStringLiteral("first-frame"));
    }

    const QProcessEnvironment& environment() const { return m_environment; }

private:
    QTemporaryDir m_home;
    QProcessEnvironment m_environment;
};

// Milliseconds from starting `program` to its marker line; the process is then ended.
double timeToFirstFrame(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    QByteArray output;
    while (!output.contains("first-frame\n")) {
        if (!process.waitForReadyRead(30000)) {
            std::fprintf(stderr, "bench_startup: %s gave no first frame\n", qPrintable(program));
            return -1;
        }
        output += process.readAllStandardOutput();
    }
    const double elapsed = double(timer.nsecsElapsed()) / 1e6;
    process.terminate();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(5000);
    }
    return elapsed;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--bare") == 0)
        return runBareWindow(argc, argv);

    QCoreApplication application(argc, argv);
    const StartEnvironment typical(Store { 20, 20, 20 });
    const StartEnvironment empty(Store { 0, 0, 0 });
    const StartEnvironment large(Store { 200, 50, 8 });
    const QString tavixProgram = QStringLiteral(TAVIX_EXECUTABLE);
    const QString bareProgram = QCoreApplication::applicationFilePath();

    QList<double> typicalTimes;
    QList<double> bareTimes;
    QList<double> emptyTimes;
    QList<double> largeTimes;
    // Taken in turns so that all see the same machine state; the first round warms the caches.
    for (int run = 0; run <= runs; ++run) {
        const double typicalStart = timeToFirstFrame(tavixProgram, {}, typical.environment());
        const double bareStart = timeToFirstFrame(bareProgram, { "--bare" }, typical.environment());
        const double emptyStart = timeToFirstFrame(tavixProgram, {}, empty.environment());
        const double largeStart = timeToFirstFrame(tavixProgram, {}, large.environment());
        if (typicalStart < 0 || bareStart < 0 || emptyStart < 0 || largeStart < 0)
            return 1;
        if (run > 0) {
            typicalTimes.append(typicalStart);
            bareTimes.append(bareStart);
            emptyTimes.append(emptyStart);
            largeTimes.append(largeStart);
        }
    }
    std::printf("startup_ms %.1f (20 projects x 20 pages)\n", median(typicalTimes));
    std::printf("bare_window_ms %.1f\n", median(bareTimes));
    std::printf("empty_store_ms %.1f\n", median(emptyTimes));
    std::printf("large_store_ms %.1f (200 projects x 50 pages)\n", median(largeTimes));
    bench::printRatio("startup_vs_bare_window", median(typicalTimes) / median(bareTimes), "<=", 2);
    bench::printRatio("large_store_vs_empty_store", median(largeTimes) / median(emptyTimes), "<=", 2);
    return 0;
}
