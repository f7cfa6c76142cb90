#include "platform/Preferences.h"

#include "platform/IniWriter.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>

namespace {

constexpr auto kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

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
    for (const QString& key : settings.allKeys())
        m_values.insert(key, settings.value(key));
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
    return true;
}

bool Preferences::writeFile() const
{
    const QString folder = QFileInfo(m_filePath).absolutePath();
    if (!QDir().mkpath(folder))
        return false;
    QFile::setPermissions(folder, kOwnerOnly | QFileDevice::ExeOwner);

    // QSaveFile writes a private temporary file, flushes it to disk and renames it over the old one,
    // so a crash or a kill leaves either the old file or the new one, never a mix.
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.setPermissions(kOwnerOnly);
    if (!writeIni(m_values, file)) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
