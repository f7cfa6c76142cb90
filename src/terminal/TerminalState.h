#pragma once

#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// The model of one project's terminal, shared by every copy of the project for the whole run.
// It carries the terminal channel: setting textToSend is how the program types into the shell.
class TerminalState final : public QObject, public std::enable_shared_from_this<TerminalState> {
    Q_OBJECT
public:
    explicit TerminalState(QString workingDirectory);

    // The stored part: three keys, "environmentVariables" always written as an empty object.
    QJsonObject toJson() const;
    // Fails (nullptr) on a missing key, a wrong type or a value that is not an object.
    static std::shared_ptr<TerminalState> fromJson(const QJsonValue& value);

    const QString& workingDirectory() const { return m_workingDirectory; }
    const QMap<QString, QString>& environmentVariables() const { return m_environmentVariables; }
    const QStringList& commandHistory() const { return m_commandHistory; }
    std::optional<qint32> processID() const { return m_processID; }
    const QString& currentCommand() const { return m_currentCommand; }

    bool isRunning() const { return m_isRunning; }
    void setRunning(bool running);

    // Whether the shell of the terminal now shown has ended (the user left it, or it could not
    // start): nothing typed reaches anyone until the terminal is cleared and a new shell starts.
    bool hasShellEnded() const { return m_shellEnded; }
    void setShellEnded(bool ended);
    // The shell never ran (`program` cannot be run, for `reason`); it counts as ended. Clearing the
    // terminal would only try the same program again.
    void setShellCouldNotStart(const QString& program, const QString& reason);
    bool shellCouldNotStart() const { return !m_shellStartError.isEmpty(); }
    // The title of the notice given when something is sent to an ended shell, and what the user can
    // do about it.
    QString shellEndedTitle() const;
    QString shellEndedAdvice() const;

    // The channel. Every assignment is delivered synchronously to the subscribers before the field
    // holds it, also when it repeats the previous value; nothing is merged or deduplicated.
    const QString& textToSend() const { return m_textToSend; }
    void setTextToSend(const QString& text);
    // Hands the current value to `receiver` at once, then every later assignment, for as long as
    // `context` lives or until the returned connection is disconnected.
    QMetaObject::Connection subscribeTextToSend(const QObject* context,
                                                std::function<void(const QString&)> receiver);

    // Types `text` and submits it: "\r" follows on the event loop after 0.05 s when the text has
    // at most 500 user-perceived characters, 0.3 s when longer. The pending return keeps this
    // object alive, so it reaches this terminal even if another project becomes current.
    void sendWithDelayedReturn(const QString& text);

    // The wait before the "\r" that follows `text`.
    static int returnDelayMs(const QString& text);

    static constexpr int kShortTextReturnDelayMs = 50;
    static constexpr int kLongTextReturnDelayMs = 300;
    static constexpr qsizetype kShortTextLimit = 500;

signals:
    void textToSendAssigned(const QString& value);
    void isRunningChanged(bool running);

private:
    std::optional<qint32> m_processID;
    QString m_workingDirectory;
    QMap<QString, QString> m_environmentVariables;
    QStringList m_commandHistory;
    bool m_isRunning = false;
    bool m_shellEnded = false;
    QString m_shellProgram;
    QString m_shellStartError;
    QString m_currentCommand;
    QString m_textToSend;
};
