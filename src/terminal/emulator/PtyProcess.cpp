#include "terminal/emulator/PtyProcess.h"

#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <pthread.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace tavix::terminal {

namespace {

constexpr int ExitPollMs = 200;
int hangUpGraceMs = PtyProcess::DefaultHangUpGraceMs;

// Everything the child needs is prepared before the child is made: between the split and exec()
// only async-signal-safe calls are allowed, and the child shares the application's memory until
// it execs, so it writes nothing but its own stack and, when it fails, the reason for the parent.
struct ExecPlan {
    QByteArray executable;
    std::vector<QByteArray> argumentStorage;
    std::vector<QByteArray> environmentStorage;
    std::vector<char*> argv;
    std::vector<char*> envp;
    QByteArray workingDirectory;
    bool changeDirectory = false;

    void seal()
    {
        for (QByteArray& a : argumentStorage)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (QByteArray& e : environmentStorage)
            envp.push_back(e.data());
        envp.push_back(nullptr);
    }
};

int openPidFd(pid_t pid)
{
#ifdef SYS_pidfd_open
    long fd = syscall(SYS_pidfd_open, pid, 0);
    if (fd >= 0) {
        ::fcntl(int(fd), F_SETFD, FD_CLOEXEC);
        return int(fd);
    }
#endif
    return -1;
}

void closeOtherDescriptors()
{
#ifdef SYS_close_range
    if (syscall(SYS_close_range, 3u, ~0u, 0u) == 0)
        return;
#endif
    long max = sysconf(_SC_OPEN_MAX);
    if (max < 0 || max > 65536)
        max = 65536;
    for (int fd = 3; fd < max; ++fd)
        ::close(fd);
}

// What stopped the child before its program ran, written by the child into memory it shares with
// the application until it ends.
struct ChildFailure {
    int error = 0;
    bool changingDirectory = false;
};

[[noreturn]] void runChild(int master, const char* slaveName, const ExecPlan& plan, int rows, int columns,
                           ChildFailure& failure)
{
    // Default signal handling and an empty mask, whatever the application had set.
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sig != SIGKILL && sig != SIGSTOP)
            ::signal(sig, SIG_DFL);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    ::setsid();
    int slave = ::open(slaveName, O_RDWR);
    if (slave < 0) {
        failure.error = errno;
        _exit(127);
    }
    ::ioctl(slave, TIOCSCTTY, 0);
    struct winsize size {};
    size.ws_row = (unsigned short)rows;
    size.ws_col = (unsigned short)columns;
    ::ioctl(slave, TIOCSWINSZ, &size);
    ::dup2(slave, 0);
    ::dup2(slave, 1);
    ::dup2(slave, 2);
    (void)master;
    closeOtherDescriptors();
    if (plan.changeDirectory && ::chdir(plan.workingDirectory.constData()) != 0) {
        failure.error = errno;
        failure.changingDirectory = true;
        _exit(127);
    }
    ::execve(plan.executable.constData(), plan.argv.data(), plan.envp.data());
    failure.error = errno;
    _exit(127);
}

struct ChildStart {
    int master;
    const char* slaveName;
    const ExecPlan* plan;
    int rows;
    int columns;
    ChildFailure failure;
};

int childEntry(void* argument)
{
    ChildStart& start = *static_cast<ChildStart*>(argument);
    runChild(start.master, start.slaveName, *start.plan, start.rows, start.columns, start.failure);
}

// Starts the child as vfork() does: it runs on a stack of its own in the application's memory and
// the application waits until it has called exec() or ended. Unlike fork() this copies no page
// tables, which in a large application costs milliseconds per shell and a copy-on-write fault for
// every page the application writes afterwards.
pid_t startChild(ChildStart& start)
{
    constexpr size_t stackSize = 256 * 1024;
    void* stack = ::mmap(nullptr, stackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (stack == MAP_FAILED)
        return -1;
    pid_t pid = ::clone(childEntry, static_cast<char*>(stack) + stackSize, CLONE_VM | CLONE_VFORK | SIGCHLD, &start);
    ::munmap(stack, stackSize);
    return pid;
}

QString describeStartError(int error)
{
    return QString::fromLocal8Bit(::strerror(error));
}

// Every PtyProcess alive; they live in the main thread.
std::vector<PtyProcess*>& livingProcesses()
{
    static std::vector<PtyProcess*> living;
    return living;
}

}  // namespace

PtyProcess::PtyProcess(QObject* parent) : QObject(parent)
{
    livingProcesses().push_back(this);
}

PtyProcess::~PtyProcess()
{
    hangUpAndReap();
    std::erase(livingProcesses(), this);
}

bool PtyProcess::start(const QString& executable, const QStringList& arguments, const QStringList& environment,
                       const QString& programName, const std::optional<QString>& workingDirectory, int rows,
                       int columns)
{
    if (m_pid > 0)
        return false;
    m_startError.clear();
    m_rows = std::max(rows, 1);
    m_columns = std::max(columns, 1);

    ExecPlan plan;
    plan.executable = executable.toLocal8Bit();
    plan.argumentStorage.push_back(programName.toLocal8Bit());
    for (const QString& argument : arguments)
        plan.argumentStorage.push_back(argument.toLocal8Bit());
    for (const QString& entry : environment)
        plan.environmentStorage.push_back(entry.toLocal8Bit());
    if (workingDirectory) {
        plan.changeDirectory = true;
        plan.workingDirectory = workingDirectory->toLocal8Bit();
    }
    plan.seal();

    int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) {
        m_startError = describeStartError(errno);
        return false;
    }
    char slaveName[128] = {};
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0 || ::ptsname_r(master, slaveName, sizeof slaveName) != 0) {
        m_startError = describeStartError(errno);
        ::close(master);
        return false;
    }

    // No signal may reach the child while it still runs the application's handlers: block them all
    // around the start; the child resets every handler before unblocking.
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    ChildStart childStart { master, slaveName, &plan, m_rows, m_columns, {} };
    pid_t pid = startChild(childStart);
    const int startErrno = errno;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (pid < 0) {
        m_startError = describeStartError(startErrno);
        ::close(master);
        return false;
    }
    // The application waited until the child ran its program or ended, so the child is done with it.
    if (childStart.failure.error != 0) {
        m_startError = describeStartError(childStart.failure.error);
        if (childStart.failure.changingDirectory)
            m_startError = QStringLiteral("cannot change to %1: %2").arg(*workingDirectory, m_startError);
    }

    m_pid = pid;
    m_master = master;
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);

    m_readNotifier = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &PtyProcess::readAvailable);
    m_writeNotifier = new QSocketNotifier(m_master, QSocketNotifier::Write, this);
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &PtyProcess::writePending);

    m_pidFd = openPidFd(pid);
    if (m_pidFd >= 0) {
        m_exitNotifier = new QSocketNotifier(m_pidFd, QSocketNotifier::Read, this);
        connect(m_exitNotifier, &QSocketNotifier::activated, this, &PtyProcess::checkExited);
    } else {
        m_exitPoll = new QTimer(this);
        connect(m_exitPoll, &QTimer::timeout, this, &PtyProcess::checkExited);
        m_exitPoll->start(ExitPollMs);
    }
    writePending();
    return true;
}

bool PtyProcess::isChildInForeground() const
{
    // The child leads its own session, so its process group is its process id.
    return isRunning() && m_master >= 0 && ::tcgetpgrp(m_master) == pid_t(m_pid);
}

void PtyProcess::readAvailable()
{
    if (m_master < 0)
        return;
    QByteArray buffer;
    buffer.resize(MaxReadPerWakeUp);
    qsizetype total = 0;
    while (total < MaxReadPerWakeUp) {
        ssize_t n = ::read(m_master, buffer.data() + total, size_t(MaxReadPerWakeUp - total));
        if (n > 0) {
            total += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        // EIO or end of file: every holder of the other side has closed it.
        m_readNotifier->setEnabled(false);
        break;
    }
    if (total > 0) {
        buffer.truncate(total);
        emit dataReceived(buffer);
    }
}

void PtyProcess::write(const QByteArray& bytes)
{
    if (bytes.isEmpty() || m_exited)
        return;
    m_writeQueue.push_back(bytes);
    m_pendingBytes += bytes.size();
    if (m_master >= 0 && !m_writeNotifier->isEnabled())
        writePending();
}

void PtyProcess::writePending()
{
    if (m_master < 0)
        return;
    while (!m_writeQueue.empty()) {
        const QByteArray& front = m_writeQueue.front();
        ssize_t n = ::write(m_master, front.constData() + m_writeOffset, size_t(front.size() - m_writeOffset));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                m_writeNotifier->setEnabled(true);
                return;
            }
            // The other side is gone: nothing queued can arrive any more.
            m_writeQueue.clear();
            m_writeOffset = 0;
            m_pendingBytes = 0;
            break;
        }
        m_writeOffset += n;
        m_pendingBytes -= n;
        if (m_writeOffset == front.size()) {
            m_writeQueue.pop_front();
            m_writeOffset = 0;
        }
    }
    m_writeNotifier->setEnabled(false);
}

void PtyProcess::setWindowSize(int rows, int columns)
{
    m_rows = std::max(rows, 1);
    m_columns = std::max(columns, 1);
    if (m_master < 0)
        return;
    struct winsize size {};
    size.ws_row = (unsigned short)std::min(m_rows, 0xffff);
    size.ws_col = (unsigned short)std::min(m_columns, 0xffff);
    ::ioctl(m_master, TIOCSWINSZ, &size);
}

void PtyProcess::checkExited()
{
    if (m_pid <= 0 || m_exited)
        return;
    int status = 0;
    pid_t result = ::waitpid(pid_t(m_pid), &status, WNOHANG);
    if (result == 0)
        return;
    m_exited = true;
    if (m_exitNotifier)
        m_exitNotifier->setEnabled(false);
    if (m_exitPoll)
        m_exitPoll->stop();
    // Output the child wrote just before it ended is still shown.
    readAvailable();
    m_writeQueue.clear();
    m_writeOffset = 0;
    m_pendingBytes = 0;
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(false);
    emit finished(result == pid_t(m_pid) && WIFEXITED(status) ? WEXITSTATUS(status) : -1);
}

void PtyProcess::closeMaster()
{
    delete m_readNotifier;
    m_readNotifier = nullptr;
    delete m_writeNotifier;
    m_writeNotifier = nullptr;
    if (m_master >= 0)
        ::close(m_master);
    m_master = -1;
}

void PtyProcess::setHangUpGraceMs(int milliseconds)
{
    hangUpGraceMs = milliseconds;
}

void PtyProcess::hangUpAll()
{
    hangUpAndReap(std::vector<PtyProcess*>(livingProcesses()));
}

void PtyProcess::hangUpAndReap()
{
    hangUpAndReap(std::vector<PtyProcess*>{this});
}

// All are signalled before any is waited for, so many shells take about as long as one.
void PtyProcess::hangUpAndReap(const std::vector<PtyProcess*>& processes)
{
    std::vector<PtyProcess*> waiting;
    for (PtyProcess* process : processes) {
        if (process->sendHangUp())
            waiting.push_back(process);
    }
    for (PtyProcess* process : processes)
        process->closeMaster();
    QElapsedTimer grace;
    grace.start();
    while (!waiting.empty()) {
        std::erase_if(waiting, [](PtyProcess* process) { return process->tryReap(); });
        if (waiting.empty() || grace.hasExpired(hangUpGraceMs))
            break;
        ::usleep(2000);
    }
    // One that ignores the hang-up is killed so no zombie stays.
    for (PtyProcess* process : waiting) {
        ::kill(-pid_t(process->m_pid), SIGKILL);
        ::kill(pid_t(process->m_pid), SIGKILL);
        int status = 0;
        while (::waitpid(pid_t(process->m_pid), &status, 0) < 0 && errno == EINTR) {
        }
        process->m_exited = true;
    }
    for (PtyProcess* process : processes)
        process->releaseExitWatch();
}

bool PtyProcess::sendHangUp()
{
    if (m_pid <= 0 || m_exited)
        return false;
    ::kill(-pid_t(m_pid), SIGHUP);
    ::kill(pid_t(m_pid), SIGHUP);
    return true;
}

bool PtyProcess::tryReap()
{
    int status = 0;
    if (::waitpid(pid_t(m_pid), &status, WNOHANG) == 0)
        return false;
    m_exited = true;
    return true;
}

void PtyProcess::releaseExitWatch()
{
    delete m_exitNotifier;
    m_exitNotifier = nullptr;
    if (m_exitPoll)
        m_exitPoll->stop();
    if (m_pidFd >= 0)
        ::close(m_pidFd);
    m_pidFd = -1;
}

}  // namespace tavix::terminal
