#include "platform/Preferences.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

Preferences::Preferences()
    : Preferences(defaultFilePath())
{
}

Preferences::Preferences(const QString& filePath)
    : m_settings(std::make_unique<QSettings>(filePath, QSettings::IniFormat))
{
}

Preferences::~Preferences() = default;

QString Preferences::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Tavix/Tavix.conf");
}

QString Preferences::filePath() const
{
    return m_settings->fileName();
}

bool Preferences::contains(const QString& key) const
{
    return m_settings->contains(key);
}

std::optional<QByteArray> Preferences::data(const QString& key) const
{
    const QVariant value = m_settings->value(key);
    if (value.typeId() == QMetaType::QByteArray)
        return value.toByteArray();
    if (value.typeId() == QMetaType::QString)
        return value.toString().toUtf8();
    return std::nullopt;
}

std::optional<QString> Preferences::string(const QString& key) const
{
    const QVariant value = m_settings->value(key);
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    return std::nullopt;
}

void Preferences::setData(const QString& key, const QByteArray& value)
{
    m_settings->setValue(key, value);
}

void Preferences::setString(const QString& key, const QString& value)
{
    m_settings->setValue(key, value);
}

void Preferences::remove(const QString& key)
{
    m_settings->remove(key);
}

bool Preferences::sync()
{
    preparePrivateFile();
    // QSettings replaces the file atomically (keeping the existing file's mode) and flushes it to disk.
    m_settings->sync();
    return m_settings->status() == QSettings::NoError;
}

bool Preferences::preparePrivateFile() const
{
    constexpr auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const QFileInfo file(filePath());
    const QString folder = file.absolutePath();
    if (!QDir().mkpath(folder))
        return false;
    QFile::setPermissions(folder, ownerOnly | QFileDevice::ExeOwner);
    if (!file.exists()) {
        // Made private before the first write, so no other user can ever read it.
        QFile created(file.filePath());
        if (!created.open(QIODevice::WriteOnly | QIODevice::NewOnly, ownerOnly))
            return false;
    }
    return QFile::setPermissions(file.filePath(), ownerOnly);
}
