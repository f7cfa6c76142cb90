#pragma once

// What the leak checker reports about a program that is run to its end.

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <optional>

// The leak checker's library, when it is installed (liblsan0, which comes with g++).
inline QString leakCheckerLibrary()
{
    for (const char* path : {"/usr/lib/x86_64-linux-gnu/liblsan.so.0", "/usr/lib64/liblsan.so.0", "/usr/lib/liblsan.so.0"}) {
        if (QFile::exists(QString::fromLatin1(path)))
            return QString::fromLatin1(path);
    }
    return {};
}

// Runs `program` under the leak checker (`library`) and gives what it wrote on stderr; none when it
// did not end within a minute or ended with a failure of its own.
inline std::optional<QString> leakReportOf(const QString& program, const QString& library)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_PRELOAD"), library);
    environment.insert(QStringLiteral("LSAN_OPTIONS"), QStringLiteral("exitcode=0"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    process.start(program, {});
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromLocal8Bit(process.readAllStandardError());
}
