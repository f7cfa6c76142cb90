#pragma once

#include <QString>

#include <mutex>

class QLibrary;

// One of the application's own libraries, loaded the first time something in it is needed rather
// than with the application, whose start would otherwise wait for it and for the system libraries
// it brings along. Looked for beside the application first, so that a moved installation finds its
// own copy, then where the build wrote it. Loaded at most once: when it cannot be, one warning says
// which feature goes without it and why. Any thread.
class LazyLibrary {
public:
    // `unavailable` completes the warning "Tavix: <unavailable>, its library could not be loaded".
    LazyLibrary(QString fileName, QString buildPath, QString unavailable);
    LazyLibrary(const LazyLibrary&) = delete;
    LazyLibrary& operator=(const LazyLibrary&) = delete;

    QString fileName() const { return m_fileName; }

    // Null when the library cannot be loaded or has no such function.
    template <typename Function>
    Function* resolve(const char* name)
    {
        return reinterpret_cast<Function*>(resolveAddress(name));
    }

private:
    void* resolveAddress(const char* name);
    QLibrary* library();

    QString m_fileName;
    QString m_buildPath;
    QString m_unavailable;
    std::once_flag m_loading;
    QLibrary* m_library = nullptr; // never unloaded: what it made may live until the process ends
};
