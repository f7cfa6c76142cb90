#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>

#include <memory>

// One Tavix process per user. The first process holds a lock in a private runtime folder and
// listens on a local socket there; a later launch asks it to raise its window and then exits.
class SingleInstance final : public QObject {
    Q_OBJECT
public:
    enum class Role {
        Primary,   // this process is the one Tavix: go on starting
        Secondary, // another process is the one Tavix and was asked to raise its window: exit
        Alone,     // no private folder could be had: go on starting, unguarded
    };

    explicit SingleInstance(QString folder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // "tavix" in the runtime folder, else in the user's cache folder (see PrivateFolder).
    static QString defaultFolder();

    Role claim();

signals:
    void raiseRequested();

private:
    void acceptConnection();

    QString m_folder;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer m_server;
};
