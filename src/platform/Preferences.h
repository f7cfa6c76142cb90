#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

class QObject;

#include <functional>
#include <memory>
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

    // Waits for a write still running in the background.
    ~Preferences();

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
    // A value that is costly to make (the whole project list): made on the worker thread just
    // before the file is written, then kept here as the key's value unless the key was set again
    // meanwhile. `make` gives nothing when it cannot make the value; the key then keeps its value.
    struct LateValue {
        QString key;
        std::function<std::optional<QByteArray>()> make;
    };
    // As sync(), but the file is written on a worker thread; `done` gets the result on the thread
    // of `context` (not at all once `context` is gone, or at the latest inside the next sync()).
    // Changes made meanwhile stay unwritten until the next sync. A write already running is waited
    // for first. With a late value the file is written even when nothing else changed.
    void syncInBackground(QObject* context, std::function<void(bool written)> done, LateValue lateValue = {});
    // Why the file could not be read, when it is there but could not be: its values are then
    // unknown, and no sync() writes over it while it is there. Empty when it was read or is absent.
    const QString& readFailure() const { return m_readFailure; }
    // Why the last failed sync() failed, in words for the user; empty after a successful one.
    const QString& lastError() const { return m_lastError; }

private:
    struct BackgroundWrite;

    bool isDirty() const { return m_changes != m_changesWritten; }
    void touch(const QString& key);
    // Waits for the background write, if any, and takes its result.
    void finishBackgroundWrite();
    void written(quint64 changes, const QString& error);
    // Why the file must not be written now, or empty.
    QString refusal() const;

    QString m_filePath;
    QMap<QString, QVariant> m_values;
    quint64 m_changes = 0;        // every change counts one
    quint64 m_changesWritten = 0; // the count that the file on disk holds
    QString m_lastError;
    QString m_readFailure;
    std::shared_ptr<BackgroundWrite> m_background;
    // Lets a background write's completion find this object only while it lives.
    std::shared_ptr<Preferences*> m_self = std::make_shared<Preferences*>(this);
};
