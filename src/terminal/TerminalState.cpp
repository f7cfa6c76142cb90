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
    for (const QJsonValue& entry : environment.toObject()) {
        if (!entry.isString())
            return nullptr;
    }

    const QJsonValue history = object.value(QLatin1String("commandHistory"));
    if (!history.isArray())
        return nullptr;
    QStringList commandHistory;
    for (const QJsonValue& entry : history.toArray()) {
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
    receiver(m_textToSend);
    return connect(this, &TerminalState::textToSendAssigned, context, receiver, Qt::DirectConnection);
}

void TerminalState::sendWithDelayedReturn(const QString& text)
{
    setTextToSend(text);
    QTimer::singleShot(returnDelayMs(text), [self = shared_from_this()] { self->setTextToSend(QStringLiteral("\r")); });
}

int TerminalState::returnDelayMs(const QString& text)
{
    return graphemeCount(text) <= kShortTextLimit ? kShortTextReturnDelayMs : kLongTextReturnDelayMs;
}
