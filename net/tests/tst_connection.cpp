// The connection on its own against a server on loopback: what the window gets of the byte
// stream however it is cut, and how connects, closes and failures leave the socket.
#include "net/connection.h"
#include "tests/support/loopback.h"
#include "tests/support/loopback_server.h"

#include <QEventLoop>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>

using Messages = std::vector<std::string>;

namespace {

const std::string Board = std::string(40, '0') + std::string(20, '1') + std::string(40, '0');

// Everything the connection delivered, in order, one entry per message.
struct Recorder {
    explicit Recorder(net::Connection& c) {
        QObject::connect(&c, &net::Connection::dataArrival, &c,
                         [this](const Messages& m) { got.insert(got.end(), m.begin(), m.end()); });
    }
    Messages got;
};

} // namespace

using testing::freePort;

class TestConnection : public QObject, protected testing::ConnectionAndServer {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void deliversWholeMessagesInOrder_data();
    void deliversWholeMessagesInOrder();
    void resolvesTheHost_data();
    void resolvesTheHost();
    void sendsTheTextUnchanged();
    void sentBeforeTheEventLoopTurns();
    void sendWhileNotConnectedIsDropped();
    void bytesSentWithTheCloseAreDelivered();
    void rowTenSplitBeforeItsZero();
    void heldReportIsRowOneWhenNoByteComes();
    void heldReportCountsBeforeTheLoss();
    void floodThenCloseDeliversTheEnd();
    void closedByTheServerThenConnectAgain();
    void connectToAnotherHostStartsAfresh();
    void reconnectForgetsHalfAMessage();
    void refusedThenRetry();
    void emptyHostFailsQuietly();
    void closeWhileConnectingAbandonsTheAttempt();
    void hangingConnectTimesOut();
    void closeDeliversNothingMore();
    void nestedEventLoopKeepsTheOrder();
};

void TestConnection::init() {
    // An error of the socket must never come out as a warning or a box.
    QTest::failOnWarning(QRegularExpression(".*"));
    QVERIFY(open());
}

void TestConnection::cleanup() {
    close();
}

void TestConnection::deliversWholeMessagesInOrder_data() {
    QTest::addColumn<QList<QByteArray>>("arrivals");
    QTest::addColumn<QStringList>("expected");

    const QByteArray board = QByteArray::fromStdString(Board);
    QTest::newRow("one message") << QList<QByteArray>{"Ready"} << QStringList{"Ready"};
    QTest::newRow("word split") << QList<QByteArray>{"Rea", "dy"} << QStringList{"Ready"};
    QTest::newRow("board in two") << QList<QByteArray>{board.left(37), board.mid(37)}
                                  << QStringList{QString::fromLatin1(board)};
    QTest::newRow("board byte by byte") << [&] {
        QList<QByteArray> bytes;
        for (char c : board) {
            bytes << QByteArray(1, c);
        }
        return bytes;
    }() << QStringList{QString::fromLatin1(board)};
    QTest::newRow("ready and board together")
        << QList<QByteArray>{"Ready" + board} << QStringList{"Ready", QString::fromLatin1(board)};
    QTest::newRow("a whole game opening in one")
        << QList<QByteArray>{"WaitReady" + board + "N 1, 1"}
        << QStringList{"Wait", "Ready", QString::fromLatin1(board), "N 1, 1"};
    QTest::newRow("report split before its number")
        << QList<QByteArray>{"R 1", "0, 10"} << QStringList{"R 10, 10"};
    QTest::newRow("report glued to the next, then a split board")
        << QList<QByteArray>{"N 3, 7Ready", board.left(10), board.mid(10)}
        << QStringList{"N 3, 7", "Ready", QString::fromLatin1(board)};
}

// The window is handed messages, never arrivals: split ones are joined and joined ones split.
void TestConnection::deliversWholeMessagesInOrder() {
    QFETCH(QList<QByteArray>, arrivals);
    QFETCH(QStringList, expected);
    Recorder rec(*conn);
    testing::ServerPeer* peer = connectPeer();
    QVERIFY(peer);
    for (const QByteArray& a : arrivals) {
        QVERIFY(deliver(peer, a));
    }
    QStringList got;
    for (const std::string& m : rec.got) {
        got << QString::fromStdString(m);
    }
    QCOMPARE(got, expected);
}

void TestConnection::resolvesTheHost_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("ipv6");
    QTest::newRow("IPv4 literal") << "127.0.0.1" << false;
    QTest::newRow("host name") << "localhost" << false;
    QTest::newRow("IPv6 literal") << "::1" << true;
}

void TestConnection::resolvesTheHost() {
    QFETCH(QString, host);
    QFETCH(bool, ipv6);
    if (ipv6 && !open(QHostAddress::LocalHostIPv6)) {
        QSKIP("no IPv6 loopback here");
    }
    conn->connectTo(host);
    QVERIFY(accept());
}

void TestConnection::sendsTheTextUnchanged() {
    testing::ServerPeer* peer = connectPeer();
    QVERIFY(peer);
    conn->send("N 1, 1");
    conn->send(Board);
    conn->send("Y 10, 1");
    const QByteArray expected = "N 1, 1" + QByteArray::fromStdString(Board) + "Y 10, 1";
    QVERIFY(peer->receivedAtLeast(expected.size()));
    QCOMPARE(peer->received, expected);
}

// A message is the system's when send() returns, before the event loop turns again: a program
// killed right after a shot has still sent it.
void TestConnection::sentBeforeTheEventLoopTurns() {
    testing::ServerPeer* peer = connectPeer();
    QVERIFY(peer);
    conn->send("R 3, 7");
    QVERIFY(peer->socket->waitForReadyRead(5000)); // blocks: this thread's loop does not turn
    QCOMPARE(peer->received, QByteArray("R 3, 7"));
}

void TestConnection::sendWhileNotConnectedIsDropped() {
    conn->send("N 1, 1"); // never connected: no warning, nothing queued for later
    testing::ServerPeer* peer = connectPeer();
    QVERIFY(peer);
    conn->send("R 2, 2");
    QVERIFY(peer->receivedAtLeast(6));
    QTest::qWait(20);
    QCOMPARE(peer->received, QByteArray("R 2, 2"));
}

// The server's last words and its close travel together; they must not be lost with the socket.
void TestConnection::bytesSentWithTheCloseAreDelivered() {
    Recorder rec(*conn);
    testing::ServerPeer* peer = connectPeer();
    QVERIFY(peer);
    // No event loop runs between the write and the close, so the client finds both at once.
    peer->socket->write("Ready" + QByteArray::fromStdString(Board) + "N 3, 7");
    QVERIFY(peer->socket->waitForBytesWritten(5000));
    peer->socket->disconnectFromHost();
    QTRY_VERIFY_WITH_TIMEOUT(conn->socket().state() == net::TcpSocket::State::Unconnected, 5000);
    QCOMPARE(rec.got, (Messages{"Ready", Board, "N 3, 7"}));
    QVERIFY(!conn->isConnected());
}

// "Y 4, 1" and its "0" in two arrivals are one report of row 10, not a hit in row 1. The hold is
// long here so that the "0" comes within it however slow the machine.
void TestConnection::rowTenSplitBeforeItsZero() {
    conn->setReportHold(std::chrono::minutes(1));
    Recorder rec(*conn);
    testing::ServerPeer* peer = connectPeer();
    QVERIFY(peer);
    QVERIFY(testing::arrive(peer, conn->socket(), "Y 4, 1"));
    QVERIFY(rec.got.empty());
    QVERIFY(deliver(peer, "0"));
    QCOMPARE(rec.got, Messages{"Y 4, 10"});
}

// When no byte follows, the report is handed on as it came, and a byte after that is not its.
void TestConnection::heldReportIsRowOneWhenNoByteComes() {
    Recorder rec(*conn);
    testing::ServerPeer* peer = connectPeer();
    QVERIFY(peer);
    QVERIFY(deliver(peer, "Y 4, 1"));
    QCOMPARE(rec.got, Messages{"Y 4, 1"});
    QVERIFY(deliver(peer, "0" + QByteArray::fromStdString(Board).mid(1) + "Wait"));
    QCOMPARE(rec.got, (Messages{"Y 4, 1", Board, "Wait"}));
}

// A server that closes right after a report ending with "1" sends no byte more: the report
// counts, and before the loss, however long the hold.
void TestConnection::heldReportCountsBeforeTheLoss() {
    conn->setReportHold(std::chrono::minutes(1));
    QStringList log;
    connect(conn.get(), &net::Connection::dataArrival, this, [&](const Messages& messages) {
        for (const std::string& m : messages) {
            log << QString::fromStdString(m);
        }
    });
    connect(conn.get(), &net::Connection::connectionLost, this, [&] { log << "lost"; });
    testing::ServerPeer* peer = connectPeer();
    QVERIFY(peer);
    QVERIFY(testing::arrive(peer, conn->socket(), "R 10, 1"));
    QVERIFY(log.isEmpty());
    peer->socket->disconnectFromHost();
    QTRY_COMPARE_WITH_TIMEOUT(log, (QStringList{"R 10, 1", "lost"}), 5000);
}

// The socket buffers only a slice of a flood at a time; what follows the flood, and the close
// behind it, still come through, and the decoder never holds more than one message's worth.
void TestConnection::floodThenCloseDeliversTheEnd() {
    Recorder rec(*conn);
    std::size_t longestTail = 0;
    connect(conn.get(), &net::Connection::dataArrival, this,
            [&] { longestTail = std::max(longestTail, conn->decoder().unfinished().size()); });
    testing::ServerPeer* peer = connectPeer();
    QVERIFY(peer);
    const QByteArray flood(1 << 20, '#');
    peer->socket->write(flood + "Wait" + QByteArray::fromStdString(Board));
    peer->socket->disconnectFromHost();
    QTRY_VERIFY_WITH_TIMEOUT(conn->socket().state() == net::TcpSocket::State::Unconnected, 10000);
    QCOMPARE(rec.got, (Messages{"Wait", Board}));
    QCOMPARE(conn->decoder().skipped(), std::uint64_t(flood.size()));
    QVERIFY(longestTail <= protocol::StreamDecoder::MaxUnfinished);
    QVERIFY(conn->socket().readBufferSize() == net::Connection::ReadBufferBytes);
}

void TestConnection::closedByTheServerThenConnectAgain() {
    Recorder rec(*conn);
    testing::ServerPeer* first = connectPeer();
    QVERIFY(first);
    first->socket->disconnectFromHost();
    QTRY_VERIFY_WITH_TIMEOUT(!conn->isConnected(), 5000);
    QVERIFY(deliver(connectPeer(), "Wait"));
    QCOMPARE(rec.got, Messages{"Wait"});
}

void TestConnection::connectToAnotherHostStartsAfresh() {
    Recorder rec(*conn);
    testing::ServerPeer* first = connectPeer();
    QVERIFY(first);
    QSignalSpy firstGone(first->socket, &QTcpSocket::disconnected);
    conn->connectTo("localhost");
    testing::ServerPeer* second = accept();
    QTRY_COMPARE_WITH_TIMEOUT(firstGone.count(), 1, 5000);
    QVERIFY(deliver(second, "Ready"));
    QCOMPARE(rec.got, Messages{"Ready"});
}

// Half a message from the old stream must not join the first bytes of the new one.
void TestConnection::reconnectForgetsHalfAMessage() {
    Recorder rec(*conn);
    QVERIFY(deliver(connectPeer(), "Rea"));
    QCOMPARE(conn->decoder().unfinished(), std::string_view("Rea"));
    conn->connectTo("localhost");
    QVERIFY(deliver(accept(), "Wait"));
    QCOMPARE(rec.got, Messages{"Wait"});
}

void TestConnection::refusedThenRetry() {
    const quint16 port = freePort();
    QVERIFY(port != 0);
    net::Connection refused(port);
    QSignalSpy error(&refused.socket(), &net::TcpSocket::errorOccurred);
    refused.connectTo("127.0.0.1");
    QTRY_COMPARE_WITH_TIMEOUT(error.count(), 1, 5000);
    QCOMPARE(error.at(0).at(0).value<net::TcpSocket::Error>(),
             net::TcpSocket::Error::ConnectionRefused);
    QVERIFY(!refused.isConnected());

    // The same object connects as soon as somebody listens there.
    QTcpServer late;
    if (!late.listen(QHostAddress::LocalHost, port)) {
        QSKIP("the freed port was taken by somebody else");
    }
    refused.connectTo("127.0.0.1");
    QVERIFY(late.waitForNewConnection(5000));
    QTRY_VERIFY_WITH_TIMEOUT(refused.isConnected(), 5000);
}

// The address is handed over untested; an empty one fails like any other bad address.
void TestConnection::emptyHostFailsQuietly() {
    QSignalSpy error(&conn->socket(), &net::TcpSocket::errorOccurred);
    conn->connectTo("");
    QTRY_VERIFY_WITH_TIMEOUT(error.count() > 0, 5000);
    QVERIFY(!conn->isConnected());
    QVERIFY(connectPeer());
}

using testing::DeafListener;

void TestConnection::closeWhileConnectingAbandonsTheAttempt() {
    DeafListener deaf;
    if (!deaf.ok) {
        QSKIP("this kernel completes every handshake");
    }
    net::Connection c(deaf.server.serverPort());
    QSignalSpy connected(&c.socket(), &net::TcpSocket::connected);
    c.connectTo("127.0.0.1");
    QTest::qWait(50);
    QCOMPARE(c.socket().state(), net::TcpSocket::State::Connecting);
    c.close();
    QCOMPARE(c.socket().state(), net::TcpSocket::State::Unconnected);
    // Room in the queue now: an attempt still alive would complete.
    deaf.fillers.clear();
    deaf.server.resumeAccepting();
    QTest::qWait(300);
    QCOMPARE(connected.count(), 0);
}

void TestConnection::hangingConnectTimesOut() {
    DeafListener deaf;
    if (!deaf.ok) {
        QSKIP("this kernel completes every handshake");
    }
    net::Connection c(deaf.server.serverPort());
    c.setConnectTimeout(200);
    c.connectTo("127.0.0.1");
    QTest::qWait(50);
    QCOMPARE(c.socket().state(), net::TcpSocket::State::Connecting);
    QTRY_COMPARE_WITH_TIMEOUT(c.socket().state(), net::TcpSocket::State::Unconnected, 5000);

    // The next attempt works once the server has room again (a dropped handshake is retried by
    // the kernel after a second, hence the longer timeout).
    deaf.fillers.clear();
    deaf.server.resumeAccepting();
    c.setConnectTimeout(net::Connection::ConnectTimeoutMs);
    c.connectTo("127.0.0.1");
    QTRY_VERIFY_WITH_TIMEOUT(c.isConnected(), 5000);
}

void TestConnection::closeDeliversNothingMore() {
    Recorder rec(*conn);
    testing::ServerPeer* peer = connectPeer();
    QVERIFY(peer);
    QSignalSpy peerGone(peer->socket, &QTcpSocket::disconnected);
    conn->close();
    QVERIFY(!conn->isConnected());
    peer->socket->write("Ready");
    QTRY_COMPARE_WITH_TIMEOUT(peerGone.count(), 1, 5000);
    QTest::qWait(20);
    QVERIFY(rec.got.empty());
    conn->close(); // closing what is closed is harmless
}

// A handler that spins a nested event loop while more data comes in still gets every message
// once, and the later one only after the earlier handler has returned.
void TestConnection::nestedEventLoopKeepsTheOrder() {
    testing::ServerPeer* peer = connectPeer();
    QVERIFY(peer);
    QStringList log;
    int depth = 0;
    connect(conn.get(), &net::Connection::dataArrival, this, [&](const Messages& messages) {
        ++depth;
        for (const std::string& m : messages) {
            log << QString::fromStdString(m) + "@" + QString::number(depth);
            if (m == "Wait") {
                peer->socket->write("Ready");
                peer->socket->flush();
                QEventLoop nested;
                QTimer::singleShot(100, &nested, &QEventLoop::quit);
                nested.exec();
            }
        }
        --depth;
    });
    peer->socket->write("Wait");
    QTRY_COMPARE_WITH_TIMEOUT(log.size(), 2, 5000);
    QTest::qWait(20);
    QCOMPARE(log, (QStringList{"Wait@1", "Ready@1"}));
}

QTEST_GUILESS_MAIN(TestConnection)
#include "tst_connection.moc"
