// A server on loopback that the client window under test connects to: it takes each connection,
// writes what a case says and records every byte it gets. Shared by the window tests that need a
// peer but not a whole game script.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>
#include <vector>

namespace scripted_server {

// The server's side of one connection.
struct Peer {
    explicit Peer(QTcpSocket* s) : socket(s) {
        QObject::connect(socket, &QTcpSocket::readyRead, socket,
                         [this] { received += socket->readAll(); });
    }
    bool connected() const { return socket->state() == QAbstractSocket::ConnectedState; }
    // Waits until the peer has received `count` bytes in all.
    bool receivedAtLeast(qsizetype count) {
        return QTest::qWaitFor([&] { return received.size() >= count; }, 5000);
    }

    QTcpSocket* socket;
    QByteArray received;
};

class Server {
public:
    Server() { listening = server.listen(QHostAddress::LocalHost); }
    quint16 port() const { return server.serverPort(); }

    // The next connection, once the client has asked for one; nullptr after five seconds.
    Peer* accept(int timeoutMs = 5000) {
        if (!QTest::qWaitFor([&] { return server.hasPendingConnections(); }, timeoutMs)) {
            return nullptr;
        }
        peers.push_back(std::make_unique<Peer>(server.nextPendingConnection()));
        return peers.back().get();
    }
    // No connection asked for within `ms`.
    bool noneAsked(int ms = 200) {
        QTest::qWait(ms);
        return !server.hasPendingConnections();
    }

    // Writes `bytes` in one piece and waits until `client` has read them all.
    static bool deliver(Peer* peer, QTcpSocket& client, const QByteArray& bytes) {
        if (peer == nullptr) {
            return false;
        }
        QSignalSpy read(&client, &QTcpSocket::readyRead);
        peer->socket->write(bytes);
        return peer->socket->waitForBytesWritten(5000) &&
               QTest::qWaitFor([&] { return read.count() > 0 && client.bytesAvailable() == 0; },
                               5000);
    }

    QTcpServer server;
    bool listening = false;
    std::vector<std::unique_ptr<Peer>> peers;
};

} // namespace scripted_server
