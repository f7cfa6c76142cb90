// Start-up time of Tavix, from process start to the main window's first frame, with a store of
// 20 projects of 20 pages each, against a bare Qt window measured the same way in the same run.

#include "app/AppState.h"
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

void writeStore(const QString& configHome, const QString& home)
{
    Preferences preferences(configHome + QStringLiteral("/Tavix/Tavix.conf"));
    AppStateServices services;
    services.homeDirectory = home;
    AppState state(preferences, services);
    const QByteArray content = QByteArray("Some notes about the project. ").repeated(20);
    for (int p = 0; p < 20; ++p) {
        state.createProject(QStringLiteral("Project %1").arg(p));
        const QUuid projectId = state.projects().last().id;
        for (int i = 0; i < 20; ++i) {
            Page page = state.makePage(projectId);
            page.title = QStringLiteral("Page %1").arg(i);
            page.content = content;
            state.addPage(page, projectId);
        }
    }
}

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
    QTemporaryDir home;
    const QString configHome = home.filePath(QStringLiteral("config"));
    const QString runtime = home.filePath(QStringLiteral("run"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    writeStore(configHome, home.path());

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QString::fromLatin1(markerVariable), QStringLiteral("first-frame"));

    QList<double> tavix;
    QList<double> bare;
    // Alternate so that both see the same machine state; the first pair warms the caches.
    for (int run = 0; run <= runs; ++run) {
        const double app = timeToFirstFrame(QStringLiteral(TAVIX_EXECUTABLE), {}, environment);
        const double reference = timeToFirstFrame(QCoreApplication::applicationFilePath(), { "--bare" }, environment);
        if (app < 0 || reference < 0)
            return 1;
        if (run > 0) {
            tavix.append(app);
            bare.append(reference);
        }
    }
    const double app = median(tavix);
    const double reference = median(bare);
    std::printf("startup_ms %.1f (20 projects x 20 pages)\n", app);
    std::printf("bare_window_ms %.1f\n", reference);
    std::printf("RATIO startup_vs_bare_window %.2f <= 2\n", app / reference);
    return 0;
}
