// The TCP socket on the system's calls, against Qt Network's QTcpServer and QTcpSocket as the
// independent far end on loopback: connecting by address and by name, failures raised from the
// event loop, reading in slices of the read buffer, the peer's close and reset, writing into a
// peer that does not read, closing and aborting with bytes queued, no readyRead() inside its own
// handler, a descriptor taken from accept(2), and the order of the signals throughout.
#include "net/tcp_socket.h"
#include "tests/support/loopback.h"

#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QMetaEnum>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

using net::TcpSocket;

namespace {

// The enumerator's own name: "Connected", "RemoteHostClosed".
template <typename Enum> QString nameOf(Enum value) {
    return QString::fromLatin1(QMetaEnum::fromType<Enum>().valueToKey(int(value)));
}

// Every signal of the socket, in order: a state's name, "connected", "readyRead",
// "disconnected", "error <name>".
struct Log {
    explicit Log(TcpSocket& s) {
        QObject::connect(&s, &TcpSocket::stateChanged, &s,
                         [this](TcpSocket::State state) { events << nameOf(state); });
        QObject::connect(&s, &TcpSocket::connected, &s, [this] { events << "connected"; });
        QObject::connect(&s, &TcpSocket::readyRead, &s, [this] { events << "readyRead"; });
        QObject::connect(&s, &TcpSocket::disconnected, &s, [this] { events << "disconnected"; });
        QObject::connect(&s, &TcpSocket::errorOccurred, &s, [this](TcpSocket::Error error) {
            events << QStringLiteral("error ") + nameOf(error);
        });
    }
    // The events with every "readyRead" left out, for the cases where how the bytes were cut up
    // on the way is not the point.
    QStringList withoutReads() const {
        QStringList rest = events;
        rest.removeAll(QStringLiteral("readyRead"));
        return rest;
    }
    QStringList events;
};

// Bytes no two neighbours of which are alike over a long stretch, so that a lost, doubled or
// reordered slice shows.
QByteArray pattern(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) {
        bytes[i] = char((i * 7 + i / 251) % 251);
    }
    return bytes;
}

// Qt's listener on loopback and the server's end of the one connection a case makes.
struct Peer {
    explicit Peer(const QHostAddress& address = QHostAddress::LocalHost) {
        listening = server.listen(address, 0);
    }
    quint16 port() const { return server.serverPort(); }

    // Connects `client` to 127.0.0.1 and waits until both ends know.
    bool connect(TcpSocket& client) {
        client.connectToHost(QStringLiteral("127.0.0.1"), port());
        return take(client);
    }
    // Waits for the connection `client` is making, and for `client` to know it is connected.
    bool take(TcpSocket& client) {
        if (!QTest::qWaitFor([&] { return server.hasPendingConnections() && client.isConnected(); },
                             5000)) {
            return false;
        }
        socket = server.nextPendingConnection();
        return socket != nullptr;
    }
    // Reads until `count` bytes came in all, or the peer's side of the connection ended.
    bool receive(qsizetype count) {
        return QTest::qWaitFor(
                   [&] {
                       received += socket->readAll();
                       return received.size() >= count ||
                              socket->state() == QAbstractSocket::UnconnectedState;
                   },
                   10000) &&
               received.size() >= count;
    }
    // The next close is a reset: SO_LINGER with no time.
    void resetOnClose() {
        const linger none{1, 0};
        ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &none, sizeof none);
    }

    QTcpServer server;
    bool listening = false;
    QTcpSocket* socket = nullptr; // the listener's child
    QByteArray received;
};

// Writes `chunk`-sized slices and flushes until the system takes no more: the peer reads nothing.
// True once bytes are left queued; `written` counts them all.
bool fillUntilStalled(TcpSocket& client, qsizetype& written, qsizetype chunk = 256 * 1024) {
    const QByteArray slice = pattern(chunk);
    for (int i = 0; i < 1024 && client.bytesToWrite() == 0; ++i) {
        client.write(slice);
        client.flush();
        written += slice.size();
    }
    return client.bytesToWrite() > 0;
}

// Waits, off the event loop, until the system reports any of `events` on `descriptor`.
bool pollFor(int descriptor, short events) {
    pollfd p{descriptor, events, 0};
    return ::poll(&p, 1, 5000) == 1 && (p.revents & events) != 0;
}

// A name of `hosts` for the test's thread and the threads it starts, by a mount namespace of that
// thread's own in which `hosts` stands over /etc/hosts; the thread goes back to the machine's
// namespace at the end. `why` says what failed when `ok` is false.
struct OwnHosts {
    explicit OwnHosts(const QByteArray& hosts) {
        const QString file = dir.filePath(QStringLiteral("hosts"));
        QFile out(file);
        if (!dir.isValid() || !out.open(QIODevice::WriteOnly) || out.write(hosts) != hosts.size()) {
            why = QStringLiteral("cannot write the hosts file");
            return;
        }
        out.close();
        original = ::open("/proc/self/ns/mnt", O_RDONLY | O_CLOEXEC);
        if (original < 0 || ::unshare(CLONE_NEWNS) != 0) {
            why = QStringLiteral("cannot make a mount namespace: %1").arg(qt_error_string(errno));
            return;
        }
        entered = true;
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(file.toLocal8Bit().constData(), "/etc/hosts", nullptr, MS_BIND, nullptr) != 0) {
            why = QStringLiteral("cannot mount the hosts file: %1").arg(qt_error_string(errno));
            return;
        }
        ok = true;
    }
    ~OwnHosts() {
        if (entered) {
            ::setns(original, CLONE_NEWNS);
        }
        if (original >= 0) {
            ::close(original);
        }
    }
    OwnHosts(const OwnHosts&) = delete;
    OwnHosts& operator=(const OwnHosts&) = delete;

    QTemporaryDir dir;
    int original = -1;
    bool entered = false;
    bool ok = false;
    QString why;
};

// A listener that gives each accepted descriptor to the case instead of a QTcpSocket.
class DescriptorServer : public QTcpServer {
public:
    std::vector<int> accepted;

protected:
    void incomingConnection(qintptr descriptor) override { accepted.push_back(int(descriptor)); }
};

} // namespace

class TestTcpSocket : public QObject {
    Q_OBJECT
private slots:
    // Connecting.
    void connectsByAddressOrName_data();
    void connectsByAddressOrName();
    void failureIsRaisedFromTheLoop_data();
    void failureIsRaisedFromTheLoop();
    void triesEachAddressOfTheNameInTurn_data();
    void triesEachAddressOfTheNameInTurn();
    void givingUpAnAttemptEndsItSilently_data();
    void givingUpAnAttemptEndsItSilently();
    void aNewAttemptOutrunsAStaleLookup();
    void destroyedDuringALookup();

    // Reading.
    void floodComesInSlicesOfTheReadBuffer_data();
    void floodComesInSlicesOfTheReadBuffer();
    void fullBufferTakesNoMoreUntilRead();
    void readyReadNeverRunsInsideItsOwnHandler_data();
    void readyReadNeverRunsInsideItsOwnHandler();
    void peerCloseLeavesTheBytesReadable();
    void peerResetIsAnError();
    void readNowReadsWithoutTheLoop();

    // Writing and closing.
    void writeGoesOutAtTheNextTurnOrOnFlush();
    void stalledPeerGrowsWhatIsQueued();
    void resetWhileWritingBreaksTheConnection();
    void closeDeliversWhatIsQueued_data();
    void closeDeliversWhatIsQueued();
    void abortDropsWhatIsQueued();

    // A descriptor from accept(2), and the socket's options.
    void adoptsAnAcceptedDescriptor_data();
    void adoptsAnAcceptedDescriptor();
    void lowDelaySetsNoDelay();
};

// --- Connecting ---

void TestTcpSocket::connectsByAddressOrName_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<QHostAddress>("listenOn");
    QTest::addColumn<QString>("peer");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("IPv4 address") << "127.0.0.1" << QHostAddress(QHostAddress::LocalHost)
                                  << "127.0.0.1"
                                  << QStringList{"Connecting", "Connected", "connected"};
    QTest::newRow("IPv6 address") << "::1" << QHostAddress(QHostAddress::LocalHostIPv6) << "::1"
                                  << QStringList{"Connecting", "Connected", "connected"};
    QTest::newRow("host name") << "localhost" << QHostAddress(QHostAddress::LocalHost)
                               << "127.0.0.1"
                               << QStringList{"HostLookup", "Connecting", "Connected", "connected"};
}

void TestTcpSocket::connectsByAddressOrName() {
    QFETCH(QString, host);
    QFETCH(QHostAddress, listenOn);
    QFETCH(QString, peer);
    QFETCH(QStringList, expected);
    Peer server(listenOn);
    if (!server.listening) {
        QSKIP("No such loopback address here");
    }
    TcpSocket client;
    Log log(client);
    client.connectToHost(host, server.port());
    // Only the first state comes from inside connectToHost; the rest from the loop.
    QCOMPARE(log.events, expected.mid(0, 1));
    QVERIFY(server.take(client));
    QCOMPARE(log.events, expected);
    QCOMPARE(client.state(), TcpSocket::State::Connected);
    QCOMPARE(client.peerAddress().toString(), peer);
    QCOMPARE(client.peerPort(), server.port());
    QCOMPARE(server.socket->peerAddress(), QHostAddress(peer));

    // The connection carries bytes both ways.
    client.write(QByteArrayLiteral("ping"));
    QVERIFY(server.receive(4));
    QCOMPARE(server.received, QByteArrayLiteral("ping"));
    server.socket->write("pong");
    QVERIFY(QTest::qWaitFor([&] { return client.bytesAvailable() == 4; }, 5000));
    QCOMPARE(client.readAll(), QByteArrayLiteral("pong"));
}

void TestTcpSocket::failureIsRaisedFromTheLoop_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("refused at an address")
        << "127.0.0.1" << QStringList{"Connecting", "Unconnected", "error ConnectionRefused"};
    QTest::newRow("refused by name")
        << "localhost"
        << QStringList{"HostLookup", "Connecting", "Unconnected", "error ConnectionRefused"};
    QTest::newRow("name not found")
        << testing::UnresolvableHost
        << QStringList{"HostLookup", "Unconnected", "error HostNotFound"};
    QTest::newRow("empty name") << ""
                                << QStringList{"HostLookup", "Unconnected", "error HostNotFound"};
    // The system reads a name up to its first zero: this one would reach 127.0.0.1.
    QTest::newRow("zero in the name")
        << QString::fromUtf8("127.0.0.1\0.x", 12)
        << QStringList{"HostLookup", "Unconnected", "error HostNotFound"};
}

void TestTcpSocket::failureIsRaisedFromTheLoop() {
    QFETCH(QString, host);
    QFETCH(QStringList, expected);
    const quint16 port = testing::freePort();
    QVERIFY(port != 0);
    TcpSocket client;
    Log log(client);
    client.connectToHost(host, port);
    QCOMPARE(log.events, expected.mid(0, 1));
    QVERIFY(QTest::qWaitFor([&] { return log.events.size() >= expected.size(); }, 5000));
    QCOMPARE(log.events, expected);
    QCOMPARE(client.state(), TcpSocket::State::Unconnected);
    QCOMPARE(client.descriptor(), -1);
}

void TestTcpSocket::triesEachAddressOfTheNameInTurn_data() {
    QTest::addColumn<QHostAddress>("listenOn"); // null: nobody listens
    QTest::addColumn<QString>("peer");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("the first answers")
        << QHostAddress(QHostAddress::LocalHostIPv6) << "::1"
        << QStringList{"HostLookup", "Connecting", "Connected", "connected"};
    QTest::newRow("the first refuses, the second answers")
        << QHostAddress(QHostAddress::LocalHost) << "127.0.0.1"
        << QStringList{"HostLookup", "Connecting", "Connected", "connected"};
    QTest::newRow("both refuse") << QHostAddress() << ""
                                 << QStringList{"HostLookup", "Connecting", "Unconnected",
                                                "error ConnectionRefused"};
}

void TestTcpSocket::triesEachAddressOfTheNameInTurn() {
    QFETCH(QHostAddress, listenOn);
    QFETCH(QString, peer);
    QFETCH(QStringList, expected);
    const OwnHosts hosts("::1 twofold\n127.0.0.1 twofold\n");
    if (!hosts.ok) {
        QSKIP(qPrintable(hosts.why));
    }
    const quint16 port = testing::freePort();
    QTcpServer server;
    if (!listenOn.isNull() && !server.listen(listenOn, port)) {
        QSKIP("No such loopback address here, or its port is taken");
    }
    TcpSocket client;
    Log log(client);
    client.connectToHost(QStringLiteral("twofold"), port);
    QVERIFY(QTest::qWaitFor([&] { return log.events.size() >= expected.size(); }, 5000));
    QCOMPARE(log.events, expected);
    QCOMPARE(client.peerAddress().toString(), peer);
}

void TestTcpSocket::givingUpAnAttemptEndsItSilently_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("byAbort");
    QTest::addColumn<QStringList>("expected");

    // A connect to a listener whose queue is full stays Connecting.
    QTest::newRow("abort while connecting")
        << "127.0.0.1" << true << QStringList{"Connecting", "Unconnected"};
    QTest::newRow("close while connecting")
        << "127.0.0.1" << false << QStringList{"Connecting", "Unconnected"};
    QTest::newRow("abort during the lookup")
        << "localhost" << true << QStringList{"HostLookup", "Unconnected"};
    QTest::newRow("close during the lookup")
        << "localhost" << false << QStringList{"HostLookup", "Unconnected"};
}

void TestTcpSocket::givingUpAnAttemptEndsItSilently() {
    QFETCH(QString, host);
    QFETCH(bool, byAbort);
    QFETCH(QStringList, expected);
    testing::DeafListener deaf;
    if (!deaf.ok) {
        QSKIP("The system completes every handshake here");
    }
    TcpSocket client;
    Log log(client);
    client.connectToHost(host, deaf.server.serverPort());
    if (host == QLatin1String("127.0.0.1")) {
        QTest::qWait(50); // the handshake is under way, and hangs
        QCOMPARE(client.state(), TcpSocket::State::Connecting);
    }
    if (byAbort) {
        client.abort();
    } else {
        client.close();
    }
    QCOMPARE(log.events, expected);
    QCOMPARE(client.descriptor(), -1);
    // Neither the lookup's answer nor the handshake brings anything afterwards.
    QTest::qWait(200);
    QCOMPARE(log.events, expected);
    QCOMPARE(client.state(), TcpSocket::State::Unconnected);
}

void TestTcpSocket::aNewAttemptOutrunsAStaleLookup() {
    Peer server;
    QVERIFY(server.listening);
    const quint16 refused = testing::freePort();
    TcpSocket client;
    Log log(client);
    client.connectToHost(QStringLiteral("localhost"), refused);
    client.connectToHost(QStringLiteral("127.0.0.1"), server.port());
    QVERIFY(server.take(client));
    // The first lookup's answer, refused at its port, is never heard of.
    QTest::qWait(200);
    QCOMPARE(log.events, (QStringList{"HostLookup", "Connecting", "Connected", "connected"}));
    QCOMPARE(client.state(), TcpSocket::State::Connected);
    QCOMPARE(client.peerPort(), server.port());
}

void TestTcpSocket::destroyedDuringALookup() {
    // The lookup's thread outlives the socket; its answer must find nothing to call. The
    // sanitizer build shows a use after free here.
    Peer server;
    QVERIFY(server.listening);
    for (int i = 0; i < 20; ++i) {
        auto client = std::make_unique<TcpSocket>();
        client->connectToHost(QStringLiteral("localhost"), server.port());
        if (i % 2 == 1) {
            // The answer is posted to the socket before it goes.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        client.reset();
    }
    QTest::qWait(200);
    // And one that lives connects, with the others' answers all about.
    TcpSocket survivor;
    survivor.connectToHost(QStringLiteral("localhost"), server.port());
    QVERIFY(server.take(survivor));
}

// --- Reading ---

void TestTcpSocket::floodComesInSlicesOfTheReadBuffer_data() {
    QTest::addColumn<qint64>("bufferSize"); // 0: the default
    QTest::addColumn<qint64>("most");       // the most bytes one readyRead() may find
    QTest::addColumn<qsizetype>("flood");

    QTest::newRow("one byte") << qint64(1) << qint64(1) << qsizetype(3000);
    QTest::newRow("a chat's 4 KiB") << qint64(4096) << qint64(4096) << qsizetype(1 << 20);
    QTest::newRow("odd size") << qint64(1000) << qint64(1000) << qsizetype(300 * 1000 + 7);
    QTest::newRow("default 64 KiB") << qint64(0) << qint64(64 * 1024) << qsizetype(8 << 20);
    QTest::newRow("larger than a recv")
        << qint64(200 * 1024) << qint64(200 * 1024) << qsizetype(8 << 20);
}

void TestTcpSocket::floodComesInSlicesOfTheReadBuffer() {
    QFETCH(qint64, bufferSize);
    QFETCH(qint64, most);
    QFETCH(qsizetype, flood);
    Peer server;
    QVERIFY(server.listening);
    TcpSocket client;
    if (bufferSize > 0) {
        client.setReadBufferSize(bufferSize);
    }
    QVERIFY(server.connect(client));
    QByteArray got;
    qint64 largest = 0;
    int reads = 0;
    // The loop's own turns: qWaitFor() would sleep between two slices.
    QEventLoop loop;
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    connect(&client, &TcpSocket::readyRead, this, [&] {
        ++reads;
        largest = std::max(largest, client.bytesAvailable());
        got += client.readAll();
        if (got.size() >= flood) {
            loop.quit();
        }
    });
    const QByteArray sent = pattern(flood);
    server.socket->write(sent);
    loop.exec();
    QVERIFY2(largest <= most, qPrintable(QString::number(largest)));
    QVERIFY(reads >= flood / most);
    QCOMPARE(got.size(), flood);
    QVERIFY(got == sent);
}

void TestTcpSocket::fullBufferTakesNoMoreUntilRead() {
    Peer server;
    QVERIFY(server.listening);
    TcpSocket client;
    client.setReadBufferSize(1000);
    QVERIFY(server.connect(client));
    int reads = 0;
    connect(&client, &TcpSocket::readyRead, this, [&] { ++reads; });
    const QByteArray sent = pattern(5000);
    server.socket->write(sent);
    QVERIFY(QTest::qWaitFor([&] { return client.bytesAvailable() == 1000; }, 5000));
    QTest::qWait(100);
    QCOMPARE(client.bytesAvailable(), qint64(1000));
    const int readsWhileFull = reads;

    // Room for 400 more: they come, and no more than that.
    QByteArray got = client.read(400);
    QCOMPARE(got.size(), 400);
    QVERIFY(QTest::qWaitFor([&] { return client.bytesAvailable() == 1000; }, 5000));
    QVERIFY(reads > readsWhileFull);
    while (got.size() < sent.size()) {
        got += client.readAll();
        QVERIFY(QTest::qWaitFor(
            [&] { return client.bytesAvailable() > 0 || got.size() == sent.size(); }, 5000));
    }
    QVERIFY(got == sent);
}

void TestTcpSocket::readyReadNeverRunsInsideItsOwnHandler_data() {
    QTest::addColumn<bool>("handlerReads");
    QTest::addColumn<int>("calls");

    QTest::newRow("handler reads what came meanwhile") << true << 1;
    // Bytes that came while it ran and that it left are announced once it has returned.
    QTest::newRow("handler leaves it") << false << 2;
}

void TestTcpSocket::readyReadNeverRunsInsideItsOwnHandler() {
    QFETCH(bool, handlerReads);
    QFETCH(int, calls);
    Peer server;
    QVERIFY(server.listening);
    TcpSocket client;
    QVERIFY(server.connect(client));
    int depth = 0;
    int deepest = 0;
    int count = 0;
    QByteArray got;
    connect(&client, &TcpSocket::readyRead, this, [&] {
        ++count;
        ++depth;
        deepest = std::max(deepest, depth);
        if (count == 1) {
            got += client.readAll();
            // A modal box: a nested loop while more comes in.
            server.socket->write("two");
            QEventLoop nested;
            QTimer::singleShot(5000, &nested, &QEventLoop::quit);
            QTimer poll;
            connect(&poll, &QTimer::timeout, &nested, [&] {
                if (client.bytesAvailable() >= 3) {
                    nested.quit();
                }
            });
            poll.start(5);
            nested.exec();
            if (handlerReads) {
                got += client.readAll();
            }
        } else {
            got += client.readAll();
        }
        --depth;
    });
    server.socket->write("one");
    QVERIFY(QTest::qWaitFor([&] { return got.size() == 6; }, 5000));
    QTest::qWait(50);
    QCOMPARE(deepest, 1);
    QCOMPARE(count, calls);
    QCOMPARE(got, QByteArrayLiteral("onetwo"));
}

void TestTcpSocket::peerCloseLeavesTheBytesReadable() {
    Peer server;
    QVERIFY(server.listening);
    TcpSocket client;
    QVERIFY(server.connect(client));
    Log log(client);
    qint64 availableAtTheEnd = -1;
    connect(&client, &TcpSocket::disconnected, this,
            [&] { availableAtTheEnd = client.bytesAvailable(); });
    server.socket->write("last words");
    server.socket->disconnectFromHost();
    QVERIFY(QTest::qWaitFor([&] { return client.state() == TcpSocket::State::Unconnected; }, 5000));
    // A clean close is no error.
    QCOMPARE(log.events, (QStringList{"readyRead", "Unconnected", "disconnected"}));
    QCOMPARE(availableAtTheEnd, qint64(10));
    QCOMPARE(client.readAll(), QByteArrayLiteral("last words"));
    QCOMPARE(client.descriptor(), -1);
}

void TestTcpSocket::peerResetIsAnError() {
    Peer server;
    QVERIFY(server.listening);
    TcpSocket client;
    QVERIFY(server.connect(client));
    Log log(client);
    server.resetOnClose();
    server.socket->abort();
    QVERIFY(QTest::qWaitFor([&] { return client.state() == TcpSocket::State::Unconnected; }, 5000));
    QCOMPARE(log.events, (QStringList{"Unconnected", "error RemoteHostClosed", "disconnected"}));
}

void TestTcpSocket::readNowReadsWithoutTheLoop() {
    Peer server;
    QVERIFY(server.listening);
    TcpSocket client;
    client.setReadBufferSize(4);
    QVERIFY(server.connect(client));
    Log log(client);
    QVERIFY(!client.readNow()); // nothing there
    QCOMPARE(log.events, QStringList());

    server.socket->write("abcdef");
    QVERIFY(server.socket->flush());
    QVERIFY(pollFor(client.descriptor(), POLLIN));
    QVERIFY(client.readNow());
    QCOMPARE(log.events, QStringList{"readyRead"});
    QCOMPARE(client.read(2), QByteArrayLiteral("ab"));
    QCOMPARE(client.bytesAvailable(), qint64(2)); // the buffer's four, no more

    // The peer's close is found from here too, with its signals.
    server.socket->disconnectFromHost();
    QVERIFY(pollFor(client.descriptor(), POLLRDHUP));
    while (client.readNow() && client.isConnected()) {
        client.read(2);
    }
    QCOMPARE(log.events, (QStringList{"readyRead", "readyRead", "Unconnected", "disconnected"}));
    QVERIFY(!client.readNow());
}

// --- Writing and closing ---

void TestTcpSocket::writeGoesOutAtTheNextTurnOrOnFlush() {
    Peer server;
    QVERIFY(server.listening);
    TcpSocket client;
    client.write(QByteArrayLiteral("lost")); // not connected: dropped
    QCOMPARE(client.bytesToWrite(), qint64(0));
    QVERIFY(server.connect(client));

    client.write(QByteArrayLiteral("abc"));
    client.write(std::string_view("de"));
    QCOMPARE(client.bytesToWrite(), qint64(5)); // nothing went out from write()
    QVERIFY(server.receive(5));
    QCOMPARE(client.bytesToWrite(), qint64(0));

    client.write(QByteArrayLiteral("fgh"));
    client.flush();
    QCOMPARE(client.bytesToWrite(), qint64(0)); // out before flush() returned
    QVERIFY(server.receive(8));
    QCOMPARE(server.received, QByteArrayLiteral("abcdefgh"));
}

void TestTcpSocket::stalledPeerGrowsWhatIsQueued() {
    Peer server;
    QVERIFY(server.listening);
    TcpSocket client;
    QVERIFY(server.connect(client));
    server.socket->setReadBufferSize(1); // reads nearly nothing
    qsizetype written = 0;
    QVERIFY(fillUntilStalled(client, written));
    const qint64 stalled = client.bytesToWrite();
    const QByteArray more = pattern(100 * 1000);
    client.write(more);
    client.flush();
    written += more.size();
    QVERIFY(client.bytesToWrite() > stalled);

    // Once the peer reads, all of it arrives, in order.
    server.socket->setReadBufferSize(0);
    QVERIFY(server.receive(written));
    QCOMPARE(server.received.size(), written);
    QCOMPARE(client.bytesToWrite(), qint64(0));
    QVERIFY(server.received.endsWith(more));
}

void TestTcpSocket::resetWhileWritingBreaksTheConnection() {
    Peer server;
    QVERIFY(server.listening);
    TcpSocket client;
    client.setReadBufferSize(1);
    QVERIFY(server.connect(client));
    server.socket->setReadBufferSize(1);
    // A byte fills the client's read buffer: the reset is found by writing.
    server.socket->write("!");
    QVERIFY(QTest::qWaitFor([&] { return client.bytesAvailable() == 1; }, 5000));
    qsizetype written = 0;
    QVERIFY(fillUntilStalled(client, written));
    Log log(client);
    server.resetOnClose();
    server.socket->abort();
    QVERIFY(pollFor(client.descriptor(), POLLERR | POLLHUP));
    client.write(QByteArrayLiteral("more"));
    client.flush();
    QCOMPARE(log.events, (QStringList{"Unconnected", "error RemoteHostClosed", "disconnected"}));
    QCOMPARE(client.bytesToWrite(), qint64(0));
    QCOMPARE(client.readAll(), QByteArrayLiteral("!"));
}

void TestTcpSocket::closeDeliversWhatIsQueued_data() {
    QTest::addColumn<bool>("queued");
    QTest::addColumn<bool>("unreadAtClose");
    QTest::addColumn<QStringList>("atClose");

    QTest::newRow("nothing queued") << false << false << QStringList{"Unconnected", "disconnected"};
    QTest::newRow("bytes queued") << true << false << QStringList{"Closing"};
    // Bytes the peer sent and nobody read must not turn the close into a reset, which would
    // destroy what is still on its way.
    QTest::newRow("bytes queued, bytes unread") << true << true << QStringList{"Closing"};
}

void TestTcpSocket::closeDeliversWhatIsQueued() {
    QFETCH(bool, queued);
    QFETCH(bool, unreadAtClose);
    QFETCH(QStringList, atClose);
    Peer server;
    QVERIFY(server.listening);
    TcpSocket client;
    client.setReadBufferSize(1);
    QVERIFY(server.connect(client));
    server.socket->setReadBufferSize(1);
    qsizetype written = 0;
    if (queued) {
        QVERIFY(fillUntilStalled(client, written));
    } else {
        client.write(QByteArrayLiteral("bye"));
        client.flush();
        written = 3;
    }
    if (unreadAtClose) {
        server.socket->write(pattern(50 * 1000));
        QVERIFY(server.socket->flush());
        QVERIFY(QTest::qWaitFor([&] { return client.bytesAvailable() == 1; }, 5000));
    }
    Log log(client);
    client.close();
    QCOMPARE(log.events, atClose);
    QCOMPARE(client.bytesAvailable(), qint64(0));

    server.socket->setReadBufferSize(0);
    QVERIFY(server.receive(written));
    QCOMPARE(server.received.size(), written);
    QVERIFY(QTest::qWaitFor(
        [&] { return server.socket->state() == QAbstractSocket::UnconnectedState; }, 5000));
    QCOMPARE(log.events.last(), QStringLiteral("disconnected"));
    QCOMPARE(log.events.mid(log.events.size() - 2), (QStringList{"Unconnected", "disconnected"}));
    QCOMPARE(client.descriptor(), -1);
}

void TestTcpSocket::abortDropsWhatIsQueued() {
    Peer server;
    QVERIFY(server.listening);
    TcpSocket client;
    QVERIFY(server.connect(client));
    server.socket->setReadBufferSize(1);
    server.socket->write("unread");
    QVERIFY(QTest::qWaitFor([&] { return client.bytesAvailable() == 6; }, 5000));
    qsizetype written = 0;
    QVERIFY(fillUntilStalled(client, written));
    Log log(client);
    client.abort();
    QCOMPARE(log.events, (QStringList{"Unconnected", "disconnected"}));
    QCOMPARE(client.bytesToWrite(), qint64(0));
    QCOMPARE(client.bytesAvailable(), qint64(0));
    QCOMPARE(client.descriptor(), -1);

    server.socket->setReadBufferSize(0);
    QVERIFY(QTest::qWaitFor(
        [&] {
            server.received += server.socket->readAll();
            return server.socket->state() == QAbstractSocket::UnconnectedState;
        },
        10000));
    QVERIFY(server.received.size() < written);
    QTest::qWait(50);
    QCOMPARE(log.events, (QStringList{"Unconnected", "disconnected"}));
}

// --- A descriptor from accept(2), and the socket's options ---

void TestTcpSocket::adoptsAnAcceptedDescriptor_data() {
    QTest::addColumn<QHostAddress>("listenOn");
    QTest::addColumn<QString>("connectTo");
    QTest::addColumn<QString>("peer");

    QTest::newRow("IPv4") << QHostAddress(QHostAddress::LocalHost) << "127.0.0.1"
                          << "127.0.0.1";
    QTest::newRow("IPv6") << QHostAddress(QHostAddress::LocalHostIPv6) << "::1"
                          << "::1";
    // An IPv4 peer on a socket of both families arrives as ::ffff:127.0.0.1, and is that IPv4
    // address.
    QTest::newRow("IPv4 on both families") << QHostAddress(QHostAddress::Any) << "127.0.0.1"
                                           << "127.0.0.1";
}

void TestTcpSocket::adoptsAnAcceptedDescriptor() {
    QFETCH(QHostAddress, listenOn);
    QFETCH(QString, connectTo);
    QFETCH(QString, peer);
    DescriptorServer server;
    if (!server.listen(listenOn, 0)) {
        QSKIP("No such loopback address here");
    }
    QTcpSocket remote;
    remote.connectToHost(QHostAddress(connectTo), server.serverPort());
    QVERIFY(QTest::qWaitFor([&] { return !server.accepted.empty(); }, 5000));
    QVERIFY(
        QTest::qWaitFor([&] { return remote.state() == QAbstractSocket::ConnectedState; }, 5000));
    const int fd = server.accepted.front();

    auto adopted = std::make_unique<TcpSocket>(fd);
    Log log(*adopted);
    QCOMPARE(adopted->state(), TcpSocket::State::Connected);
    QCOMPARE(adopted->descriptor(), fd);
    QCOMPARE(adopted->peerAddress().toString(), peer);
    QCOMPARE(adopted->peerPort(), remote.localPort());

    remote.write("ping");
    QVERIFY(QTest::qWaitFor([&] { return adopted->bytesAvailable() == 4; }, 5000));
    QCOMPARE(adopted->readAll(), QByteArrayLiteral("ping"));
    adopted->write(QByteArrayLiteral("pong"));
    QVERIFY(QTest::qWaitFor([&] { return remote.bytesAvailable() == 4; }, 5000));
    QCOMPARE(remote.readAll(), QByteArrayLiteral("pong"));
    QCOMPARE(log.events, QStringList{"readyRead"}); // no connected() for a taken descriptor

    // Destroyed, it closes the connection and says nothing.
    adopted.reset();
    QVERIFY(
        QTest::qWaitFor([&] { return remote.state() == QAbstractSocket::UnconnectedState; }, 5000));
    QCOMPARE(log.events, QStringList{"readyRead"});
}

void TestTcpSocket::lowDelaySetsNoDelay() {
    const auto noDelay = [](const TcpSocket& s) {
        int value = -1;
        socklen_t size = sizeof value;
        ::getsockopt(s.descriptor(), IPPROTO_TCP, TCP_NODELAY, &value, &size);
        return value != 0;
    };
    Peer server;
    QVERIFY(server.listening);
    TcpSocket client;
    QVERIFY(server.connect(client));
    QVERIFY(!noDelay(client));
    client.setLowDelay(true);
    QVERIFY(noDelay(client));
    client.setLowDelay(false);
    QVERIFY(!noDelay(client));

    // Asked before the connection, it holds for it.
    TcpSocket early;
    early.setLowDelay(true);
    QVERIFY(server.connect(early));
    QVERIFY(noDelay(early));
}

QTEST_GUILESS_MAIN(TestTcpSocket)
#include "tst_tcp_socket.moc"
