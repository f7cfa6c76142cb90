#include "platform/Preferences.h"

#include "platform/DurableFile.h"
#include "platform/IniReader.h"
#include "platform/IniWriter.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/mman.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

namespace {

// Asks the kernel to back a large buffer with huge pages and to fault it in at once. Filled page by
// page instead, a store of tens of megabytes spends most of its reading time in page faults. A
// kernel without these hints just ignores them.
void prepareLargeBuffer(char* data, qsizetype size)
{
    constexpr qsizetype hugePage = 2 * 1024 * 1024;
    if (size < hugePage)
        return;
    const auto pageSize = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const std::uintptr_t first = (std::uintptr_t(data) + pageSize - 1) & ~(pageSize - 1);
    const std::uintptr_t last = (std::uintptr_t(data) + std::uintptr_t(size)) & ~(pageSize - 1);
    if (last <= first)
        return;
#ifdef MADV_HUGEPAGE
    madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
#ifdef MADV_POPULATE_WRITE
    madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
#endif
}

// What a file held when it was read: its bytes, or why it could not be read. A file that is not
// there (nor the folder that would hold it) reads as empty, with no failure.
struct FileContents {
    QByteArray bytes;
    QString failure;
};

FileContents readWholeFile(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return {};
        return { {}, QString::fromLocal8Bit(std::strerror(errno)) };
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return { {}, file.errorString() };
    }
    const qint64 size = file.size();
    QByteArray text;
    if (size > 0 && size <= std::numeric_limits<qsizetype>::max() / 2) {
        text.resize(qsizetype(size));
        prepareLargeBuffer(text.data(), text.size());
        const qint64 read = file.read(text.data(), size);
        if (read < 0)
            return { {}, file.errorString() };
        text.truncate(read);
    }
    const QByteArray rest = file.readAll(); // whatever was added meanwhile
    if (file.error() != QFileDevice::NoError)
        return { {}, file.errorString() };
    text += rest;
    return { text, {} };
}

constexpr auto kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// The text after "=" on the line of `key` ("group/name" or "name" in [General]), trimmed, with one
// pair of surrounding quotes taken off: a text, or the bytes inside an @ByteArray(...) wrapper (or
// that are no UTF-8). For values written by hand without QSettings' escapes, such as a JSON
// document pasted after "projects=": QSettings splits those at every comma outside quotes and
// drops the quotes, which would lose them. A text stays a text when the file is written again.
std::optional<QVariant> rawValue(const QByteArray& fileText, const QString& key)
{
    const qsizetype slash = key.indexOf(u'/');
    const QByteArray wantedSection = slash < 0 ? QByteArray("General") : key.left(slash).toUtf8();
    const QByteArray wantedKey = (slash < 0 ? key : key.mid(slash + 1)).toUtf8();
    QByteArray section = "General";
    for (const QByteArray& rawLine : fileText.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.startsWith('[') && line.endsWith(']')) {
            section = line.mid(1, line.size() - 2).trimmed();
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (equals <= 0 || section != wantedSection || line.left(equals).trimmed() != wantedKey)
            continue;
        QByteArray value = line.mid(equals + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        if (value.startsWith("@ByteArray(") && value.endsWith(')'))
            return QVariant(value.mid(11, value.size() - 12));
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        const QString text = utf8.decode(value);
        return utf8.hasError() ? QVariant(value) : QVariant(text);
    }
    return std::nullopt;
}

// Writes every value to `path`: the folder made private, the file replaced atomically and durably,
// so a crash, a kill or a full disk leaves either the old file or the new one, never a mix.
// Returns why it failed, or nothing.
QString writeValues(const QString& path, const QMap<QString, QVariant>& values)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return QStringLiteral("the folder %1 cannot be made").arg(folder);
    QFile::setPermissions(folder, kOwnerOnly | QFileDevice::ExeOwner);
    return replaceFileDurably(path, [&](QIODevice& device) { return writeIni(values, device); });
}

// True when `path` names nothing now, so writing there cannot lose anything.
bool isAbsent(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

} // namespace

Preferences::Preferences()
    : Preferences(defaultFilePath())
{
}

Preferences::Preferences(const QString& filePath)
    : m_filePath(filePath)
{
    // Our own files are read directly; anything else goes through QSettings, so any file it
    // understands is understood here. The direct reader keeps the text it is given, so the rare
    // other file is read a second time.
    FileContents contents = readWholeFile(filePath);
    if (!contents.failure.isEmpty()) {
        m_readFailure = contents.failure;
        return;
    }
    if (auto values = readOwnIni(std::move(contents.bytes))) {
        m_values = std::move(*values);
        return;
    }
    const QByteArray fileText = readWholeFile(filePath).bytes;
    const QSettings settings(filePath, QSettings::IniFormat);
    for (const QString& key : settings.allKeys()) {
        QVariant value = settings.value(key);
        if (value.typeId() != QMetaType::QString && value.typeId() != QMetaType::QByteArray) {
            if (const auto raw = rawValue(fileText, key))
                value = *raw;
        }
        m_values.insert(key, value);
    }
}

QString Preferences::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Tavix/Tavix.conf");
}

std::optional<QByteArray> Preferences::data(const QString& key) const
{
    const QVariant value = m_values.value(key);
    if (value.typeId() == QMetaType::QByteArray)
        return value.toByteArray();
    if (value.typeId() == QMetaType::QString)
        return value.toString().toUtf8();
    return std::nullopt;
}

std::optional<QString> Preferences::string(const QString& key) const
{
    const QVariant value = m_values.value(key);
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    return std::nullopt;
}

QStringList Preferences::keysStartingWith(const QString& prefix) const
{
    QStringList keys;
    for (auto it = m_values.lowerBound(prefix); it != m_values.cend() && it.key().startsWith(prefix); ++it)
        keys.append(it.key());
    return keys;
}

struct Preferences::BackgroundWrite {
    QThread* thread = nullptr;
    quint64 changes = 0;
    QString error; // set by the worker; read after it finished
    std::function<void(bool)> done;
    QString lateKey;
    std::optional<QByteArray> lateBytes; // made by the worker; read after it finished
    bool lateKeySetAgain = false;
};

void Preferences::setData(const QString& key, const QByteArray& value)
{
    m_values.insert(key, value);
    touch(key);
}

void Preferences::setString(const QString& key, const QString& value)
{
    m_values.insert(key, value);
    touch(key);
}

void Preferences::remove(const QString& key)
{
    if (m_values.remove(key) > 0)
        touch(key);
}

void Preferences::touch(const QString& key)
{
    ++m_changes;
    if (m_background && key == m_background->lateKey)
        m_background->lateKeySetAgain = true;
}

Preferences::~Preferences()
{
    m_self.reset();
    finishBackgroundWrite();
}

bool Preferences::sync()
{
    finishBackgroundWrite();
    if (!isDirty())
        return true;
    const QString error = refusal().isEmpty() ? writeValues(m_filePath, m_values) : refusal();
    written(m_changes, error);
    return error.isEmpty();
}

void Preferences::syncInBackground(QObject* context, std::function<void(bool)> done, LateValue lateValue)
{
    finishBackgroundWrite();
    if (!isDirty() && !lateValue.make) {
        done(true);
        return;
    }
    if (!refusal().isEmpty()) {
        written(m_changes, refusal());
        done(false);
        return;
    }
    auto write = std::make_shared<BackgroundWrite>();
    write->changes = m_changes;
    write->done = std::move(done);
    write->lateKey = lateValue.key;
    // The worker has a copy of the values: later changes here do not reach it.
    write->thread = QThread::create(
        [write = write.get(), path = m_filePath, values = m_values, make = std::move(lateValue.make)]() mutable {
            if (make && (write->lateBytes = make()))
                values.insert(write->lateKey, *write->lateBytes);
            write->error = writeValues(path, values);
        });
    m_background = write;
    QObject::connect(write->thread, &QThread::finished, context,
        [self = std::weak_ptr<Preferences*>(m_self), write = std::weak_ptr<BackgroundWrite>(write)] {
            const auto preferences = self.lock();
            if (preferences && (*preferences)->m_background == write.lock())
                (*preferences)->finishBackgroundWrite();
        });
    write->thread->start();
}

void Preferences::finishBackgroundWrite()
{
    const std::shared_ptr<BackgroundWrite> write = std::exchange(m_background, nullptr);
    if (!write)
        return;
    write->thread->wait();
    write->thread->deleteLater();
    if (write->lateBytes && !write->lateKeySetAgain) {
        m_values.insert(write->lateKey, *write->lateBytes);
        if (!write->error.isEmpty())
            ++m_changes; // still to be written
    }
    written(write->changes, write->error);
    if (write->done)
        write->done(write->error.isEmpty());
}

QString Preferences::refusal() const
{
    if (m_readFailure.isEmpty() || isAbsent(m_filePath))
        return {};
    return QStringLiteral("it is not written over, since it could not be read when Tavix started: %1").arg(m_readFailure);
}

void Preferences::written(quint64 changes, const QString& error)
{
    m_lastError = error;
    if (error.isEmpty())
        m_changesWritten = std::max(m_changesWritten, changes);
}
