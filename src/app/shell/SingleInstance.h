#pragma once

#include <QObject>

class QSocketNotifier;

// One Tavix process per user. The first process holds a lock in a private runtime folder and
// listens on a local (Unix domain) socket there; a later launch asks it to raise its window and
// then exits. The lock is the kernel's (flock), so it goes with its process however that ends.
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
    // The socket a later launch calls, inside `folder`.
    static QString socketPath(const QString& folder);

    Role claim();

signals:
    void raiseRequested();

private:
    bool listen();
    void acceptConnections();

    QString m_folder;
    int m_lock = -1;
    int m_listener = -1;
    QSocketNotifier* m_listening = nullptr;
};
