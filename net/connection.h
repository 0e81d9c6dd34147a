// The client's one TCP connection to the server, with the stream decoder in front of the window.
#pragma once

#include "net/decoder.h"

#include <QObject>
#include <QTcpSocket>
#include <QTimer>

#include <string>
#include <string_view>
#include <vector>

namespace net {

class Connection : public QObject {
    Q_OBJECT
public:
    // `port` is the server's port: the product passes ServerPort (net/port.h), tests a free
    // loopback port.
    explicit Connection(quint16 port, QObject* parent = nullptr);

    // Starts connecting to `host` and returns at once. An earlier attempt or connection that is
    // not closed yet is dropped first; an attempt that hangs is abandoned after the connect
    // timeout.
    void connectTo(const QString& host);
    // Closes the connection whatever its state; nothing is sent to the server, and nothing that
    // arrives afterwards is delivered.
    void close();
    // Hands the message's bytes to the socket unchanged, nothing added. Dropped when not
    // connected: there is nobody to send it to.
    void send(std::string_view message);
    // The connected test: true exactly in QAbstractSocket::ConnectedState.
    bool isConnected() const;

    quint16 port() const { return m_port; }
    QTcpSocket& socket() { return m_socket; }
    const StreamDecoder& decoder() const { return m_decoder; }

    // Long enough for a slow name lookup and a distant server, short enough that a dead address
    // does not tie up the socket; tests shorten it.
    static constexpr int ConnectTimeoutMs = 10000;
    void setConnectTimeout(int ms) { m_connectTimeoutMs = ms; }

    // Most bytes the socket buffers between two reads, so a flood from the peer is taken in
    // slices and the window's event loop keeps running between them.
    static constexpr qint64 ReadBufferBytes = 64 * 1024;

signals:
    // Raised on the owner's thread with every message that the decoder completed, in order.
    void dataArrival(const std::vector<std::string>& messages);

private:
    void readAvailable();
    void drop();

    quint16 m_port;
    QTcpSocket m_socket;
    QTimer m_connectTimer;
    StreamDecoder m_decoder;
    int m_connectTimeoutMs = ConnectTimeoutMs;
    bool m_reading = false;  // inside readAvailable: a nested call leaves the bytes to it
    bool m_dropping = false; // inside our own close or abort: nothing more is delivered
};

} // namespace net
