#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

#include <sys/stat.h>

// The real program, started as a user would: fonts, first frame, one process per user, and a
// clean exit on the signals that end a session.
class ShellProcessTest : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir(m_home->path()).mkpath(QStringLiteral("run")));
        QVERIFY(QFile::setPermissions(m_home->filePath(QStringLiteral("run")),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    }

    void secondLaunchLeavesTheFirstAlone()
    {
        QProcess first;
        start(first);
        const QByteArray output = waitForFirstFrame(first);
        QCOMPARE(output,
            QByteArray("✅ Successfully registered font: Lexend-Regular\n"
                       "✅ Successfully registered font: Lexend-Bold\n"
                       "✅ Successfully registered font: AtkinsonHyperlegible-Regular\n"
                       "✅ Successfully registered font: AtkinsonHyperlegible-Bold\n"
                       "first-frame\n"));

        QProcess second;
        start(second);
        QVERIFY(second.waitForFinished(15000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        // It made no window of its own.
        QVERIFY(!second.readAllStandardOutput().contains("first-frame"));
        QCOMPARE(first.state(), QProcess::Running);

        first.terminate();
        QVERIFY(first.waitForFinished(10000));
        QCOMPARE(first.exitStatus(), QProcess::NormalExit);
        QCOMPARE(first.exitCode(), 0);
    }

    void sessionSignalsEndCleanly_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGHUP") << int(SIGHUP);
        QTest::newRow("SIGINT") << int(SIGINT);
    }

    void sessionSignalsEndCleanly()
    {
        QFETCH(int, signalNumber);
        QProcess tavix;
        start(tavix);
        waitForFirstFrame(tavix);
        QCOMPARE(::kill(pid_t(tavix.processId()), signalNumber), 0);
        QVERIFY(tavix.waitForFinished(10000));
        QCOMPARE(tavix.exitStatus(), QProcess::NormalExit);
        QCOMPARE(tavix.exitCode(), 0);
    }

    // What only dictation needs is loaded when dictation is used, not with the application.
    void startLoadsNoDictationLibraries()
    {
        QProcess tavix;
        start(tavix);
        waitForFirstFrame(tavix);
        QFile maps(QStringLiteral("/proc/%1/maps").arg(tavix.processId()));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        const QByteArray loaded = maps.readAll();
        QVERIFY(loaded.contains("libQt6Widgets"));
        for (const char* library : {"libtavix_dictation_engine", "libQt6Multimedia", "libpocketsphinx", "libpulse"})
            QVERIFY2(!loaded.contains(library), library);
        tavix.terminate();
        QVERIFY(tavix.waitForFinished(10000));
    }

    // Qt's network module with the dozen system libraries it brings, and the spelling engine, wait
    // until they are needed, at the earliest once the window is on screen. The dynamic loader
    // reports every library it maps on the same channel as the marker, so what came before the
    // marker was loaded before the first frame.
    void startLoadsNoNetworkOrSpellingLibraryBeforeFirstFrame()
    {
        QProcess tavix;
        start(tavix, { { QStringLiteral("LD_DEBUG"), QStringLiteral("files") } }, QProcess::MergedChannels);
        const QByteArray beforeFirstFrame = waitForFirstFrame(tavix);
        QVERIFY(beforeFirstFrame.contains("libQt6Widgets"));
        for (const char* library : { "libQt6Network", "libtavix_network", "libgssapi_krb5", "libproxy",
                 "libtavix_spelling_engine", "libhunspell", "liblink-grammar", "libsqlite3" })
            QVERIFY2(!beforeFirstFrame.contains(library), library);
        tavix.terminate();
        QVERIFY(tavix.waitForFinished(10000));
    }

    // A process killed outright leaves its socket behind: the next launch is the one Tavix all the
    // same, and the one after it is handed over to it.
    void socketLeftByAKilledProcessIsTakenOver()
    {
        const QString socket = m_home->filePath(QStringLiteral("run/tavix/instance.socket"));
        QProcess killed;
        start(killed);
        waitForFirstFrame(killed);
        // The lock names its holder as Qt's lock files do, so a launch guarded by one of those
        // (an earlier Tavix) waits on a live holder and takes over from one that has ended.
        const QString lockPath = m_home->filePath(QStringLiteral("run/tavix/instance.lock"));
        QLockFile qtLock(lockPath);
        qint64 holder = 0;
        QString host, program;
        QVERIFY(qtLock.getLockInfo(&holder, &host, &program));
        QCOMPARE(holder, killed.processId());
        QCOMPARE(program, QStringLiteral("tavix"));
        QVERIFY(!qtLock.tryLock(0));

        QCOMPARE(::kill(pid_t(killed.processId()), SIGKILL), 0);
        QVERIFY(killed.waitForFinished(10000));
        QVERIFY(QFileInfo::exists(socket));
        QVERIFY(qtLock.tryLock(0));
        qtLock.unlock();

        QProcess next;
        start(next);
        waitForFirstFrame(next);
        struct stat info {};
        QCOMPARE(::lstat(QFile::encodeName(socket).constData(), &info), 0);
        QVERIFY(S_ISSOCK(info.st_mode));
        QCOMPARE(info.st_mode & 0777, mode_t(0600));

        QProcess later;
        start(later);
        QVERIFY(later.waitForFinished(15000));
        QCOMPARE(later.exitCode(), 0);
        QVERIFY(!later.readAllStandardOutput().contains("first-frame"));
        QCOMPARE(next.state(), QProcess::Running);

        next.terminate();
        QVERIFY(next.waitForFinished(10000));
        // The one Tavix takes its socket with it.
        QVERIFY(!QFileInfo::exists(socket));
    }

private:
    void start(QProcess& process, const QList<QPair<QString, QString>>& extraEnvironment = {},
        QProcess::ProcessChannelMode channels = QProcess::SeparateChannels)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const auto& [name, value] : extraEnvironment)
            environment.insert(name, value);
        environment.insert(QStringLiteral("HOME"), m_home->path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home->filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home->filePath(QStringLiteral("run")));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("TAVIX_FIRST_FRAME_MARKER"), QStringLiteral("first-frame"));
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(channels);
        process.start(QStringLiteral(TAVIX_EXECUTABLE), {});
        QVERIFY(process.waitForStarted(10000));
    }

    static QByteArray waitForFirstFrame(QProcess& process)
    {
        QByteArray output;
        QElapsedTimer waited;
        waited.start();
        while (!output.contains("first-frame\n") && waited.elapsed() < 20000) {
            process.waitForReadyRead(500);
            output += process.readAllStandardOutput();
        }
        [&] { QVERIFY2(output.contains("first-frame\n"), output.constData()); }();
        return output;
    }

    std::unique_ptr<QTemporaryDir> m_home;
};

QTEST_MAIN(ShellProcessTest)
#include "test_shell_process.moc"
