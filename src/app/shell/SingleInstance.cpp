#include "app/shell/SingleInstance.h"

#include "platform/PrivateFolder.h"

#include <QElapsedTimer>
#include <QFile>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QSysInfo>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const QByteArray raiseMessage = QByteArrayLiteral("raise\n");
// Only the one short message is understood; a caller that sends more is dropped.
constexpr qsizetype maximumMessageBytes = 64;
constexpr int callerPatienceMs = 2000;

QString lockPath(const QString& folder) { return folder + QStringLiteral("/instance.lock"); }

// Who holds the lock, in the lines Qt's own lock files hold (process id, program, host): an
// earlier Tavix that guarded itself with such a lock file can then tell a lock left by a process
// that has ended from a live one, instead of waiting on it for ever.
void writeHolder(int fd)
{
    char program[4096];
    const ssize_t length = ::readlink("/proc/self/exe", program, sizeof(program));
    QByteArray name = length > 0 ? QByteArray(program, qsizetype(length)) : QByteArray();
    name = name.mid(name.lastIndexOf('/') + 1);
    const QByteArray holder = QByteArray::number(QCoreApplication::applicationPid()) + '\n' + name + '\n'
                              + QSysInfo::machineHostName().toUtf8() + '\n';
    if (::ftruncate(fd, 0) == 0)
        (void)!::pwrite(fd, holder.constData(), size_t(holder.size()), 0);
}

std::optional<sockaddr_un> socketAddress(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address {};
    if (name.size() >= qsizetype(sizeof(address.sun_path)))
        return std::nullopt;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    return address;
}

// Sends the raise message to the process listening at `path`; false when none answered.
bool askToRaise(const QString& path)
{
    const std::optional<sockaddr_un> address = socketAddress(path);
    if (!address)
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    bool sent = false;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) == 0) {
        const ssize_t written = ::send(fd, raiseMessage.constData(), size_t(raiseMessage.size()), MSG_NOSIGNAL);
        sent = written == raiseMessage.size();
    }
    ::close(fd);
    return sent;
}

// One later launch on the line: reads its message, then hangs up.
class Caller final : public QObject {
public:
    Caller(int fd, SingleInstance* instance, std::function<void()> onRaise)
        : QObject(instance)
        , m_fd(fd)
        , m_notifier(fd, QSocketNotifier::Read, this)
        , m_onRaise(std::move(onRaise))
    {
        connect(&m_notifier, &QSocketNotifier::activated, this, &Caller::read);
        // A caller that says nothing is not kept waiting on: each one holds a descriptor.
        QTimer::singleShot(callerPatienceMs, this, &QObject::deleteLater);
    }

    ~Caller() override { ::close(m_fd); }

private:
    void read()
    {
        char buffer[maximumMessageBytes + 1];
        const ssize_t got = ::recv(m_fd, buffer, sizeof(buffer), MSG_DONTWAIT);
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return;
        if (got > 0)
            m_received.append(buffer, got);
        if (got > 0 && m_received.size() <= maximumMessageBytes && !m_received.contains('\n'))
            return; // the rest of the line is still on its way
        m_notifier.setEnabled(false);
        const bool raise = m_received == raiseMessage;
        deleteLater();
        if (raise)
            m_onRaise();
    }

    int m_fd;
    QSocketNotifier m_notifier;
    std::function<void()> m_onRaise;
    QByteArray m_received;
};

} // namespace

SingleInstance::SingleInstance(QString folder, QObject* parent)
    : QObject(parent)
    , m_folder(std::move(folder))
{
}

SingleInstance::~SingleInstance()
{
    if (m_listener >= 0) {
        delete m_listening;
        ::close(m_listener);
        ::unlink(QFile::encodeName(socketPath(m_folder)).constData());
    }
    if (m_lock >= 0)
        ::close(m_lock);
}

QString SingleInstance::defaultFolder()
{
    return PrivateFolder::path(QStringLiteral("tavix"));
}

QString SingleInstance::socketPath(const QString& folder)
{
    return folder + QStringLiteral("/instance.socket");
}

SingleInstance::Role SingleInstance::claim()
{
    if (m_folder.isEmpty() || !PrivateFolder::prepare(m_folder)) {
        std::fprintf(stderr, "Tavix: no private runtime folder at %s; starting without the one-process guard.\n",
            qPrintable(m_folder));
        return Role::Alone;
    }

    // The lock file stays when its process ends: removing it would let a launch that opened it
    // just before and one that makes it anew both hold "the" lock.
    m_lock = ::open(QFile::encodeName(lockPath(m_folder)).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW,
        S_IRUSR | S_IWUSR);
    if (m_lock < 0) {
        std::fprintf(stderr, "Tavix: cannot open the one-process lock in %s: %s; starting without it.\n",
            qPrintable(m_folder), std::strerror(errno));
        return Role::Alone;
    }
    if (::flock(m_lock, LOCK_EX | LOCK_NB) == 0) {
        writeHolder(m_lock);
        if (!listen())
            std::fprintf(stderr, "Tavix: cannot listen for later launches: %s\n", std::strerror(errno));
        return Role::Primary;
    }
    const int lockError = errno;
    ::close(m_lock);
    m_lock = -1;
    if (lockError != EWOULDBLOCK) {
        std::fprintf(stderr, "Tavix: cannot take the one-process lock in %s: %s; starting without it.\n",
            qPrintable(m_folder), std::strerror(lockError));
        return Role::Alone;
    }

    // The running process may still be starting and not listening yet: keep trying for a moment.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 5000) {
        if (askToRaise(socketPath(m_folder)))
            return Role::Secondary;
        QThread::msleep(100);
    }
    std::fprintf(stderr, "Tavix is already running but did not answer.\n");
    return Role::Secondary;
}

bool SingleInstance::listen()
{
    const QString path = socketPath(m_folder);
    const std::optional<sockaddr_un> address = socketAddress(path);
    if (!address) {
        errno = ENAMETOOLONG;
        return false;
    }
    // We hold the lock, so a socket left here belongs to a process that is gone.
    const QByteArray name = QFile::encodeName(path);
    ::unlink(name.constData());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0
        || ::chmod(name.constData(), S_IRUSR | S_IWUSR) != 0 || ::listen(fd, 8) != 0) {
        const int error = errno;
        ::close(fd);
        ::unlink(name.constData());
        errno = error;
        return false;
    }
    m_listener = fd;
    m_listening = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_listening, &QSocketNotifier::activated, this, &SingleInstance::acceptConnections);
    return true;
}

void SingleInstance::acceptConnections()
{
    for (;;) {
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            return;
        new Caller(fd, this, [this] { emit raiseRequested(); });
    }
}
