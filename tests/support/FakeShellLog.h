/*
 * Parses the record file that the fake shell appends to into one struct, so a test can check what
 * the shell was started with and what it received. read scans the whole file from the start on
 * each call and stops at the first incomplete record, so it can run while the shell is still
 * writing. waitFor calls read repeatedly until a test's condition holds.
 */
#pragma once

// Reads what tests/support/fake_shell.cpp recorded (see the format there).
#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QSize>
#include <QStringList>
#include <QTest>

struct FakeShellLog {
    QStringList arguments;      // argv, argv[0] first
    QStringList environment;    // "NAME=value"
    QString workingDirectory;
    QByteArray inheritedDescriptors;   // beyond stdin, stdout and stderr; empty when none
    QSize initialSize;          // width = columns, height = rows
    QList<QSize> resizes;
    QByteArray received;        // every byte read from the terminal, in order
    bool ready = false;
    bool hungUp = false;
    bool exited = false;

    // Turns "<rows>x<columns>" into width and height: "24x80" gives QSize(80, 24). Anything
    // without exactly one 'x' gives an invalid QSize.
    static QSize parseSize(const QByteArray& text)
    {
        const QList<QByteArray> parts = text.split('x');
        return parts.size() == 2 ? QSize(parts[1].toInt(), parts[0].toInt()) : QSize();
    }

    static FakeShellLog read(const QString& path)
    {
        FakeShellLog log;
        // A file that cannot be opened yields an empty log with every flag false.
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return log;
        const QByteArray all = file.readAll();
        qsizetype at = 0;
        while (at < all.size()) {
            const qsizetype space = all.indexOf(' ', at);
            const qsizetype newline = all.indexOf('\n', at);
            // No space before the next newline means the header line is not complete yet, so
            // parsing stops here.
            if (space < 0 || newline < 0 || space > newline)
                break;
            const QByteArray kind = all.mid(at, space - at);
            bool ok = false;
            const qsizetype length = all.mid(space + 1, newline - space - 1).toLongLong(&ok);
            if (!ok || newline + 1 + length + 1 > all.size())
                break;   // a record still being written
            const QByteArray payload = all.mid(newline + 1, length);
            // Skips the payload and its trailing newline: for "arg 5\nshell\n" at 0, space is 3,
            // newline is 5, the payload is bytes 6 to 10 and the next record starts at 12.
            at = newline + 1 + length + 1;
            // Kinds not listed here are consumed and ignored.
            if (kind == "arg")
                log.arguments << QString::fromLocal8Bit(payload);
            else if (kind == "env")
                log.environment << QString::fromLocal8Bit(payload);
            else if (kind == "cwd")
                log.workingDirectory = QString::fromLocal8Bit(payload);
            else if (kind == "fds")
                log.inheritedDescriptors = payload;
            else if (kind == "size")
                log.initialSize = parseSize(payload);
            else if (kind == "resize")
                log.resizes << parseSize(payload);
            else if (kind == "data")
                log.received += payload;
            else if (kind == "ready")
                log.ready = true;
            else if (kind == "hup")
                log.hungUp = true;
            else if (kind == "exit")
                log.exited = true;
        }
        return log;
    }

    // Runs the event loop until `done` holds for the log at `path` or the time is up.
    template <typename Predicate>
    static FakeShellLog waitFor(const QString& path, Predicate done, int timeoutMs = 60000)
    {
        QElapsedTimer timer;
        timer.start();
        FakeShellLog log = read(path);
        // Rereads the whole file every 10 ms while events run. On timeout the last log is returned
        // as is, so the caller must test the condition again itself.
        while (!done(log) && timer.elapsed() < timeoutMs) {
            QTest::qWait(10);
            log = read(path);
        }
        return log;
    }
};
