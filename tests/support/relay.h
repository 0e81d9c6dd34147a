// A relay on loopback between the client window and the server side it plays, which records
// every byte each way.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>
#include <utility>

namespace testing {

// Stands between the client window and a server side on loopback: forwards every byte at once,
// each way, and keeps a copy.
class Relay {
public:
    explicit Relay(quint16 upstreamPort) : m_upstreamPort(upstreamPort) {
        QObject::connect(&m_listener, &QTcpServer::newConnection, &m_listener,
                         [this] { accept(); });
        m_listener.listen(QHostAddress::LocalHost, 0);
    }

    quint16 port() const { return m_listener.serverPort(); }
    // How the server side names us, in a log for example.
    QString peerName() const {
        return QStringLiteral("127.0.0.1:%1").arg(m_upstream ? m_upstream->localPort() : 0);
    }

    int accepted = 0;
    QByteArray toServer; // everything the window sent
    QByteArray toClient; // everything the server side sent

private:
    void accept() {
        while (QTcpSocket* down = m_listener.nextPendingConnection()) {
            ++accepted;
            if (m_down != nullptr) {
                down->abort(); // one game per relay; the count shows the intruder
                continue;
            }
            m_down = down; // the listener's child
            m_upstream = std::make_unique<QTcpSocket>();
            QTcpSocket* up = m_upstream.get();
            // Each message on its own segment, as the two programs send them.
            down->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            QObject::connect(up, &QTcpSocket::connected, up, [this, up] {
                up->setSocketOption(QAbstractSocket::LowDelayOption, 1);
                up->write(std::exchange(m_held, {}));
            });
            QObject::connect(down, &QTcpSocket::readyRead, down, [this, down, up] {
                const QByteArray data = down->readAll();
                toServer += data;
                if (up->state() == QAbstractSocket::ConnectedState) {
                    up->write(data);
                } else {
                    m_held += data;
                }
            });
            QObject::connect(up, &QTcpSocket::readyRead, up, [this, down, up] {
                const QByteArray data = up->readAll();
                toClient += data;
                down->write(data);
            });
            QObject::connect(down, &QTcpSocket::disconnected, up, &QTcpSocket::disconnectFromHost);
            QObject::connect(up, &QTcpSocket::disconnected, down, &QTcpSocket::disconnectFromHost);
            up->connectToHost(QHostAddress::LocalHost, m_upstreamPort);
        }
    }

    quint16 m_upstreamPort;
    QTcpServer m_listener;
    QTcpSocket* m_down = nullptr;
    std::unique_ptr<QTcpSocket> m_upstream;
    QByteArray m_held; // from the window before the server side is connected
};

} // namespace testing
