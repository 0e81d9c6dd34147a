// The server's side of a test on loopback: a listener that keeps the server's end of every
// connection it takes, each end recording every byte it gets, and a net::Connection pointed at
// such a listener. The window tests put the window's own connection at the other end.
#pragma once

#include "net/connection.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>
#include <vector>

namespace testing {

// The server's side of one connection: writes what a case says, records every byte it gets.
struct ServerPeer {
    explicit ServerPeer(QTcpSocket* s) : socket(s) {
        m_recording = QObject::connect(socket, &QTcpSocket::readyRead, socket,
                                       [this] { received += socket->readAll(); });
    }
    // The socket belongs to the listener and may outlive this record of it.
    ~ServerPeer() { QObject::disconnect(m_recording); }
    ServerPeer(const ServerPeer&) = delete;
    ServerPeer& operator=(const ServerPeer&) = delete;

    bool connected() const { return socket->state() == QAbstractSocket::ConnectedState; }
    // Waits until the peer has received `count` bytes in all.
    bool receivedAtLeast(qsizetype count) {
        return QTest::qWaitFor([&] { return received.size() >= count; }, 5000);
    }

    QTcpSocket* socket; // the listener's child
    QByteArray received;

private:
    QMetaObject::Connection m_recording;
};

// Writes `bytes` from `peer` in one piece and waits until `client`'s socket has read them all.
inline bool arrive(ServerPeer* peer, net::TcpSocket& client, const QByteArray& bytes) {
    if (peer == nullptr) {
        return false;
    }
    QSignalSpy read(&client, &net::TcpSocket::readyRead);
    peer->socket->write(bytes);
    return peer->socket->waitForBytesWritten(5000) &&
           QTest::qWaitFor([&] { return read.count() > 0 && client.bytesAvailable() == 0; }, 5000);
}

// The same, and waits until `client` has handed on every message in them, a report held for
// its next byte included.
inline bool deliver(ServerPeer* peer, net::Connection& client, const QByteArray& bytes) {
    return arrive(peer, client.socket(), bytes) &&
           QTest::qWaitFor([&] { return !client.decoder().holding(); }, 5000);
}

// A listener on a free loopback port (or the one given) that keeps the server's side of every
// connection it takes.
class LoopbackServer {
public:
    explicit LoopbackServer(const QHostAddress& address = QHostAddress::LocalHost,
                            quint16 port = 0) {
        listening = server.listen(address, port);
    }
    quint16 port() const { return server.serverPort(); }

    // The next connection, once a client has asked for one; nullptr after `timeoutMs`.
    ServerPeer* accept(int timeoutMs = 5000) {
        if (!QTest::qWaitFor([&] { return server.hasPendingConnections(); }, timeoutMs)) {
            return nullptr;
        }
        peers.push_back(std::make_unique<ServerPeer>(server.nextPendingConnection()));
        return peers.back().get();
    }
    // The next connection, once `client` has also learnt of the handshake (from its event loop).
    ServerPeer* acceptFrom(const net::Connection& client) {
        ServerPeer* peer = accept();
        if (peer == nullptr || !QTest::qWaitFor([&] { return client.isConnected(); }, 5000)) {
            return nullptr;
        }
        return peer;
    }
    // Takes every connection asked for by now, without waiting.
    void acceptPending() {
        while (server.hasPendingConnections()) {
            peers.push_back(std::make_unique<ServerPeer>(server.nextPendingConnection()));
        }
    }
    // No connection asked for within `ms`.
    bool noneAsked(int ms = 200) {
        QTest::qWait(ms);
        return !server.hasPendingConnections();
    }

    QTcpServer server;
    bool listening = false;
    std::vector<std::unique_ptr<ServerPeer>> peers; // after `server`: gone before the sockets
};

// A connection on its own, pointed at a loopback server.
class ConnectionAndServer {
public:
    // A listener on `address` and a connection to its port, not yet asked to connect.
    bool open(const QHostAddress& address = QHostAddress::LocalHost) {
        conn.reset();
        server = std::make_unique<LoopbackServer>(address);
        if (!server->listening) {
            return false;
        }
        conn = std::make_unique<net::Connection>(server->port());
        return true;
    }
    void close() {
        conn.reset();
        server.reset();
    }

    // Accepts the connection's attempt and returns the server's side of it, once connected.
    ServerPeer* accept() { return server->acceptFrom(*conn); }
    // Connects to the server on 127.0.0.1 and accepts: the server's side of the connection.
    ServerPeer* connectPeer() {
        conn->connectTo("127.0.0.1");
        return accept();
    }
    // Writes `bytes` from the peer and waits until the connection has taken them in.
    bool deliver(ServerPeer* peer, const QByteArray& bytes) {
        return testing::deliver(peer, *conn, bytes);
    }

    std::unique_ptr<LoopbackServer> server;
    std::unique_ptr<net::Connection> conn;
};

} // namespace testing
