/*
 * Serves canned HTTP responses on the loopback interface and records each request it parses. Each
 * accepted socket gets its own buffer, which the readyRead handler fills until headers and body
 * are complete. The request is then stored and looked up by its path without the query. It is
 * answered after the route's stall, either at once or one byte per timer tick. Sockets are
 * children of the server and drip timers are children of their socket.
 */
#pragma once

// A small HTTP/1.1 server on 127.0.0.1 for tests: fixed answers per path, optional stalls and
// byte-by-byte dripping, and a record of every request. Header-only; link Qt6::Network.

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

class LoopbackHttpServer : public QObject {
public:
    struct Request {
        QByteArray method;
        QByteArray path;                      // with the query, as sent
        QHash<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };

    struct Response {
        int status = 200;
        QByteArray contentType = "text/html";
        QByteArray body;
        int stallMs = 0;       // wait this long before sending anything
        int dripIntervalMs = 0; // then send the body one byte per interval (0: all at once)
        QList<QPair<QByteArray, QByteArray>> extraHeaders;
    };

    explicit LoopbackHttpServer(QObject* parent = nullptr)
        : QObject(parent)
    {
        // Port 0 lets the system pick a free port, which port() then reports.
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // Takes every queued connection, since one signal can stand for several.
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                accept(socket);
        });
    }

    // Unknown paths answer 404 with an empty body.
    void route(const QByteArray& path, const Response& response) { m_routes.insert(path, response); }

    quint16 port() const { return m_server.serverPort(); }
    QUrl url(const QString& path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path));
    }
    const QList<Request>& requests() const { return m_requests; }

    // Stops listening; later connections are refused.
    void close() { m_server.close(); }

private:
    void accept(QTcpSocket* socket)
    {
        socket->setParent(this);
        // Shared with the lambda so the bytes received so far persist across readyRead calls on
        // this connection.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            // Returns until the blank line ending the headers has arrived; the next readyRead
            // parses again from the start of the buffer.
            const qsizetype headerEnd = buffer->indexOf("\r\n\r\n");
            if (headerEnd < 0)
                return;
            Request request;
            // Lines split on '\n' keep their '\r', which trimmed() removes.
            const QList<QByteArray> lines = buffer->left(headerEnd).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = first.value(0);
            request.path = first.value(1);
            qsizetype contentLength = 0;
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                // Lines without a name before a colon are skipped.
                if (colon <= 0)
                    continue;
                const QByteArray name = lines[i].left(colon).trimmed().toLower();
                const QByteArray value = lines[i].mid(colon + 1).trimmed();
                request.headers.insert(name, value);
                if (name == "content-length")
                    contentLength = value.toLongLong();
            }
            // Waits for the whole body: it starts at headerEnd + 4, past the "\r\n\r\n", and runs
            // for Content-Length bytes.
            if (buffer->size() < headerEnd + 4 + contentLength)
                return;
            request.body = buffer->mid(headerEnd + 4, contentLength);
            buffer->clear();
            m_requests.append(request);
            // A path of "/page?x=1" routes as "/page".
            const QByteArray routeKey = request.path.left(request.path.indexOf('?') >= 0 ? request.path.indexOf('?') : request.path.size());
            Response response = m_routes.value(routeKey, Response { 404, "text/plain", {}, 0, 0, {} });
            // Even a zero stall defers the answer to the event loop. Using the socket as the
            // context drops the call if the socket is gone.
            QTimer::singleShot(response.stallMs, socket, [socket, response] { answer(socket, response); });
        });
    }

    static void answer(QTcpSocket* socket, const Response& response)
    {
        // The reason phrase is always "Status". Connection: close tells the client that the socket
        // ends after this response.
        QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " Status\r\n";
        head += "Content-Type: " + response.contentType + "\r\n";
        head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        for (const auto& header : response.extraHeaders)
            head += header.first + ": " + header.second + "\r\n";
        head += "Connection: close\r\n\r\n";
        if (response.dripIntervalMs <= 0) {
            socket->write(head + response.body);
            // disconnectFromHost closes only after pending writes are sent.
            socket->disconnectFromHost();
            return;
        }
        socket->write(head);
        auto timer = new QTimer(socket);
        auto sent = std::make_shared<qsizetype>(0);
        // Sends one byte per tick, then uses one more tick to close: body "ab" at 10 ms sends 'a'
        // at 10, 'b' at 20 and disconnects at 30.
        QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, sent, body = response.body] {
            if (*sent >= body.size()) {
                timer->stop();
                socket->disconnectFromHost();
                return;
            }
            socket->write(body.mid(*sent, 1));
            ++*sent;
        });
        timer->start(response.dripIntervalMs);
    }

    QTcpServer m_server;
    QHash<QByteArray, Response> m_routes;
    QList<Request> m_requests;
};
