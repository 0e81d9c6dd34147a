// A ScriptedClient on a real QTcpSocket: what it sends can be cut byte by byte, sent whole or
// coalesced into one write, with junk before every write if asked. It keeps every read it made.
#pragma once

#include "tests/support/scripted_client.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTcpSocket>
#include <QTest>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace testing {

enum class Cut {
    Whole,     // each message a write of its own
    Bytes,     // each byte a write of its own
    Coalesced, // everything one answer holds in a single write
    Junk,      // each message a write of its own, with bytes no message holds before it
};

class SocketClient {
public:
    // `from`, when given, is the loopback address to connect from (any of 127.0.0.0/8).
    SocketClient(const QHostAddress& host, quint16 port, ScriptedClient model, Cut cut = Cut::Whole,
                 const QHostAddress& from = {})
        : model(std::move(model)), m_cut(cut) {
        if (!from.isNull()) {
            socket.bind(from);
        }
        socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [this] { onRead(); });
        socket.connectToHost(host, port);
    }

    // The connection as the server sees it from here, "127.0.0.1:54321".
    QString name() const {
        const QString address = socket.localAddress().protocol() == QAbstractSocket::IPv6Protocol
                                    ? '[' + socket.localAddress().toString() + ']'
                                    : socket.localAddress().toString();
        return address + ':' + QString::number(socket.localPort());
    }

    void send(const std::string& bytes) {
        socket.write(bytes.data(), qint64(bytes.size()));
        socket.flush();
    }

    QTcpSocket socket;
    ScriptedClient model;
    bool answer = true;      // false: read, but send nothing back
    QList<QByteArray> reads; // each read as it came
    QByteArray received;

private:
    void onRead() {
        const QByteArray data = socket.readAll();
        reads.push_back(data);
        received += data;
        const std::vector<std::string> out =
            model.receive(std::string_view(data.constData(), std::size_t(data.size())));
        if (!answer) {
            return;
        }
        std::string joined;
        for (const std::string& message : out) {
            switch (m_cut) {
            case Cut::Whole:
                send(message);
                break;
            case Cut::Bytes:
                for (char c : message) {
                    send(std::string(1, c));
                }
                break;
            case Cut::Coalesced:
                joined += message;
                break;
            case Cut::Junk:
                send("\x80\xfe\x01\x7f" + message);
                break;
            }
        }
        if (!joined.empty()) {
            send(joined);
        }
    }

    Cut m_cut;
};

// A client connected to `port`, trying again while the program there still comes up (it may
// listen on one address family a moment before the other); nothing once the time is up.
inline std::unique_ptr<SocketClient>
connectedClient(quint16 port, const ScriptedClient& model,
                const QHostAddress& host = QHostAddress::LocalHost, int timeoutMs = 10'000) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        auto c = std::make_unique<SocketClient>(host, port, model);
        if (c->socket.waitForConnected(1000)) {
            return c;
        }
        QTest::qWait(20);
    }
    return nullptr;
}

} // namespace testing
