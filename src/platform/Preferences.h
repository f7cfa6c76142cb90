#pragma once

#include <QByteArray>
#include <QSettings>
#include <QString>

#include <memory>
#include <optional>

// The user preferences: one private INI file ("~/.config/Tavix/Tavix.conf"), folder 0700 and file
// 0600. Changes reach the disk, durably and together, at the next sync().
class Preferences {
public:
    // The standard file of this user.
    Preferences();
    // A file of the caller's choice (tests, tools).
    explicit Preferences(const QString& filePath);
    ~Preferences();

    Preferences(const Preferences&) = delete;
    Preferences& operator=(const Preferences&) = delete;

    static QString defaultFilePath();
    QString filePath() const;

    bool contains(const QString& key) const;
    // Byte values; a text value is read as its UTF-8 bytes.
    std::optional<QByteArray> data(const QString& key) const;
    // Text values.
    std::optional<QString> string(const QString& key) const;

    void setData(const QString& key, const QByteArray& value);
    void setString(const QString& key, const QString& value);
    void remove(const QString& key);

    // Writes pending changes and makes the file durable; false when the write failed.
    bool sync();

private:
    // Makes sure the folder (0700) and the file (0600) exist before QSettings writes the file, whose
    // mode it then keeps.
    bool preparePrivateFile() const;

    std::unique_ptr<QSettings> m_settings;
};
