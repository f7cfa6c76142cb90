#pragma once

// A preferences file of its own in a temporary folder, and a clock the test sets.

#include "app/Clock.h"
#include "platform/Preferences.h"

#include <QFile>
#include <QTemporaryDir>

#include <memory>

class TestPreferences {
public:
    TestPreferences()
        : m_path(m_dir.path() + QStringLiteral("/Tavix/Tavix.conf"))
        , m_preferences(std::make_unique<Preferences>(m_path))
    {
    }

    Preferences& get() { return *m_preferences; }
    const QString& path() const { return m_path; }
    QString folder() const { return m_dir.path() + QStringLiteral("/Tavix"); }
    bool fileExists() const { return QFile::exists(m_path); }
    // Removes the file, so a later write is seen by its reappearance.
    void removeFile() { QFile::remove(m_path); }
    // A fresh reader of what is on disk now, as the next start of the program would see it. It
    // reads a copy: QSettings keeps each file it has read in a per-process cache that it refreshes
    // only when the size or the modification time changed, and a test rewrites the file within
    // the same millisecond.
    std::unique_ptr<Preferences> reopen() const { return std::make_unique<Preferences>(freshCopy()); }
    // Starts over on what is on disk, as the next run would (on a copy, for the reason above).
    void reload()
    {
        m_path = freshCopy();
        m_preferences = std::make_unique<Preferences>(m_path);
    }

    // Starts over on the file itself, for a file that a copy would not show as it is (one that
    // cannot be read).
    void reopenInPlace() { m_preferences = std::make_unique<Preferences>(m_path); }

private:
    QString freshCopy() const
    {
        const QString copy = folder() + QStringLiteral("/Tavix-%1.conf").arg(++m_copies);
        QFile::copy(m_path, copy);
        return copy;
    }

    QTemporaryDir m_dir;
    mutable int m_copies = 0;
    QString m_path;
    std::unique_ptr<Preferences> m_preferences;
};

class FakeClock final : public Clock {
public:
    Timestamp now() const override { return time; }
    Timestamp time = 1000.0;
};
