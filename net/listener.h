// The host's end of the link: a TCP listener on every IPv4 and IPv6 address that keeps one player
// at a time and moves bytes, nothing more; the game is protocol::ServerGame's.
//
// - A connection while a player is connected is closed at once without a word, and so is one
//   from any other address than the one a paused game is kept for.
// - Writes to the player go through its Outbox, which paces them.
// - What the player sends is handed on as it arrives, at most ReadBufferBytes at a time, so a
//   flood is taken in slices and the window's event loop keeps running between them.
#pragma once

#include "net/outbox.h"
#include "protocol/pacing.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

class QTcpSocket;

namespace net {

enum class ListenFailure : std::uint8_t {
    None,
    NoRight,   // the port is below 1024 and the program lacks the right to bind it
    PortTaken, // another program listens on the port
    Other,
};

class Listener : public QObject {
    Q_OBJECT
public:
    // `port` is the port listened on: the product passes protocol::ServerPort (protocol/port.h),
    // tests a free port.
    explicit Listener(quint16 port, std::chrono::milliseconds writeGap = protocol::WriteGap,
                      QObject* parent = nullptr);
    ~Listener() override;

    // Starts listening on every address; true when listening (already or now). On failure,
    // failure() says why, and listen() may be called again once the cause is gone.
    bool listen();
    bool isListening() const { return m_server.isListening(); }
    ListenFailure failure() const { return m_failure; }
    quint16 port() const { return m_port; }

    bool hasPlayer() const { return m_player != nullptr; }
    // The address of the player connected last, for a game paused when it left.
    const QHostAddress& lastPlayerAddress() const { return m_lastAddress; }
    // Takes players only from `address` from now on (a paused game waits for its player), or
    // from anywhere again.
    void reserveFor(const QHostAddress& address) { m_reservedFor = address; }
    void clearReservation() { m_reservedFor.clear(); }
    // Queues writes to the player, in order, each its own write; dropped when nobody is there.
    void send(const std::vector<std::string>& writes);
    // Closes the player's connection; nothing more from it is delivered, playerLeft included.
    void dropPlayer();

    static constexpr qint64 ReadBufferBytes = 64 * 1024;

signals:
    void playerConnected();
    void arrived(const QByteArray& bytes);
    // The player closed the connection or it broke; not raised by dropPlayer().
    void playerLeft();

private:
    void acceptAll();
    void readAvailable();
    void onDisconnected();
    void forgetPlayer();

    quint16 m_port;
    std::chrono::milliseconds m_gap;
    QTcpServer m_server;
    QTcpSocket* m_player = nullptr; // a child of m_server until it is let go
    Outbox* m_outbox = nullptr;     // the player's, a child of its socket
    QHostAddress m_lastAddress;
    QHostAddress m_reservedFor; // null: anyone
    ListenFailure m_failure = ListenFailure::None;
    bool m_reading = false;
};

} // namespace net
