#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <deque>
#include <optional>
#include <vector>

class QSocketNotifier;
class QTimer;

namespace tavix::terminal {

// A child process on its own pseudo-terminal. Reads are bounded per wake-up so a flood of output
// never starves the event loop; writes go through one ordered queue. The child is reaped without a
// process-wide SIGCHLD handler, and a discarded PtyProcess hangs up the child's process group.
class PtyProcess : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype MaxReadPerWakeUp = 256 * 1024;

    explicit PtyProcess(QObject* parent = nullptr);
    ~PtyProcess() override;   // hangs up the child's process group and reaps it

    // Starts the child once. argv[0] is `programName`; `environment` holds "NAME=value" texts and is
    // the child's whole environment. Returns false when the pty could not be opened or the child not started.
    bool start(const QString& executable, const QStringList& arguments, const QStringList& environment,
               const QString& programName, const std::optional<QString>& workingDirectory, int rows, int columns);

    // Hangs up every running child at once and reaps them all within one grace period; one that
    // ignores the hang-up is killed after it. For leaving the application: each of many shells
    // ended on its own would wait out its exit in turn.
    static void hangUpAll();

    // How long hung-up children get to end before they are killed. Tests lengthen it: on a busy
    // machine a child may not get to run its hang-up handler within the usual half second.
    static constexpr int DefaultHangUpGraceMs = 500;
    static void setHangUpGraceMs(int milliseconds);

    // Why the last start failed, or why the child could not run its program (it then ends with
    // 127); empty when the program ran.
    const QString& startError() const { return m_startError; }
    bool isRunning() const { return m_pid > 0 && !m_exited; }
    qint64 processId() const { return m_pid > 0 ? m_pid : -1; }
    // Whether the terminal's foreground process group is the child's own. For a shell this means
    // nothing runs in front of it: what is typed next is read by the shell as commands.
    bool isChildInForeground() const;
    // Queued behind earlier writes; dropped quietly once the child has gone.
    void write(const QByteArray& bytes);
    void setWindowSize(int rows, int columns);
    qsizetype pendingWriteBytes() const { return m_pendingBytes; }

signals:
    void dataReceived(const QByteArray& bytes);
    void finished(int exitStatus);

private:
    void readAvailable();
    void writePending();
    void checkExited();
    void closeMaster();
    void hangUpAndReap();
    static void hangUpAndReap(const std::vector<PtyProcess*>& processes);
    bool sendHangUp();
    bool tryReap();
    void releaseExitWatch();

    int m_master = -1;
    qint64 m_pid = -1;
    int m_pidFd = -1;
    bool m_exited = false;
    int m_rows = 24;
    int m_columns = 80;
    QSocketNotifier* m_readNotifier = nullptr;
    QSocketNotifier* m_writeNotifier = nullptr;
    QSocketNotifier* m_exitNotifier = nullptr;
    QTimer* m_exitPoll = nullptr;
    std::deque<QByteArray> m_writeQueue;
    qsizetype m_writeOffset = 0;   // bytes of the front chunk already written
    qsizetype m_pendingBytes = 0;
    QString m_startError;
};

}  // namespace tavix::terminal
