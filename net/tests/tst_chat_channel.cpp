// The chat's side channel on loopback: it opens only once the game's server has spoken, closes
// with the game's connection, takes nobody but the player, and a server without it (refusing,
// silent, or speaking something else) leaves the client without chat and the game's connection
// without a byte more.
#include "net/chat_channel.h"
#include "net/connection.h"
#include "tests/support/loopback.h"
#include "tests/support/loopback_server.h"

#include <QFile>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

#include <memory>
#include <vector>

namespace {

constexpr int WaitMs = 5000;

const QHostAddress Loopback(QStringLiteral("127.0.0.1"));
const QHostAddress OtherLoopback(QStringLiteral("127.0.0.2"));

// A game on loopback: the test's game server on a port, the client's connection to it, the
// client's chat following that connection, and the host's chat on the port after the game's.
struct Game {
    // `address`: the loopback address the game's server listens on and the client connects to.
    bool open(const QString& address = QStringLiteral("127.0.0.1")) {
        const quint16 port = testing::freePortPair();
        if (port == 0) {
            return false;
        }
        serverAddress = address;
        server = std::make_unique<testing::LoopbackServer>(QHostAddress(address), port);
        conn = std::make_unique<net::Connection>(port);
        chatPort = quint16(port + 1);
        client = std::make_unique<net::ChatClient>(*conn, chatPort);
        host = std::make_unique<net::ChatHost>(chatPort);
        return server->listening;
    }
    // Connects the game and has its server take it; the host admits the player's address.
    testing::ServerPeer* connect() {
        conn->connectTo(serverAddress);
        testing::ServerPeer* peer = server->acceptFrom(*conn);
        if (peer != nullptr && host) {
            host->admit(net::IpAddress::parse(serverAddress).value_or(net::IpAddress()));
        }
        return peer;
    }
    // Both ends of the chat open once the game's server has said its first word.
    testing::ServerPeer* connectAndChat() {
        testing::ServerPeer* peer = connect();
        if (peer == nullptr || !testing::deliver(peer, *conn, "Wait") ||
            !QTest::qWaitFor([&] { return client->link().isOpen() && host->link().isOpen(); },
                             WaitMs)) {
            return nullptr;
        }
        return peer;
    }

    QString serverAddress;
    quint16 chatPort = 0;
    std::unique_ptr<testing::LoopbackServer> server;
    std::unique_ptr<net::Connection> conn;
    std::unique_ptr<net::ChatClient> client;
    std::unique_ptr<net::ChatHost> host;
};

// A raw socket to the chat's port from `from`, as a stranger or a misbehaving peer makes one.
std::unique_ptr<QTcpSocket> rawChannel(const QHostAddress& from, quint16 port) {
    auto socket = std::make_unique<QTcpSocket>();
    socket->bind(from);
    socket->connectToHost(Loopback, port);
    if (!socket->waitForConnected(WaitMs)) {
        return nullptr;
    }
    return socket;
}

bool closedByPeer(QTcpSocket& socket) {
    return QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; },
                           WaitMs);
}

} // namespace

Q_DECLARE_METATYPE(protocol::chat::Fault)

class TstChatChannel : public QObject {
    Q_OBJECT
private slots:
    // The channel goes to the address the game's connection reached, whatever its family.
    void opensAfterTheServerSpeaks_data() {
        QTest::addColumn<QString>("address");
        QTest::newRow("IPv4") << QStringLiteral("127.0.0.1");
        QTest::newRow("IPv6") << QStringLiteral("::1");
    }
    void opensAfterTheServerSpeaks() {
        QFETCH(QString, address);
        Game g;
        if (!g.open(address)) {
            QVERIFY2(address != "127.0.0.1", "no loopback port pair");
            QSKIP("no IPv6 loopback here");
        }
        testing::ServerPeer* peer = g.connect();
        QVERIFY(peer != nullptr);
        QSignalSpy hostOpened(&g.host->link(), &net::ChatLink::opened);
        // Connected, but the server has not taken us as its player yet: no channel.
        QTest::qWait(300);
        QVERIFY(!g.client->link().isOpen());
        QCOMPARE(hostOpened.count(), 0);

        QVERIFY(testing::deliver(peer, *g.conn, "Ready"));
        QVERIFY(QTest::qWaitFor([&] { return g.client->link().isOpen(); }, WaitMs));
        QVERIFY(hostOpened.wait(WaitMs) || g.host->link().isOpen());

        QSignalSpy atHost(&g.host->link(), &net::ChatLink::received);
        QSignalSpy atClient(&g.client->link(), &net::ChatLink::received);
        QVERIFY(g.client->link().send(QStringLiteral("ещё партию?")));
        QVERIFY(g.host->link().send(QStringLiteral("давай\nещё")));
        QVERIFY(atHost.wait(WaitMs) || atHost.count() == 1);
        QVERIFY(atClient.count() == 1 || atClient.wait(WaitMs));
        // Each as one isolated line: U+2068 … U+2069.
        QCOMPARE(atHost.at(0).at(0).toString(), QStringLiteral("\u2068ещё партию?\u2069"));
        QCOMPARE(atClient.at(0).at(0).toString(), QStringLiteral("\u2068давай ещё\u2069"));
        // The game's server heard nothing of it.
        QTest::qWait(100);
        QCOMPARE(peer->received, QByteArray());
    }

    void closesWithTheGame_data() {
        QTest::addColumn<bool>("serverCloses");
        QTest::newRow("the server closes the game") << true;
        QTest::newRow("the client closes the game") << false;
    }
    void closesWithTheGame() {
        QFETCH(bool, serverCloses);
        Game g;
        QVERIFY(g.open());
        testing::ServerPeer* peer = g.connectAndChat();
        QVERIFY(peer != nullptr);
        QSignalSpy clientClosed(&g.client->link(), &net::ChatLink::closed);
        QSignalSpy hostClosed(&g.host->link(), &net::ChatLink::closed);
        if (serverCloses) {
            peer->socket->close();
        } else {
            g.conn->close();
        }
        QVERIFY(QTest::qWaitFor([&] { return clientClosed.count() == 1; }, WaitMs));
        // The client's end closed, and the host sees it go.
        QVERIFY(QTest::qWaitFor([&] { return hostClosed.count() == 1; }, WaitMs));
        QVERIFY(!g.host->link().isOpen());

        // The host's player is gone: the port is let go.
        g.host->close();
        QVERIFY(!g.host->isListening());
        QTcpSocket late;
        late.connectToHost(Loopback, g.chatPort);
        QVERIFY(!late.waitForConnected(WaitMs) || closedByPeer(late));
    }

    // The host lets the port go when its player leaves and listens again for the next one.
    void opensAgainForTheNextPlayer() {
        Game g;
        QVERIFY(g.open());
        QVERIFY(g.connectAndChat() != nullptr);
        g.conn->close();
        QVERIFY(QTest::qWaitFor([&] { return !g.host->link().isOpen(); }, WaitMs));
        g.host->close();
        QVERIFY(!g.host->isListening());
        // The lowest free descriptors held, the old listener's among them: the next listener has
        // another number, so that accepting still on the old one is seen to take nobody.
        std::vector<std::unique_ptr<QFile>> held;
        for (int i = 0; i < 16; ++i) {
            held.push_back(std::make_unique<QFile>(QStringLiteral("/dev/null")));
            QVERIFY(held.back()->open(QIODevice::ReadOnly));
        }

        QVERIFY(g.connectAndChat() != nullptr);
        QSignalSpy atHost(&g.host->link(), &net::ChatLink::received);
        QVERIFY(g.client->link().send(QStringLiteral("снова")));
        QVERIFY(atHost.wait(WaitMs) || atHost.count() == 1);
        QCOMPARE(atHost.at(0).at(0).toString(), QStringLiteral("\u2068снова\u2069"));
    }

    void refusedFromAnotherAddress() {
        Game g;
        QVERIFY(g.open());
        testing::ServerPeer* peer = g.connectAndChat();
        QVERIFY(peer != nullptr);
        QSignalSpy hostOpened(&g.host->link(), &net::ChatLink::opened);
        const std::unique_ptr<QTcpSocket> stranger = rawChannel(OtherLoopback, g.chatPort);
        QVERIFY(stranger != nullptr);
        stranger->write(QByteArrayLiteral("Veltarin 1\nM hi\n"));
        QVERIFY(closedByPeer(*stranger));
        QCOMPARE(stranger->readAll(), QByteArray()); // not even our hello
        QCOMPARE(hostOpened.count(), 0);
        QVERIFY(g.host->link().isOpen()); // the player's channel stays
        QVERIFY(g.client->link().isOpen());
    }

    // A newer channel from the player's address takes the place of the one there.
    void aSecondChannelReplacesTheFirst() {
        Game g;
        QVERIFY(g.open());
        QVERIFY(g.connectAndChat() != nullptr);
        const std::unique_ptr<QTcpSocket> second = rawChannel(Loopback, g.chatPort);
        QVERIFY(second != nullptr);
        second->write(QByteArrayLiteral("Veltarin 1\n"));
        QVERIFY(QTest::qWaitFor([&] { return !g.client->link().isOpen(); }, WaitMs));
        QVERIFY(QTest::qWaitFor([&] { return second->bytesAvailable() > 0; }, WaitMs));
        QCOMPARE(second->readAll(), QByteArrayLiteral("Veltarin 1\n"));
        QVERIFY(g.host->link().isOpen());
    }

    // What a server without the chat does with the port; the client stays without chat, and
    // the game's connection carries nothing of it.
    void refusedByAServerWithoutIt_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("listens");
        QTest::newRow("nothing listens") << QByteArray() << false;
        QTest::newRow("takes it and says nothing") << QByteArray() << true;
        QTest::newRow("speaks the game") << QByteArray("Ready") << true;
        QTest::newRow("another program") << QByteArray("SSH-2.0-OpenSSH_9.2\r\n") << true;
    }
    void refusedByAServerWithoutIt() {
        QFETCH(QByteArray, answer);
        QFETCH(bool, listens);
        Game g;
        QVERIFY(g.open());
        g.host.reset(); // this server has no chat
        std::unique_ptr<testing::LoopbackServer> other;
        if (listens) {
            other = std::make_unique<testing::LoopbackServer>(QHostAddress::LocalHost, g.chatPort);
            QVERIFY(other->listening);
        }
        g.client->link().setHelloTimeout(500);
        QSignalSpy opened(&g.client->link(), &net::ChatLink::opened);
        testing::ServerPeer* peer = g.connect();
        QVERIFY(peer != nullptr);
        QVERIFY(testing::deliver(peer, *g.conn, "Ready"));
        if (listens) {
            testing::ServerPeer* chatPeer = other->accept();
            QVERIFY(chatPeer != nullptr);
            chatPeer->socket->write(answer);
            // The client gives up: it closes what it opened.
            QVERIFY(QTest::qWaitFor([&] { return !chatPeer->connected(); }, WaitMs));
            QCOMPARE(chatPeer->received, QByteArrayLiteral("Veltarin 1\n"));
        } else {
            QTest::qWait(500);
        }
        QCOMPARE(opened.count(), 0);
        QVERIFY(!g.client->link().isOpen());
        QVERIFY(!g.client->link().send(QStringLiteral("hello?")));
        QVERIFY(g.conn->isConnected());
        QCOMPARE(peer->received, QByteArray());
    }

    // A peer's bad bytes end the channel, with the fault named.
    void badInputCloses_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<protocol::chat::Fault>("fault");
        QTest::newRow("invalid UTF-8")
            << QByteArray("Veltarin 1\nM \xC0\xAF\n") << protocol::chat::Fault::BadUtf8;
        QTest::newRow("overlong") << QByteArray("Veltarin 1\nM " + QByteArray(900, 'a'))
                                  << protocol::chat::Fault::Overlong;
        QTest::newRow("flood") << QByteArray("Veltarin 1\n" + QByteArray("M x\n").repeated(40))
                               << protocol::chat::Fault::Flood;
        QTest::newRow("binary junk")
            << QByteArray("\x00\x01\x02\xFF\n", 5) << protocol::chat::Fault::BadUtf8;
    }
    void badInputCloses() {
        QFETCH(QByteArray, bytes);
        QFETCH(protocol::chat::Fault, fault);
        Game g;
        QVERIFY(g.open());
        QVERIFY(g.connect() != nullptr);
        QSignalSpy received(&g.host->link(), &net::ChatLink::received);
        const std::unique_ptr<QTcpSocket> peer = rawChannel(Loopback, g.chatPort);
        QVERIFY(peer != nullptr);
        peer->write(bytes);
        QVERIFY(closedByPeer(*peer));
        QCOMPARE(g.host->link().lastFault(), fault);
        QCOMPARE(received.count(), 0);
        QVERIFY(!g.host->link().isOpen());
        QVERIFY(g.conn->isConnected());
    }
};

QTEST_GUILESS_MAIN(TstChatChannel)
#include "tst_chat_channel.moc"
