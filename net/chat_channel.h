// The chat's side channel between two Veltarin programs: a TCP connection of its own to the port
// after the game's (protocol::chat::portAfter), so the game's connection never carries a chat
// byte and a peer that speaks only the game never learns of it. The frames are
// protocol/chat.h's.
//
// - ChatLink is one channel on a socket, either side's: it writes the hello, reads the peer's,
//   hands on each message cleaned for the screen, and closes on the first fault, on a hello that
//   does not come in time, or when the socket ends. The game never hears of any of it.
// - ChatClient opens the channel to the game's server once the server has spoken on the game's
//   connection, and closes it when that connection ends. A server that refuses the port, or takes
//   it and says nothing, has no chat.
// - ChatHost listens on the port only while the game has a player, takes channels from that
//   player's address alone, and lets a newer channel replace the one there.
#pragma once

#include "net/accept_guard.h"
#include "net/ip_address.h"
#include "net/tcp_listener.h"
#include "protocol/chat.h"

#include <QObject>
#include <QString>
#include <QTimer>

namespace net {

class Connection;
class TcpSocket;

class ChatLink : public QObject {
    Q_OBJECT
public:
    explicit ChatLink(QObject* parent = nullptr);
    ~ChatLink() override;

    // Takes `socket` (connected or still connecting) as the channel, closing the one there was,
    // and writes the hello once it is connected.
    void attach(TcpSocket* socket);
    // Closes the channel, if any; closed() follows when it was open.
    void close();
    // The peer's hello has come and the socket is still there: messages may go both ways.
    bool isOpen() const { return m_open; }
    // Writes `text` as one message (protocol::chat::messageFrame cuts and cleans it); false, and
    // nothing written, when the channel is not open.
    bool send(const QString& text);

    // Why the last channel closed on the peer's bytes, None when it did not.
    protocol::chat::Fault lastFault() const { return m_lastFault; }
    // Messages the rate limit dropped on this channel.
    quint64 dropped() const { return m_decoder.dropped(); }

    // Long enough for a connect across a LAN and the peer's first write; a peer that has said
    // nothing by then does not speak this channel.
    static constexpr int HelloTimeoutMs = 5000;
    void setHelloTimeout(int ms) { m_helloTimeoutMs = ms; }

    // The most bytes read at a time: a peer's flood is taken in slices, and the decoder closes
    // the channel within the first few.
    static constexpr qint64 ReadBufferBytes = 4 * 1024;

signals:
    void opened();
    // A message of the peer's, as protocol::isolatedPeerText makes it safe to show.
    void received(const QString& text);
    // An open channel ended: by either side, a fault, or a newer channel in its place.
    void closed();

private:
    void readAvailable();
    void drop();

    TcpSocket* m_socket = nullptr; // a child of this link
    protocol::chat::Decoder m_decoder;
    QTimer m_helloTimer;
    int m_helloTimeoutMs = HelloTimeoutMs;
    protocol::chat::Fault m_lastFault = protocol::chat::Fault::None;
    bool m_open = false;
};

class ChatClient : public QObject {
    Q_OBJECT
public:
    // Follows `game`, the client's connection to its server, and opens the channel on `chatPort`
    // of the same address: the product passes protocol::chat::portAfter(protocol::ServerPort).
    ChatClient(Connection& game, quint16 chatPort, QObject* parent = nullptr);

    ChatLink& link() { return m_link; }

private:
    void open();

    Connection& m_game;
    quint16 m_port;
    ChatLink m_link;
    bool m_tried = false; // once for each game connection
};

class ChatHost : public QObject {
    Q_OBJECT
public:
    // `chatPort`: the product passes protocol::chat::portAfter(protocol::ServerPort).
    explicit ChatHost(quint16 chatPort, QObject* parent = nullptr);

    // The game has a player at `player`: listens, and takes channels from that address only.
    // False when the port cannot be listened on; the game goes on without chat.
    bool admit(const IpAddress& player);
    // The player is gone: the channel closes and the port is let go.
    void close();
    bool isListening() const { return m_listener.isListening(); }
    quint16 port() const { return m_port; }

    ChatLink& link() { return m_link; }

private:
    void acceptAll();

    quint16 m_port;
    TcpListener m_listener;
    AcceptGuard m_guard; // after the listener: gone first
    IpAddress m_player;
    ChatLink m_link;
};

} // namespace net
