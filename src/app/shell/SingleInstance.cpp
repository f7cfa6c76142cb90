#include "app/shell/SingleInstance.h"

#include "platform/PrivateFolder.h"

#include <QElapsedTimer>
#include <QLocalSocket>
#include <QThread>

#include <cstdio>

namespace {

const QByteArray raiseMessage = QByteArrayLiteral("raise\n");

QString socketPath(const QString& folder) { return folder + QStringLiteral("/instance.socket"); }
QString lockPath(const QString& folder) { return folder + QStringLiteral("/instance.lock"); }

} // namespace

SingleInstance::SingleInstance(QString folder, QObject* parent)
    : QObject(parent)
    , m_folder(std::move(folder))
{
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnection);
}

SingleInstance::~SingleInstance()
{
    m_server.close();
}

QString SingleInstance::defaultFolder()
{
    return PrivateFolder::path(QStringLiteral("tavix"));
}

SingleInstance::Role SingleInstance::claim()
{
    if (m_folder.isEmpty() || !PrivateFolder::prepare(m_folder)) {
        std::fprintf(stderr, "Tavix: no private runtime folder at %s; starting without the one-process guard.\n",
            qPrintable(m_folder));
        return Role::Alone;
    }

    m_lock = std::make_unique<QLockFile>(lockPath(m_folder));
    // A lock is stale only when its process is gone, never because it is old.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0)) {
        QLocalServer::removeServer(socketPath(m_folder));
        m_server.setSocketOptions(QLocalServer::UserAccessOption);
        if (!m_server.listen(socketPath(m_folder)))
            std::fprintf(stderr, "Tavix: cannot listen for later launches: %s\n", qPrintable(m_server.errorString()));
        return Role::Primary;
    }
    m_lock.reset();

    // The running process may still be starting and not listening yet: keep trying for a moment.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 5000) {
        QLocalSocket socket;
        socket.connectToServer(socketPath(m_folder));
        if (socket.waitForConnected(1000)) {
            socket.write(raiseMessage);
            socket.waitForBytesWritten(1000);
            socket.disconnectFromServer();
            return Role::Secondary;
        }
        QThread::msleep(100);
    }
    std::fprintf(stderr, "Tavix is already running but did not answer.\n");
    return Role::Secondary;
}

void SingleInstance::acceptConnection()
{
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // Only the one short message is understood; anything longer is dropped.
            if (socket->bytesAvailable() > 64) {
                socket->abort();
                return;
            }
            if (!socket->canReadLine())
                return;
            if (socket->readLine(64) == raiseMessage)
                emit raiseRequested();
            socket->disconnectFromServer();
        });
    }
}
