/*
 * Loads the library on first use, trying the copy beside the application and then the build path,
 * and resolves function addresses from whichever one loaded. A failed load is never retried, so
 * every later resolve gives null.
 */
#include "platform/LazyLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

LazyLibrary::LazyLibrary(QString fileName, QString buildPath, QString unavailable)
    : m_fileName(std::move(fileName))
    , m_buildPath(std::move(buildPath))
    , m_unavailable(std::move(unavailable))
{
}

QLibrary* LazyLibrary::library()
{
    // Concurrent callers block until this finishes, so m_library is set before any of them reads
    // it.
    std::call_once(m_loading, [this] {
        QStringList candidates;
        if (QCoreApplication::instance())
            candidates << QDir(QCoreApplication::applicationDirPath()).filePath(m_fileName);
        candidates << m_buildPath;
        QString errors;
        for (const QString& path : std::as_const(candidates)) {
            auto* candidate = new QLibrary(path);
            if (candidate->load()) {
                m_library = candidate;
                return;
            }
            errors += QLatin1Char('\n') + candidate->errorString();
            delete candidate;
        }
        qWarning("Tavix: %s, its library could not be loaded:%s", qPrintable(m_unavailable), qPrintable(errors));
    });
    return m_library;
}

void* LazyLibrary::resolveAddress(const char* name)
{
    QLibrary* loaded = library();
    return loaded ? reinterpret_cast<void*>(loaded->resolve(name)) : nullptr;
}
