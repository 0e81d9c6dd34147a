// The client's one TCP connection to the server, with the stream decoder in front of the window.
#pragma once

#include "net/protocol.h"

#include <QObject>
#include <QStringList>
#include <QTcpSocket>
#include <QTimer>

#include <string>
#include <string_view>
#include <vector>

namespace net {

class Connection : public QObject {
    Q_OBJECT
public:
    // `port` is the server's port: the product passes 1000, tests a free loopback port.
    explicit Connection(quint16 port, QObject* parent = nullptr);

    // Starts connecting to `host` and returns at once. An earlier attempt or connection that is
    // not closed yet is dropped first; an attempt that hangs is abandoned after ConnectTimeoutMs.
    void connectTo(const QString& host);
    // Closes the connection whatever its state; nothing is sent to the server.
    void close();
    // Hands the message's bytes to the socket unchanged, nothing added.
    void send(std::string_view message);
    // The connected test: true exactly in QAbstractSocket::ConnectedState.
    bool isConnected() const;

    quint16 port() const { return m_port; }
    QTcpSocket& socket() { return m_socket; }

    static constexpr int ConnectTimeoutMs = 10000;

signals:
    // Raised on the owner's thread with every message that the decoder completed, in order.
    void dataArrival(const std::vector<std::string>& messages);

private:
    void readAvailable();

    quint16 m_port;
    QTcpSocket m_socket;
    QTimer m_connectTimer;
    StreamDecoder m_decoder;
};

} // namespace net
