/*
 * Picks a per-user folder path and creates it, with any missing parents, as a 0700 folder owned by
 * the current user. lstat is used for the checks, so a symbolic link or another user's folder is
 * refused rather than followed.
 */
#include "platform/PrivateFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace PrivateFolder {

QString path(const QString& name)
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime))
        return QDir(runtime).filePath(name);
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty() || !QDir::isAbsolutePath(cache))
        return {};
    return QDir(cache).filePath(name);
}

namespace {

// Made here (0700) or already there; in both cases a real folder of this user.
bool makeOwnFolder(const QByteArray& native)
{
    // EEXIST is accepted here; the lstat below then decides whether what already exists is
    // acceptable.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info {};
    return ::lstat(native.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid();
}

bool makeMissingParents(const QString& path)
{
    const QString parent = QFileInfo(path).absolutePath();
    if (parent == path || QFileInfo::exists(parent))
        return true;
    // Parents are made top-down: the recursion reaches the first existing ancestor before any
    // mkdir runs.
    return makeMissingParents(parent) && makeOwnFolder(QFile::encodeName(parent));
}

} // namespace

bool prepare(const QString& path)
{
    if (path.isEmpty() || !QDir::isAbsolutePath(path) || !makeMissingParents(path))
        return false;
    const QByteArray native = QFile::encodeName(QDir::cleanPath(path));
    if (!makeOwnFolder(native))
        return false;
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0)
        return false;
    // A folder that already existed with group or other bits set is narrowed to 0700; if that
    // fails, it is refused.
    return (info.st_mode & 077) == 0 || ::chmod(native.constData(), 0700) == 0;
}

} // namespace PrivateFolder
