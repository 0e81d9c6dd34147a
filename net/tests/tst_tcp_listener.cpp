// The listener against Qt's own sockets as the far end: the null address reached by IPv4 and IPv6
// peers, a given address reached only there, a port taken or in TIME_WAIT, a port below 1024
// without the right, an address the machine lacks, and close() refusing what waited.
#include "net/tcp_listener.h"
#include "tests/support/loopback.h"

#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <fcntl.h>
#include <linux/capability.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

using net::IpAddress;
using net::ListenFailure;
using net::TcpListener;

Q_DECLARE_METATYPE(net::ListenFailure)

namespace {

constexpr int Patience = 5000;

IpAddress address(const QString& text) {
    return text.isEmpty() ? IpAddress() : *IpAddress::parse(text);
}

bool loopbackHasIpv6() {
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHostIPv6, 0);
}

// Whether a peer at `host` gets a connection to `port`: true when connected, false when refused.
bool connects(const QString& host, quint16 port) {
    QTcpSocket peer;
    peer.connectToHost(QHostAddress(host), port);
    return peer.waitForConnected(Patience);
}

// Takes a connection that waits on `listener`, blocking for it; -1 when none comes.
int acceptOne(const TcpListener& listener) {
    for (int tries = 0; tries < Patience / 10; ++tries) {
        const int taken = ::accept4(listener.descriptor(), nullptr, nullptr, SOCK_CLOEXEC);
        if (taken >= 0 || errno != EAGAIN) {
            return taken;
        }
        QTest::qWait(10);
    }
    return -1;
}

QString systemText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Takes CAP_NET_BIND_SERVICE out of this thread's effective capabilities for its lifetime, so that
// root binds a port below 1024 as an ordinary user would; the capability stays permitted and
// comes back at the end. Capabilities belong to a thread, and the listener binds on this one.
class WithoutBindRight {
public:
    WithoutBindRight() {
        if (::syscall(SYS_capget, &m_header, m_saved) != 0) {
            return;
        }
        __user_cap_data_struct lowered[2];
        std::memcpy(lowered, m_saved, sizeof lowered);
        lowered[CAP_NET_BIND_SERVICE / 32].effective &= ~(1u << (CAP_NET_BIND_SERVICE % 32));
        m_dropped = ::syscall(SYS_capset, &m_header, lowered) == 0;
    }
    ~WithoutBindRight() {
        if (m_dropped) {
            ::syscall(SYS_capset, &m_header, m_saved);
        }
    }
    WithoutBindRight(const WithoutBindRight&) = delete;
    WithoutBindRight& operator=(const WithoutBindRight&) = delete;

    bool dropped() const { return m_dropped; }

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2]{};
    bool m_dropped = false;
};

int unprivilegedPortStart() {
    QFile file(QStringLiteral("/proc/sys/net/ipv4/ip_unprivileged_port_start"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toInt() : 1024;
}

} // namespace

class TestTcpListener : public QObject {
    Q_OBJECT

private slots:
    void reachedWhereItListens_data();
    void reachedWhereItListens();
    void keepsThePortItIsGiven();
    void listeningAgainKeepsTheFirst();
    void portTaken_data();
    void portTaken();
    void portInTimeWaitIsBoundAgain_data();
    void portInTimeWaitIsBoundAgain();
    void noRightBelow1024_data();
    void noRightBelow1024();
    void addressTheMachineLacks_data();
    void addressTheMachineLacks();
    void closeRefusesWhatWaited();
    void aChildProgramDoesNotHoldThePort();
    void anEmptyQueueDoesNotBlock();
};

// Each row: the address listened on ("" the null one), and the peers that reach it and those
// refused.
void TestTcpListener::reachedWhereItListens_data() {
    QTest::addColumn<QString>("listenOn");
    QTest::addColumn<QStringList>("reach");
    QTest::addColumn<QStringList>("refused");
    QTest::addColumn<bool>("needsIpv6");
    QTest::newRow("null: an IPv4 peer") << "" << QStringList{"127.0.0.1"} << QStringList{} << false;
    QTest::newRow("null: IPv4 and IPv6 peers")
        << "" << QStringList{"127.0.0.1", "::1"} << QStringList{} << true;
    QTest::newRow("IPv4 loopback alone")
        << "127.0.0.1" << QStringList{"127.0.0.1"} << QStringList{"::1"} << true;
    QTest::newRow("IPv6 loopback alone")
        << "::1" << QStringList{"::1"} << QStringList{"127.0.0.1"} << true;
    QTest::newRow("IPv6 any is IPv6 alone")
        << "::" << QStringList{"::1"} << QStringList{"127.0.0.1"} << true;
    QTest::newRow("IPv4 any is IPv4 alone")
        << "0.0.0.0" << QStringList{"127.0.0.1"} << QStringList{"::1"} << true;
}

void TestTcpListener::reachedWhereItListens() {
    QFETCH(QString, listenOn);
    QFETCH(QStringList, reach);
    QFETCH(QStringList, refused);
    QFETCH(bool, needsIpv6);
    if (needsIpv6 && !loopbackHasIpv6()) {
        QSKIP("loopback has no IPv6 here");
    }
    TcpListener listener;
    QCOMPARE(listener.listen(address(listenOn), 0), ListenFailure::None);
    QVERIFY(listener.isListening());
    QVERIFY(listener.descriptor() >= 0);
    // Port 0 took a real one, and peers reach it there.
    QVERIFY(listener.port() != 0);
    for (const QString& host : reach) {
        QVERIFY2(connects(host, listener.port()), qPrintable(host));
        const int taken = acceptOne(listener);
        QVERIFY2(taken >= 0, qPrintable(host));
        ::close(taken);
    }
    for (const QString& host : refused) {
        QVERIFY2(!connects(host, listener.port()), qPrintable(host));
    }
}

void TestTcpListener::keepsThePortItIsGiven() {
    // A port free on 127.0.0.1 a moment ago may since have been taken on another address by a
    // test running beside this one: another is tried then.
    TcpListener listener;
    quint16 port = 0;
    ListenFailure failure = ListenFailure::PortTaken;
    for (int attempt = 0; attempt < 10 && failure == ListenFailure::PortTaken; ++attempt) {
        port = testing::freePort();
        QVERIFY(port != 0);
        failure = listener.listen(IpAddress(), port);
    }
    QCOMPARE(failure, ListenFailure::None);
    QCOMPARE(listener.port(), port);
    QVERIFY(connects(QStringLiteral("127.0.0.1"), port));
}

// A second listen() while listening changes nothing: same descriptor, same port, still reached.
void TestTcpListener::listeningAgainKeepsTheFirst() {
    TcpListener listener;
    QCOMPARE(listener.listen(IpAddress::loopbackV4(), 0), ListenFailure::None);
    const int descriptor = listener.descriptor();
    const quint16 port = listener.port();
    const quint16 other = testing::freePort();
    QCOMPARE(listener.listen(IpAddress(), other), ListenFailure::None);
    QCOMPARE(listener.descriptor(), descriptor);
    QCOMPARE(listener.port(), port);
    QVERIFY(connects(QStringLiteral("127.0.0.1"), port));
    QVERIFY(!connects(QStringLiteral("127.0.0.1"), other));
}

// Each row: who holds the port first ("listener" ours, "qt" a QTcpServer) and on which address
// ("" every one), then the address ours tries on the same port.
void TestTcpListener::portTaken_data() {
    QTest::addColumn<QString>("holder");
    QTest::addColumn<QString>("heldOn");
    QTest::addColumn<QString>("listenOn");
    QTest::addColumn<bool>("needsIpv6");
    QTest::newRow("ours everywhere, then everywhere") << "listener"
                                                      << ""
                                                      << "" << false;
    QTest::newRow("ours on 127.0.0.1, then everywhere") << "listener"
                                                        << "127.0.0.1"
                                                        << "" << false;
    QTest::newRow("ours everywhere, then 127.0.0.1") << "listener"
                                                     << ""
                                                     << "127.0.0.1" << false;
    QTest::newRow("ours on ::1, then everywhere") << "listener"
                                                  << "::1"
                                                  << "" << true;
    QTest::newRow("Qt everywhere, then everywhere") << "qt"
                                                    << ""
                                                    << "" << false;
    QTest::newRow("Qt everywhere, then 127.0.0.1") << "qt"
                                                   << ""
                                                   << "127.0.0.1" << false;
    QTest::newRow("Qt on 127.0.0.1, then 127.0.0.1") << "qt"
                                                     << "127.0.0.1"
                                                     << "127.0.0.1" << false;
    QTest::newRow("Qt on ::1, then everywhere") << "qt"
                                                << "::1"
                                                << "" << true;
}

void TestTcpListener::portTaken() {
    QFETCH(QString, holder);
    QFETCH(QString, heldOn);
    QFETCH(QString, listenOn);
    QFETCH(bool, needsIpv6);
    if (needsIpv6 && !loopbackHasIpv6()) {
        QSKIP("loopback has no IPv6 here");
    }
    TcpListener ours;
    QTcpServer qt;
    quint16 port = 0;
    if (holder == "listener") {
        QCOMPARE(ours.listen(address(heldOn), 0), ListenFailure::None);
        port = ours.port();
    } else {
        QVERIFY(qt.listen(heldOn.isEmpty() ? QHostAddress(QHostAddress::Any) : QHostAddress(heldOn),
                          0));
        port = qt.serverPort();
    }
    TcpListener second;
    QCOMPARE(second.listen(address(listenOn), port), ListenFailure::PortTaken);
    QCOMPARE(second.errorString(), systemText(EADDRINUSE));
    QVERIFY(!second.isListening());
    QCOMPARE(second.descriptor(), -1);
    QCOMPARE(second.port(), quint16(0));
}

// A server that ended its games and stops leaves their connections in TIME_WAIT on its port; a
// new one (the opponent started for the next game) binds the port again at once.
void TestTcpListener::portInTimeWaitIsBoundAgain_data() {
    QTest::addColumn<QString>("listenOn");
    QTest::newRow("every address") << "";
    QTest::newRow("127.0.0.1") << "127.0.0.1";
}

void TestTcpListener::portInTimeWaitIsBoundAgain() {
    QFETCH(QString, listenOn);
    quint16 port = 0;
    {
        TcpListener first;
        QCOMPARE(first.listen(address(listenOn), 0), ListenFailure::None);
        port = first.port();
        QTcpSocket peer;
        peer.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(peer.waitForConnected(Patience));
        const int taken = acceptOne(first);
        QVERIFY(taken >= 0);
        // The server's side closes first, so its end waits out TIME_WAIT.
        ::close(taken);
        QVERIFY(peer.state() == QAbstractSocket::UnconnectedState ||
                peer.waitForDisconnected(Patience));
    }
    TcpListener next;
    QCOMPARE(next.listen(address(listenOn), port), ListenFailure::None);
    QCOMPARE(next.port(), port);
}

void TestTcpListener::noRightBelow1024_data() {
    QTest::addColumn<QString>("listenOn");
    QTest::newRow("every address") << "";
    QTest::newRow("127.0.0.1") << "127.0.0.1";
}

void TestTcpListener::noRightBelow1024() {
    QFETCH(QString, listenOn);
    const quint16 port = 999;
    if (unprivilegedPortStart() <= port) {
        QSKIP("this system lets anyone bind a port below 1024");
    }
    std::optional<WithoutBindRight> ordinary;
    if (::geteuid() == 0) {
        ordinary.emplace();
        if (!ordinary->dropped()) {
            QSKIP("cannot drop the right to bind low ports here");
        }
    }
    TcpListener listener;
    QCOMPARE(listener.listen(address(listenOn), port), ListenFailure::NoRight);
    QCOMPARE(listener.errorString(), systemText(EACCES));
    QVERIFY(!listener.isListening());
}

// TEST-NET addresses (RFC 5737, RFC 3849), which no machine holds.
void TestTcpListener::addressTheMachineLacks_data() {
    QTest::addColumn<QString>("listenOn");
    QTest::newRow("IPv4") << "192.0.2.1";
    QTest::newRow("IPv6") << "2001:db8::1";
}

void TestTcpListener::addressTheMachineLacks() {
    QFETCH(QString, listenOn);
    TcpListener listener;
    QCOMPARE(listener.listen(address(listenOn), 0), ListenFailure::NoSuchAddress);
    QCOMPARE(listener.errorString(), systemText(EADDRNOTAVAIL));
    QVERIFY(!listener.isListening());
    QCOMPARE(listener.port(), quint16(0));
}

// A peer whose connection waited in the queue is reset, and a later one is refused.
void TestTcpListener::closeRefusesWhatWaited() {
    auto listener = std::make_unique<TcpListener>();
    QCOMPARE(listener->listen(IpAddress(), 0), ListenFailure::None);
    const quint16 port = listener->port();
    QTcpSocket waiting;
    waiting.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(waiting.waitForConnected(Patience));

    listener->close();
    QVERIFY(!listener->isListening());
    QCOMPARE(listener->descriptor(), -1);
    QCOMPARE(listener->port(), quint16(0));
    QVERIFY(waiting.waitForDisconnected(Patience));
    QCOMPARE(waiting.error(), QAbstractSocket::RemoteHostClosedError);
    QVERIFY(!connects(QStringLiteral("127.0.0.1"), port));

    // The destructor closes as close() does.
    QCOMPARE(listener->listen(IpAddress(), port), ListenFailure::None);
    QVERIFY(connects(QStringLiteral("127.0.0.1"), port));
    listener.reset();
    QVERIFY(!connects(QStringLiteral("127.0.0.1"), port));
}

// The windows start programs of their own (the sound player, the opponent); one started while
// the window listens must not keep its port after the window closes it.
void TestTcpListener::aChildProgramDoesNotHoldThePort() {
    TcpListener listener;
    QCOMPARE(listener.listen(IpAddress(), 0), ListenFailure::None);
    const quint16 port = listener.port();
    QProcess child;
    child.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    QVERIFY(child.waitForStarted(Patience));
    listener.close();
    const bool reached = connects(QStringLiteral("127.0.0.1"), port);
    child.kill();
    child.waitForFinished(Patience);
    QVERIFY(!reached);
}

// Whoever accepts is woken by the event loop and takes what waits; with nothing waiting the call
// must return at once rather than stop the program (asked of the descriptor, since a blocking
// accept would hang the test).
void TestTcpListener::anEmptyQueueDoesNotBlock() {
    TcpListener listener;
    QCOMPARE(listener.listen(IpAddress::loopbackV4(), 0), ListenFailure::None);
    QVERIFY((::fcntl(listener.descriptor(), F_GETFL) & O_NONBLOCK) != 0);
    QCOMPARE(::accept4(listener.descriptor(), nullptr, nullptr, SOCK_CLOEXEC), -1);
    QCOMPARE(errno, EAGAIN);
}

QTEST_GUILESS_MAIN(TestTcpListener)
#include "tst_tcp_listener.moc"
