#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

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

private:
    void start(QProcess& process)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), m_home->path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home->filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home->filePath(QStringLiteral("run")));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("TAVIX_FIRST_FRAME_MARKER"), QStringLiteral("first-frame"));
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::SeparateChannels);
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
