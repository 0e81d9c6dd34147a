// What the connection tells its owner beyond the messages: an attempt that failed, a connection
// the server closed or broke, and nothing for its owner's own doing; and a second connect to the
// same host that keeps what is there.
#include "net/connection.h"
#include "tests/support/loopback.h"
#include "tests/support/loopback_server.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>

namespace {

enum class Failure { Refused, HostNotFound, EmptyHost, NoAnswer };

// Everything the connection told, in order: "failed", "lost", or a message.
struct Log {
    explicit Log(net::Connection& c) {
        QObject::connect(&c, &net::Connection::connectFailed, &c, [this] { events << "failed"; });
        QObject::connect(&c, &net::Connection::connectionLost, &c, [this] { events << "lost"; });
        QObject::connect(&c, &net::Connection::dataArrival, &c,
                         [this](const std::vector<std::string>& messages) {
                             for (const std::string& m : messages) {
                                 events << QString::fromStdString(m);
                             }
                         });
    }
    QStringList events;
};

} // namespace

Q_DECLARE_METATYPE(Failure)

class TestConnectionOutcomes : public QObject, protected testing::ConnectionAndServer {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void failedAttemptIsTold_data();
    void failedAttemptIsTold();
    void lossIsToldAfterTheLastMessages_data();
    void lossIsToldAfterTheLastMessages();
    void ownDoingIsNeverTold_data();
    void ownDoingIsNeverTold();

    void sameHostKeepsTheConnection_data();
    void sameHostKeepsTheConnection();
    void sameHostKeepsTheAttemptUnderWay();
    void afterAFailureTheSameHostIsTriedAgain();
};

void TestConnectionOutcomes::init() {
    QVERIFY(open());
}

void TestConnectionOutcomes::cleanup() {
    close();
}

void TestConnectionOutcomes::failedAttemptIsTold_data() {
    QTest::addColumn<Failure>("failure");
    QTest::newRow("refused") << Failure::Refused;
    QTest::newRow("host not found") << Failure::HostNotFound;
    QTest::newRow("empty host") << Failure::EmptyHost;
    QTest::newRow("given up") << Failure::NoAnswer;
}

void TestConnectionOutcomes::failedAttemptIsTold() {
    QFETCH(Failure, failure);
    testing::DeafListener deaf;
    quint16 port = server->port();
    QString host = "127.0.0.1";
    switch (failure) {
    case Failure::Refused:
        port = testing::freePort();
        break;
    case Failure::HostNotFound:
        host = testing::UnresolvableHost;
        break;
    case Failure::EmptyHost:
        host.clear();
        break;
    case Failure::NoAnswer:
        if (!deaf.ok) {
            QSKIP("this kernel completes every handshake");
        }
        port = deaf.server.serverPort();
        break;
    }
    net::Connection c(port);
    c.setConnectTimeout(200);
    Log log(c);
    c.connectTo(host);
    QTRY_COMPARE_WITH_TIMEOUT(log.events, QStringList{"failed"}, 5000);
    QTest::qWait(300); // past the timeout: told once, and only that
    QCOMPARE(log.events, QStringList{"failed"});
    QCOMPARE(c.socket().state(), net::TcpSocket::State::Unconnected);
}

void TestConnectionOutcomes::lossIsToldAfterTheLastMessages_data() {
    QTest::addColumn<bool>("reset");
    QTest::newRow("closed") << false;
    QTest::newRow("reset") << true;
}

void TestConnectionOutcomes::lossIsToldAfterTheLastMessages() {
    QFETCH(bool, reset);
    Log log(*conn);
    testing::ServerPeer* peer = connectPeer();
    QVERIFY(peer);
    peer->socket->write("WaitReady");
    QVERIFY(peer->socket->waitForBytesWritten(5000));
    if (reset) {
        QTRY_COMPARE_WITH_TIMEOUT(log.events.size(), 2, 5000);
        peer->socket->abort();
    } else {
        peer->socket->disconnectFromHost();
    }
    QTRY_COMPARE_WITH_TIMEOUT(log.events, (QStringList{"Wait", "Ready", "lost"}), 5000);
    QTest::qWait(50);
    QCOMPARE(log.events.size(), 3);

    // A connection the server closed is no reason to keep the host: the next connect starts over.
    QVERIFY(connectPeer());
}

void TestConnectionOutcomes::ownDoingIsNeverTold_data() {
    QTest::addColumn<QString>("what");
    QTest::newRow("close") << "close";
    QTest::newRow("close with bytes still going out") << "close after send";
    QTest::newRow("connect to another host") << "another host";
}

void TestConnectionOutcomes::ownDoingIsNeverTold() {
    QFETCH(QString, what);
    Log log(*conn);
    testing::ServerPeer* peer = connectPeer();
    QVERIFY(peer);
    QSignalSpy gone(peer->socket, &QTcpSocket::disconnected);
    if (what == "close") {
        conn->close();
    } else if (what == "close after send") {
        conn->send(std::string(64 * 1024, 'x'));
        conn->close();
    } else {
        conn->connectTo("localhost");
        QVERIFY(accept());
    }
    QTRY_COMPARE_WITH_TIMEOUT(gone.count(), 1, 5000);
    peer->socket->close();
    QTest::qWait(100);
    QCOMPARE(log.events, QStringList());
}

void TestConnectionOutcomes::sameHostKeepsTheConnection_data() {
    QTest::addColumn<QString>("again");
    QTest::newRow("same text") << "127.0.0.1";
    QTest::newRow("blanks around") << " 127.0.0.1\t";
}

void TestConnectionOutcomes::sameHostKeepsTheConnection() {
    QFETCH(QString, again);
    Log log(*conn);
    testing::ServerPeer* peer = connectPeer();
    QVERIFY(peer);
    QSignalSpy gone(peer->socket, &QTcpSocket::disconnected);
    peer->socket->write("Rea"); // half a message: kept as well
    QTRY_VERIFY_WITH_TIMEOUT(conn->decoder().unfinished() == "Rea", 5000);
    conn->connectTo(again);
    QVERIFY(server->noneAsked(100));
    QCOMPARE(gone.count(), 0);
    QVERIFY(conn->isConnected());
    peer->socket->write("dy");
    QTRY_COMPARE_WITH_TIMEOUT(log.events, QStringList{"Ready"}, 5000);
}

// A second connect while the first is still under way neither restarts the attempt nor its
// give-up time.
void TestConnectionOutcomes::sameHostKeepsTheAttemptUnderWay() {
    testing::DeafListener deaf;
    if (!deaf.ok) {
        QSKIP("this kernel completes every handshake");
    }
    net::Connection c(deaf.server.serverPort());
    Log log(c);
    c.connectTo("127.0.0.1");
    QTest::qWait(50);
    QCOMPARE(c.socket().state(), net::TcpSocket::State::Connecting);
    QSignalSpy changes(&c.socket(), &net::TcpSocket::stateChanged);
    c.setConnectTimeout(60000); // a restarted attempt would take this one
    c.connectTo("127.0.0.1");
    QTest::qWait(50);
    QCOMPARE(changes.count(), 0);
    QCOMPARE(c.socket().state(), net::TcpSocket::State::Connecting);
    QCOMPARE(log.events, QStringList());
}

void TestConnectionOutcomes::afterAFailureTheSameHostIsTriedAgain() {
    const quint16 port = testing::freePort();
    QVERIFY(port != 0);
    net::Connection c(port);
    Log log(c);
    c.connectTo("127.0.0.1");
    QTRY_COMPARE_WITH_TIMEOUT(log.events, QStringList{"failed"}, 5000);
    QTcpServer late;
    if (!late.listen(QHostAddress::LocalHost, port)) {
        QSKIP("the freed port was taken by somebody else");
    }
    c.connectTo("127.0.0.1");
    QVERIFY(late.waitForNewConnection(5000));
    QTRY_VERIFY_WITH_TIMEOUT(c.isConnected(), 5000);
    QCOMPARE(log.events, QStringList{"failed"});
}

QTEST_GUILESS_MAIN(TestConnectionOutcomes)
#include "tst_connection_outcomes.moc"
