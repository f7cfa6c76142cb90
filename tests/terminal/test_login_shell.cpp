/*
 * Checks how LoginShell picks the shell program, builds the shell's environment and describes a
 * launch for the current user. chooseExecutable reads a LoginShellSources whose isExecutable check
 * is injected, so tests decide which files exist and record which paths were checked. The rows set
 * the order: a non-empty SHELL unchanged, then the password database's shell, then /bin/zsh if
 * executable, else /bin/sh. The launch test changes the process's SHELL with qputenv.
 */
#include "terminal/LoginShell.h"

#include <QSet>
#include <QtTest>

class TestLoginShell : public QObject {
    Q_OBJECT
private slots:
    void choosesExecutable_data();
    void choosesExecutable();
    void environmentReplacesTheFiveVariablesAndKeepsTheRest();
    void launchForCurrentUserIsALoginShellNamedShell();
};

void TestLoginShell::choosesExecutable_data()
{
    // An invalid QVariant leaves SHELL unset, which is a different case from an empty SHELL.
    QTest::addColumn<QVariant>("shellVariable"); // invalid: unset
    QTest::addColumn<QString>("passwordShell");
    QTest::addColumn<bool>("zshPresent");
    QTest::addColumn<QString>("expected");

    QTest::newRow("SHELL wins, used unchanged") << QVariant(QStringLiteral("/opt/my shells/fish")) << "/bin/bash" << true
                                                << "/opt/my shells/fish";
    // A SHELL naming a missing program is still returned; it is never checked for existence.
    QTest::newRow("SHELL names a missing program") << QVariant(QStringLiteral("/nowhere/sh")) << "/bin/bash" << true
                                                   << "/nowhere/sh";
    QTest::newRow("empty SHELL falls to the password database") << QVariant(QString()) << "/bin/bash" << true
                                                                << "/bin/bash";
    QTest::newRow("unset SHELL falls to the password database") << QVariant() << "/usr/bin/fish" << false
                                                                << "/usr/bin/fish";
    QTest::newRow("no login shell known, zsh present") << QVariant() << "" << true << "/bin/zsh";
    QTest::newRow("no login shell known, no zsh") << QVariant(QString()) << "" << false << "/bin/sh";
}

void TestLoginShell::choosesExecutable()
{
    QFETCH(QVariant, shellVariable);
    QFETCH(QString, passwordShell);
    QFETCH(bool, zshPresent);
    QFETCH(QString, expected);

    LoginShellSources sources;
    // For unset rows the sources keep their default shell variable.
    if (shellVariable.isValid())
        sources.shellVariable = shellVariable.toString();
    sources.passwordDatabaseShell = passwordShell;
    QStringList asked;
    // Records every path asked about and reports only /bin/zsh as executable, and only when
    // zshPresent is set.
    sources.isExecutable = [&](const QString& path) {
        asked << path;
        return zshPresent && path == QLatin1String("/bin/zsh");
    };
    QCOMPARE(LoginShell::chooseExecutable(sources), expected);
    // The file system is consulted only for the last fallbacks.
    for (const QString& path : asked)
        QCOMPARE(path, QStringLiteral("/bin/zsh"));
}

// TERM, LANG, HOME, PATH and PS1 are replaced, PATH dropping inherited entries and starting with
// the home's .local/bin, while other names, including values containing "=", are kept.
void TestLoginShell::environmentReplacesTheFiveVariablesAndKeepsTheRest()
{
    QProcessEnvironment inherited;
    inherited.insert(QStringLiteral("TERM"), QStringLiteral("dumb"));
    inherited.insert(QStringLiteral("LANG"), QStringLiteral("C"));
    inherited.insert(QStringLiteral("HOME"), QStringLiteral("/elsewhere"));
    inherited.insert(QStringLiteral("PATH"), QStringLiteral("/inherited/bin:/usr/bin"));
    inherited.insert(QStringLiteral("PS1"), QStringLiteral("$ "));
    inherited.insert(QStringLiteral("EDITOR"), QStringLiteral("vi"));
    inherited.insert(QStringLiteral("WITH_EQUALS"), QStringLiteral("a=b"));

    const QStringList environment = LoginShell::environment(inherited, QStringLiteral("/home/ana"));

    const QSet<QString> expected {
        QStringLiteral("TERM=xterm-256color"),
        QStringLiteral("LANG=en_US.UTF-8"),
        QStringLiteral("HOME=/home/ana"),
        QStringLiteral("PATH=/home/ana/.local/bin:/usr/local/bin:/opt/homebrew/bin:/usr/bin:/bin:/usr/sbin:/sbin"),
        QStringLiteral("PS1= "),
        QStringLiteral("EDITOR=vi"),
        QStringLiteral("WITH_EQUALS=a=b"),
    };
    QCOMPARE(QSet<QString>(environment.begin(), environment.end()), expected);
    // The set would merge duplicate names, so equal sizes show each name appears only once.
    QCOMPARE(environment.size(), expected.size()); // one entry per name
}

// The current user's launch passes "-l", names the program "shell", and its environment carries
// the chosen SHELL and QDir::homePath() as HOME; an empty SHELL still yields some executable.
void TestLoginShell::launchForCurrentUserIsALoginShellNamedShell()
{
    qputenv("SHELL", "/usr/local/bin/some-shell");
    const LoginShellLaunch launch = LoginShell::forCurrentUser();
    QCOMPARE(launch.executable, QStringLiteral("/usr/local/bin/some-shell"));
    QCOMPARE(launch.arguments, QStringList { QStringLiteral("-l") });
    QCOMPARE(launch.programName, QStringLiteral("shell"));
    QVERIFY(launch.environment.contains(QStringLiteral("SHELL=/usr/local/bin/some-shell")));
    QVERIFY(launch.environment.contains(QStringLiteral("HOME=") + QDir::homePath()));

    qputenv("SHELL", "");
    QVERIFY(!LoginShell::forCurrentUser().executable.isEmpty());
}

QTEST_GUILESS_MAIN(TestLoginShell)
#include "test_login_shell.moc"
