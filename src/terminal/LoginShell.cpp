/*
 * Works out the program, arguments and environment for the terminal's login shell. The shell
 * program is chosen from $SHELL, then the password database, then fixed fallbacks. The environment
 * is the inherited one with a few variables overwritten. forCurrentUser gathers these sources from
 * the running process, and chooseExecutable and environment can also be called directly with given
 * inputs.
 */
#include "terminal/LoginShell.h"

#include <QDir>
#include <QFileInfo>

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace {

QString passwordDatabaseShell()
{
    long bufferSize = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf may return -1 when the system sets no limit, so a fixed 16 KiB buffer is used
    // instead.
    if (bufferSize <= 0)
        bufferSize = 16384;
    std::vector<char> buffer(static_cast<size_t>(bufferSize));
    passwd entry {};
    passwd* found = nullptr;
    // A failed lookup, no entry for this user or no shell field all give an empty string, which
    // chooseExecutable treats as unknown.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr
        || found->pw_shell == nullptr)
        return {};
    return QString::fromLocal8Bit(found->pw_shell);
}

bool isExecutableFile(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

} // namespace

namespace LoginShell {

QString chooseExecutable(const LoginShellSources& sources)
{
    // A set but empty $SHELL counts as unset, so the password database is tried next.
    if (sources.shellVariable && !sources.shellVariable->isEmpty())
        return *sources.shellVariable;
    if (!sources.passwordDatabaseShell.isEmpty())
        return sources.passwordDatabaseShell;
    const QString zsh = QStringLiteral("/bin/zsh");
    // With no isExecutable function, zsh is never checked and /bin/sh is returned.
    if (sources.isExecutable && sources.isExecutable(zsh))
        return zsh;
    return QStringLiteral("/bin/sh");
}

QStringList environment(const QProcessEnvironment& inherited, const QString& homeDirectory)
{
    QProcessEnvironment environment = inherited;
    environment.insert(QStringLiteral("TERM"), QStringLiteral("xterm-256color"));
    environment.insert(QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8"));
    environment.insert(QStringLiteral("HOME"), homeDirectory);
    // The inherited PATH is replaced, not extended. For a home of /home/u, the first entry is
    // /home/u/.local/bin.
    environment.insert(QStringLiteral("PATH"),
                       homeDirectory
                           + QStringLiteral("/.local/bin:/usr/local/bin:/opt/homebrew/bin:/usr/bin:/bin:/usr/sbin:/sbin"));
    environment.insert(QStringLiteral("PS1"), QStringLiteral(" "));
    return environment.toStringList();
}

LoginShellLaunch forCurrentUser()
{
    const QProcessEnvironment inherited = QProcessEnvironment::systemEnvironment();
    LoginShellSources sources;
    // Only a SHELL that is present fills the optional, so "absent" and "empty" both reach
    // chooseExecutable, where both are skipped.
    if (inherited.contains(QStringLiteral("SHELL")))
        sources.shellVariable = inherited.value(QStringLiteral("SHELL"));
    sources.passwordDatabaseShell = passwordDatabaseShell();
    sources.isExecutable = isExecutableFile;

    return LoginShellLaunch {
        chooseExecutable(sources),
        { QStringLiteral("-l") },
        environment(inherited, QDir::homePath()),
        QStringLiteral("shell"),
    };
}

} // namespace LoginShell
