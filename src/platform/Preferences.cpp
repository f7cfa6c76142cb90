#include "platform/Preferences.h"

#include "platform/IniWriter.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>

namespace {

constexpr auto kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// The text after "=" on the line of `key` ("group/name" or "name" in [General]), trimmed, with one
// pair of surrounding quotes and an @ByteArray(...) wrapper taken off. For values written by hand
// without QSettings' escapes, such as a JSON document pasted after "projects=": QSettings splits
// those at every comma outside quotes and drops the quotes, which would lose them.
std::optional<QByteArray> rawValue(const QByteArray& fileText, const QString& key)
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
            value = value.mid(11, value.size() - 12);
        return value;
    }
    return std::nullopt;
}

QString failureText(const QFileDevice& file)
{
    const QString reason = file.errorString();
    return reason.isEmpty() || reason == QLatin1String("Unknown error") ? QStringLiteral("the file cannot be written")
                                                                          : reason;
}

} // namespace

Preferences::Preferences()
    : Preferences(defaultFilePath())
{
}

Preferences::Preferences(const QString& filePath)
    : m_filePath(filePath)
{
    // Reading goes through QSettings, so any file it understands is understood here.
    const QSettings settings(filePath, QSettings::IniFormat);
    QByteArray fileText;
    for (const QString& key : settings.allKeys()) {
        QVariant value = settings.value(key);
        if (value.typeId() != QMetaType::QString && value.typeId() != QMetaType::QByteArray) {
            if (fileText.isEmpty()) {
                QFile file(filePath);
                if (file.open(QIODevice::ReadOnly))
                    fileText = file.readAll();
            }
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
    m_dirty = true;
}

void Preferences::setString(const QString& key, const QString& value)
{
    m_values.insert(key, value);
    m_dirty = true;
}

void Preferences::remove(const QString& key)
{
    if (m_values.remove(key) > 0)
        m_dirty = true;
}

bool Preferences::sync()
{
    if (!m_dirty)
        return true;
    if (!writeFile())
        return false;
    m_dirty = false;
    m_lastError.clear();
    return true;
}

bool Preferences::writeFile()
{
    const QString folder = QFileInfo(m_filePath).absolutePath();
    if (!QDir().mkpath(folder)) {
        m_lastError = QStringLiteral("the folder %1 cannot be made").arg(folder);
        return false;
    }
    QFile::setPermissions(folder, kOwnerOnly | QFileDevice::ExeOwner);

    // QSaveFile writes a private temporary file, flushes it to disk and renames it over the old one,
    // so a crash or a kill leaves either the old file or the new one, never a mix.
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly)) {
        m_lastError = failureText(file);
        return false;
    }
    file.setPermissions(kOwnerOnly);
    if (!writeIni(m_values, file)) {
        m_lastError = failureText(file);
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        m_lastError = failureText(file);
        return false;
    }
    return true;
}
