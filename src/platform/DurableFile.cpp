#include "platform/DurableFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Writes straight to a descriptor, unbuffered, so that a failed write is seen by the caller of
// write() rather than lost in a buffer flushed later.
class DescriptorOutput final : public QIODevice {
public:
    explicit DescriptorOutput(int fd)
        : m_fd(fd)
    {
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }

    int error() const { return m_error; }

protected:
    qint64 readData(char*, qint64) override { return -1; }

    qint64 writeData(const char* data, qint64 size) override
    {
        qint64 done = 0;
        while (done < size) {
            const ssize_t n = ::write(m_fd, data + done, size_t(size - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                m_error = n < 0 ? errno : ENOSPC;
                return -1;
            }
            done += n;
        }
        return done;
    }

private:
    int m_fd;
    int m_error = 0;
};

int closeChecked(int fd)
{
    // Linux releases the descriptor even when close() reports an error, so it is never retried.
    return ::close(fd) == 0 ? 0 : errno;
}

// A rename is made durable by flushing the folder that holds the name. Some file systems cannot
// flush a folder; the file itself is on disk by then, so that is not a failure.
void flushFolder(const QByteArray& folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

QString replaceFileDurably(const QString& path, const std::function<bool(QIODevice&)>& write)
{
    const QByteArray target = QFile::encodeName(path);
    QByteArray temporary = target + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC); // made 0600
    if (fd < 0)
        return systemError(errno);

    int error = 0;
    {
        DescriptorOutput output(fd);
        if (!write(output))
            error = output.error() ? output.error() : EIO;
    }
    if (!error && ::fsync(fd) != 0)
        error = errno;
    const int closeError = closeChecked(fd);
    if (!error)
        error = closeError;
    if (!error && ::rename(temporary.constData(), target.constData()) != 0)
        error = errno;
    if (error) {
        ::unlink(temporary.constData());
        return systemError(error);
    }
    flushFolder(QFile::encodeName(QFileInfo(path).absolutePath()));
    return {};
}
