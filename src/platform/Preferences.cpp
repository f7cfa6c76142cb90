#include "platform/Preferences.h"

#include "platform/IniReader.h"
#include "platform/IniWriter.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QThread>

#include <unistd.h>

#include <sys/mman.h>

#include <cstdint>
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

// The whole file, or nothing when it cannot be read.
QByteArray readWholeFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return {};
    const qint64 size = file.size();
    if (size <= 0 || size > std::numeric_limits<qsizetype>::max() / 2)
        return file.readAll();
    QByteArray text(qsizetype(size), Qt::Uninitialized);
    prepareLargeBuffer(text.data(), text.size());
    const qint64 read = file.read(text.data(), size);
    if (read < 0)
        return {};
    text.truncate(read);
    text += file.readAll(); // whatever was added meanwhile
    return text;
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

QString failureText(const QFileDevice& file)
{
    const QString reason = file.errorString();
    return reason.isEmpty() || reason == QLatin1String("Unknown error") ? QStringLiteral("the file cannot be written")
                                                                          : reason;
}

// Writes every value to `path`: the folder made private, the file replaced atomically and flushed
// to disk. Returns why it failed, or nothing.
QString writeValues(const QString& path, const QMap<QString, QVariant>& values)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return QStringLiteral("the folder %1 cannot be made").arg(folder);
    QFile::setPermissions(folder, kOwnerOnly | QFileDevice::ExeOwner);

    // QSaveFile writes a private temporary file, flushes it to disk and renames it over the old one,
    // so a crash or a kill leaves either the old file or the new one, never a mix.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return failureText(file);
    file.setPermissions(kOwnerOnly);
    if (!writeIni(values, file)) {
        const QString reason = failureText(file);
        file.cancelWriting();
        return reason;
    }
    if (!file.commit())
        return failureText(file);
    return {};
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
    if (auto values = readOwnIni(readWholeFile(filePath))) {
        m_values = std::move(*values);
        return;
    }
    const QByteArray fileText = readWholeFile(filePath);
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

void Preferences::setData(const QString& key, const QByteArray& value)
{
    m_values.insert(key, value);
    touch();
}

void Preferences::setString(const QString& key, const QString& value)
{
    m_values.insert(key, value);
    touch();
}

void Preferences::remove(const QString& key)
{
    if (m_values.remove(key) > 0)
        touch();
}

struct Preferences::BackgroundWrite {
    QThread* thread = nullptr;
    quint64 changes = 0;
    QString error; // set by the worker; read after it finished
    std::function<void(bool)> done;
};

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
    const QString error = writeValues(m_filePath, m_values);
    written(m_changes, error);
    return error.isEmpty();
}

void Preferences::syncInBackground(QObject* context, std::function<void(bool)> done)
{
    finishBackgroundWrite();
    if (!isDirty()) {
        done(true);
        return;
    }
    auto write = std::make_shared<BackgroundWrite>();
    write->changes = m_changes;
    write->done = std::move(done);
    // The worker has a copy of the values: later changes here do not reach it.
    write->thread = QThread::create([write = write.get(), path = m_filePath, values = m_values] {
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
    written(write->changes, write->error);
    if (write->done)
        write->done(write->error.isEmpty());
}

void Preferences::written(quint64 changes, const QString& error)
{
    m_lastError = error;
    if (error.isEmpty())
        m_changesWritten = std::max(m_changesWritten, changes);
}
