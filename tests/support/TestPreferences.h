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
    // A fresh reader of the same file, as the next start of the program would make.
    std::unique_ptr<Preferences> reopen() const { return std::make_unique<Preferences>(m_path); }
    // Starts over on the same file (drops what this object cached).
    void reload() { m_preferences = std::make_unique<Preferences>(m_path); }

private:
    QTemporaryDir m_dir;
    QString m_path;
    std::unique_ptr<Preferences> m_preferences;
};

class FakeClock final : public Clock {
public:
    Timestamp now() const override { return time; }
    Timestamp time = 1000.0;
};
