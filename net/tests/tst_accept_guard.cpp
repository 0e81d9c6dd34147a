// The accepting of a listener's connections on loopback, against Qt's own sockets as the clients:
// every connection waiting is handed out as a connected socket of ours; a stopped guard leaves
// them in the queue; a guard started again after its listener listened anew takes the new
// listener's; and the spare descriptor closes the client first in the queue.
#include "net/accept_guard.h"
#include "net/tcp_listener.h"
#include "net/tcp_socket.h"

#include <QHostAddress>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr int Patience = 10'000;

// A client of Qt's, connected to `port` on 127.0.0.1.
std::unique_ptr<QTcpSocket> clientOf(quint16 port) {
    auto client = std::make_unique<QTcpSocket>();
    client->connectToHost(QHostAddress::LocalHost, port);
    return client->waitForConnected(Patience) ? std::move(client) : nullptr;
}

// Takes what acceptOne() gives at each waiting() until `count` sockets came or the patience ran
// out.
std::vector<std::unique_ptr<net::TcpSocket>> takeAll(net::AcceptGuard& guard, std::size_t count) {
    std::vector<std::unique_ptr<net::TcpSocket>> taken;
    const QMetaObject::Connection drain = QObject::connect(&guard, &net::AcceptGuard::waiting, [&] {
        while (std::unique_ptr<net::TcpSocket> socket = guard.acceptOne()) {
            taken.push_back(std::move(socket));
        }
    });
    static_cast<void>(QTest::qWaitFor([&] { return taken.size() >= count; }, Patience));
    QObject::disconnect(drain);
    return taken;
}

} // namespace

Q_DECLARE_METATYPE(net::AcceptGuard::Refusal)

class TestAcceptGuard : public QObject {
    Q_OBJECT

private slots:
    // Each connection comes out once, connected, with its client's address and port.
    void takesEachWaitingConnection() {
        net::TcpListener listener;
        QCOMPARE(listener.listen(net::IpAddress(), 0), net::ListenFailure::None);
        net::AcceptGuard guard(listener);
        guard.start();
        std::vector<std::unique_ptr<QTcpSocket>> clients;
        std::vector<quint16> ports;
        for (int i = 0; i < 3; ++i) {
            clients.push_back(clientOf(listener.port()));
            QVERIFY(clients.back());
            ports.push_back(clients.back()->localPort());
        }
        const std::vector<std::unique_ptr<net::TcpSocket>> taken = takeAll(guard, 3);
        QCOMPARE(taken.size(), std::size_t(3));
        std::vector<quint16> peers;
        for (const auto& socket : taken) {
            QVERIFY(socket->isConnected());
            // Over the dual-stack listener, as the IPv4 key of the kept games.
            QCOMPARE(socket->peerAddress().toString(), QStringLiteral("127.0.0.1"));
            peers.push_back(socket->peerPort());
        }
        std::sort(ports.begin(), ports.end());
        std::sort(peers.begin(), peers.end());
        QCOMPARE(peers, ports);
        QVERIFY(guard.acceptOne() == nullptr);
    }

    // Stopped, the guard takes nobody and the clients wait in the queue, for a start that takes
    // them.
    void stoppedLeavesTheQueue() {
        net::TcpListener listener;
        QCOMPARE(listener.listen(net::IpAddress::loopbackV4(), 0), net::ListenFailure::None);
        net::AcceptGuard guard(listener);
        guard.start();
        guard.stop();
        QSignalSpy waiting(&guard, &net::AcceptGuard::waiting);
        const std::unique_ptr<QTcpSocket> client = clientOf(listener.port());
        QVERIFY(client);
        QTest::qWait(100);
        QCOMPARE(waiting.size(), 0);
        QVERIFY(guard.acceptOne() == nullptr);

        guard.start();
        const std::vector<std::unique_ptr<net::TcpSocket>> taken = takeAll(guard, 1);
        QCOMPARE(taken.size(), std::size_t(1));
        QCOMPARE(taken[0]->peerPort(), client->localPort());
    }

    // A driver that stops listening and listens again (the chat, from one player to the next)
    // starts the guard again, and the new listener's clients are taken.
    void takesFromTheListenerListenedAgain() {
        net::TcpListener listener;
        QCOMPARE(listener.listen(net::IpAddress::loopbackV4(), 0), net::ListenFailure::None);
        net::AcceptGuard guard(listener);
        guard.start();
        guard.stop();
        listener.close();
        QVERIFY(guard.acceptOne() == nullptr);
        QCOMPARE(listener.listen(net::IpAddress::loopbackV4(), 0), net::ListenFailure::None);
        guard.start();
        const std::unique_ptr<QTcpSocket> client = clientOf(listener.port());
        QVERIFY(client);
        const std::vector<std::unique_ptr<net::TcpSocket>> taken = takeAll(guard, 1);
        QCOMPARE(taken.size(), std::size_t(1));
        QCOMPARE(taken[0]->peerPort(), client->localPort());
    }

    // The spare descriptor, given up for the client first in the queue, closes that client; it
    // needs a start to be held, and finds nobody in an empty queue.
    void refuseOne_data() {
        QTest::addColumn<bool>("started");
        QTest::addColumn<bool>("clientWaits");
        QTest::addColumn<net::AcceptGuard::Refusal>("expected");
        QTest::newRow("a client waits") << true << true << net::AcceptGuard::Refusal::Refused;
        QTest::newRow("nobody waits") << true << false << net::AcceptGuard::Refusal::NoneWaits;
        QTest::newRow("never started") << false << true << net::AcceptGuard::Refusal::NoSpare;
    }
    void refuseOne() {
        QFETCH(bool, started);
        QFETCH(bool, clientWaits);
        QFETCH(net::AcceptGuard::Refusal, expected);
        net::TcpListener listener;
        QCOMPARE(listener.listen(net::IpAddress::loopbackV4(), 0), net::ListenFailure::None);
        net::AcceptGuard guard(listener);
        if (started) {
            guard.start();
        }
        std::unique_ptr<QTcpSocket> client;
        if (clientWaits) {
            client = clientOf(listener.port());
            QVERIFY(client);
        }
        QSignalSpy logged(&guard, &net::AcceptGuard::logged);
        QCOMPARE(guard.refuseOne(), expected);
        QCOMPARE(logged.size(), expected == net::AcceptGuard::Refusal::Refused ? 1 : 0);
        if (client) {
            // Refused: closed at once; else it still waits, connected.
            const bool refused = expected == net::AcceptGuard::Refusal::Refused;
            if (refused) {
                QTRY_COMPARE_WITH_TIMEOUT(client->state(), QAbstractSocket::UnconnectedState,
                                          Patience);
            } else {
                QTest::qWait(50);
                QCOMPARE(client->state(), QAbstractSocket::ConnectedState);
            }
        }
        // The spare is held again after a refusal: a second one finds the queue empty.
        if (started) {
            QCOMPARE(guard.refuseOne(), net::AcceptGuard::Refusal::NoneWaits);
        }
    }
};

QTEST_GUILESS_MAIN(TestAcceptGuard)
#include "tst_accept_guard.moc"
