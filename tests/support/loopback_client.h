// A client on loopback that a test drives by hand: it connects, keeps every read as it came and
// sends what the test tells it to. For the tests of a program that listens, such as the host
// window, where the test plays the friend's client byte by byte.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTcpSocket>
#include <QTest>

namespace testing {

class LoopbackClient {
public:
    // `from`, when given, is the loopback address the client connects from (127.0.0.2, say), for
    // a second machine without a network.
    explicit LoopbackClient(quint16 port, const QHostAddress& from = {}) {
        if (!from.isNull()) {
            socket.bind(from);
        }
        socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        QObject::connect(&socket, &QTcpSocket::readyRead, &socket,
                         [this] { reads << socket.readAll(); });
        socket.connectToHost(QHostAddress::LocalHost, port);
    }
    // Waits until `n` reads have come.
    bool waitReads(qsizetype n, int timeoutMs = 5000) {
        return QTest::qWaitFor([&] { return reads.size() >= n; }, timeoutMs);
    }
    // Waits for as many bytes as `expected` holds, however they arrive.
    bool waitBytes(const QList<QByteArray>& expected, int timeoutMs = 5000) {
        const qsizetype total = expected.join().size();
        return QTest::qWaitFor([&] { return reads.join().size() >= total; }, timeoutMs);
    }
    bool waitClosed(int timeoutMs = 5000) {
        return QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; },
                               timeoutMs);
    }
    void send(const QByteArray& bytes) {
        socket.write(bytes);
        socket.flush();
    }

    QTcpSocket socket;
    QList<QByteArray> reads; // each read as it came
};

} // namespace testing
