// The client's one TCP connection to the server, with the stream decoder in front of the window.
#pragma once

#include "net/tcp_socket.h"
#include "protocol/decoder.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace net {

class Connection : public QObject {
    Q_OBJECT
public:
    // `port` is the server's port: the product passes protocol::ServerPort (protocol/port.h), tests
    // a free loopback port.
    explicit Connection(quint16 port, QObject* parent = nullptr);
    ~Connection() override;

    // Starts connecting to `host` (trimmed) and returns at once. An attempt under way to the same
    // host, or a connection with it, is kept as it is: the server may already count it as its
    // player. Anything else the socket holds (another host, the remains of a failed attempt or
    // of a close by the server) is dropped first. An attempt that hangs is abandoned after the
    // connect timeout. True when a new attempt began; false when the one there was kept.
    bool connectTo(const QString& host);
    // Closes the connection whatever its state; nothing is sent to the server, and nothing that
    // arrives afterwards is delivered.
    void close();
    // Hands the message's bytes to the system unchanged, nothing added, before it returns: a
    // program killed right afterwards has still sent them. Dropped when not connected: there is
    // nobody to send it to.
    void send(std::string_view message);
    // The connected test: true exactly in TcpSocket::State::Connected.
    bool isConnected() const;

    quint16 port() const { return m_port; }
    TcpSocket& socket() { return m_socket; }
    const protocol::StreamDecoder& decoder() const { return m_decoder; }

    // Long enough for a slow name lookup and a distant server, short enough that a dead address
    // does not tie up the socket; tests shorten it.
    static constexpr int ConnectTimeoutMs = 10000;
    void setConnectTimeout(int ms) { m_connectTimeoutMs = ms; }
    // How long a report that may be row 10 cut before its "0" waits for the next byte
    // (protocol::ReportHold); tests lengthen it to see the wait itself.
    void setReportHold(std::chrono::milliseconds hold) { m_reportHold.setInterval(hold); }

    // Most bytes the socket buffers between two reads, so a flood from the peer is taken in
    // slices and the window's event loop keeps running between them.
    static constexpr qint64 ReadBufferBytes = 64 * 1024;

signals:
    // Raised on the owner's thread with every message that the decoder completed, in order.
    void dataArrival(const std::vector<std::string>& messages);
    // An attempt ended without a connection: refused, no such host, given up after the connect
    // timeout, or any other error before the server answered.
    void connectFailed();
    // A connection the server had answered on was closed or broke from the server's side. Raised
    // after the messages that came with the close, a report held for its next byte included;
    // never for close(), nor for the drop of a
    // connection that a connect to another host replaces.
    void connectionLost();
    // The socket became connected (true) or unconnected (false), whoever caused it: for what
    // follows the link itself rather than the game on it, such as the list of the LAN's hosts.
    void connectedChanged(bool connected);

private:
    // Where the link stands as far as the window is concerned; a close of ours is Idle at once,
    // whatever the socket still reports while it winds down.
    enum class Link : std::uint8_t { Idle, Connecting, Connected };

    void readAvailable();
    // Reads what the socket holds; at the end of the stream (`ended`: the hold ran out or the
    // server closed) a report held for its next byte is handed on as it is.
    void deliver(bool ended);
    void drop();
    void socketError();
    void lose();

    quint16 m_port;
    TcpSocket m_socket;
    QTimer m_connectTimer;
    QTimer m_reportHold; // runs while the decoder holds a report for its next byte
    protocol::StreamDecoder m_decoder;
    int m_connectTimeoutMs = ConnectTimeoutMs;
    QString m_host; // the host of the attempt or connection under way
    Link m_link = Link::Idle;
    bool m_reading = false;     // inside readAvailable: a nested call leaves the bytes to it
    bool m_dropping = false;    // inside our own close or abort: nothing more is delivered
    bool m_lossPending = false; // lost during a handler: reported once its messages are read
};

} // namespace net
