#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

// The user preferences: one private INI file ("~/.config/Tavix/Tavix.conf", folder 0700, file
// 0600) in the form QSettings reads. The values live in memory; sync() writes them all, atomically
// and durably.
class Preferences {
public:
    // The standard file of this user.
    Preferences();
    // A file of the caller's choice (tests, tools).
    explicit Preferences(const QString& filePath);

    Preferences(const Preferences&) = delete;
    Preferences& operator=(const Preferences&) = delete;

    static QString defaultFilePath();
    const QString& filePath() const { return m_filePath; }

    bool contains(const QString& key) const { return m_values.contains(key); }
    // Every key that begins with `prefix`, in key order.
    QStringList keysStartingWith(const QString& prefix) const;
    // Byte values; a text value is read as its UTF-8 bytes.
    std::optional<QByteArray> data(const QString& key) const;
    // Text values.
    std::optional<QString> string(const QString& key) const;

    void setData(const QString& key, const QByteArray& value);
    void setString(const QString& key, const QString& value);
    void remove(const QString& key);

    // Writes every value to the file when something changed since the last write: replaced
    // atomically and flushed to disk before this returns. False when the write failed: the values
    // stay in memory, still to be written, and the file on disk is left as it was.
    bool sync();
    // Why the last failed sync() failed, in words for the user; empty after a successful one.
    const QString& lastError() const { return m_lastError; }

private:
    bool writeFile();

    QString m_filePath;
    QMap<QString, QVariant> m_values;
    bool m_dirty = false;
    QString m_lastError;
};
