#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// What the terminal starts: the user's login shell, as a login shell, with a known terminal type,
// a UTF-8 locale, a PATH that finds per-user tools first and a blank prompt.
struct LoginShellLaunch {
    QString executable;
    QStringList arguments;   // just "-l"
    QStringList environment; // "NAME=value" entries, in no promised order
    QString programName;     // the child's argv[0]
};

// Where the shell program may come from, in order of preference.
struct LoginShellSources {
    std::optional<QString> shellVariable; // $SHELL, used unchanged when set and not empty
    QString passwordDatabaseShell;        // the user's login shell, empty when unknown
    std::function<bool(const QString&)> isExecutable;
};

namespace LoginShell {

// $SHELL, else the password database's shell, else "/bin/zsh" when present, else "/bin/sh".
QString chooseExecutable(const LoginShellSources& sources);

// A copy of `inherited` with TERM, LANG, HOME, PATH and PS1 set; the inherited PATH is dropped.
QStringList environment(const QProcessEnvironment& inherited, const QString& homeDirectory);

// The launch for this process: its environment, the current user's shell and home folder.
LoginShellLaunch forCurrentUser();

} // namespace LoginShell
