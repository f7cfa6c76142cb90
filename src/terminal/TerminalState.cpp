/*
 * Holds one terminal's state. It covers the saved part (working directory and command history),
 * the running flag, whether the shell has ended or never started, and the text channel used to
 * type into the shell. The JSON round trip is all-or-nothing: any unexpected type rejects the
 * whole object. Typing goes through setTextToSend, which signals subscribers at once over direct
 * connections. sendWithDelayedReturn sends a "\r" after a delay based on the text's length.
 * Objects must be owned by a std::shared_ptr, because the delayed return holds one.
 */
#include "terminal/TerminalState.h"

#include "platform/Graphemes.h"

#include <QJsonArray>
#include <QTimer>

TerminalState::TerminalState(QString workingDirectory)
    : m_workingDirectory(std::move(workingDirectory))
{
}

QJsonObject TerminalState::toJson() const
{
    // The environment map, process ID, running flag and shell-ended state are never written, so
    // they do not survive a save and load.
    return QJsonObject {
        { QStringLiteral("workingDirectory"), m_workingDirectory },
        { QStringLiteral("environmentVariables"), QJsonObject() },
        { QStringLiteral("commandHistory"), QJsonArray::fromStringList(m_commandHistory) },
    };
}

std::shared_ptr<TerminalState> TerminalState::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return nullptr;
    const QJsonObject object = value.toObject();

    const QJsonValue workingDirectory = object.value(QLatin1String("workingDirectory"));
    if (!workingDirectory.isString())
        return nullptr;

    // A stored map is accepted as long as it is a map of texts, then dropped.
    const QJsonValue environment = object.value(QLatin1String("environmentVariables"));
    if (!environment.isObject())
        return nullptr;
    // The entries are only checked: the returned state keeps an empty environment map.
    for (const QJsonValue& entry : environment.toObject()) {
        if (!entry.isString())
            return nullptr;
    }

    const QJsonValue history = object.value(QLatin1String("commandHistory"));
    if (!history.isArray())
        return nullptr;
    QStringList commandHistory;
    for (const QJsonValue& entry : history.toArray()) {
        // One non-text entry rejects the whole state, not just that entry.
        if (!entry.isString())
            return nullptr;
        commandHistory.append(entry.toString());
    }

    auto state = std::make_shared<TerminalState>(workingDirectory.toString());
    state->m_commandHistory = std::move(commandHistory);
    return state;
}

void TerminalState::setRunning(bool running)
{
    if (m_isRunning == running)
        return;
    m_isRunning = running;
    emit isRunningChanged(running);
}

void TerminalState::setTextToSend(const QString& text)
{
    // Subscribers see the new value before the field holds it.
    emit textToSendAssigned(text);
    m_textToSend = text;
}

QMetaObject::Connection TerminalState::subscribeTextToSend(const QObject* context,
                                                           std::function<void(const QString&)> receiver)
{
    // The receiver gets the current value before any later assignment, so a new subscriber can act
    // on a pending text at once.
    receiver(m_textToSend);
    // A direct connection runs the receiver inside setTextToSend on the caller's thread. The
    // connection ends when context is destroyed.
    return connect(this, &TerminalState::textToSendAssigned, context, receiver, Qt::DirectConnection);
}

void TerminalState::sendWithDelayedReturn(const QString& text)
{
    setTextToSend(text);
    // shared_from_this requires this object to already be owned by a std::shared_ptr. The captured
    // pointer keeps it alive until the "\r" is sent.
    QTimer::singleShot(returnDelayMs(text), [self = shared_from_this()] { self->setTextToSend(QStringLiteral("\r")); });
}

int TerminalState::returnDelayMs(const QString& text)
{
    // For example, 500 user-perceived characters wait 50 ms, and 501 wait 300 ms.
    return graphemeCount(text) <= kShortTextLimit ? kShortTextReturnDelayMs : kLongTextReturnDelayMs;
}

void TerminalState::setShellEnded(bool ended)
{
    m_shellEnded = ended;
    // Clearing the start error also makes shellCouldNotStart false, even when ended is true, so
    // clearing the terminal forgets a failed start.
    m_shellProgram.clear();
    m_shellStartError.clear();
}

void TerminalState::setShellCouldNotStart(const QString& program, const QString& reason)
{
    m_shellEnded = true;
    m_shellProgram = program;
    // An empty reason is replaced, because shellCouldNotStart tests the reason text and would
    // otherwise report an ordinary ended shell.
    m_shellStartError = reason.isEmpty() ? QStringLiteral("unknown error") : reason;
}

QString TerminalState::shellEndedTitle() const
{
    return shellCouldNotStart() ? QStringLiteral("The terminal's shell could not start")
                                : QStringLiteral("The terminal's shell has ended");
}

QString TerminalState::shellEndedAdvice() const
{
    if (shellCouldNotStart())
        return QStringLiteral("The shell %1 could not start (%2). Set SHELL to a shell that runs, then start the "
                              "application again.")
            .arg(m_shellProgram, m_shellStartError);
    return QStringLiteral("Clear the terminal to start a new shell, then send it again.");
}
