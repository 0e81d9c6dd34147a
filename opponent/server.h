// The opponent's network side: a TCP listener that plays one Session per connection. Every rule
// of the game lives in Session and below; this class moves bytes, keeps time and keeps the games
// whose client left, so that a client that connects again from the same address takes its game up.
#pragma once

#include "net/outbox.h"
#include "opponent/ai/computer_player.h"
#include "protocol/pacing.h"
#include "protocol/port.h"

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

class QSocketNotifier;

namespace opponent {

class Session;

struct ServerOptions {
    QHostAddress address = QHostAddress::Any; // every IPv4 and IPv6 address
    quint16 port = protocol::ServerPort;      // the port the client connects to
    std::optional<std::uint64_t> seed;        // fixed: reproducible fleets and shots
    std::chrono::milliseconds think{700};     // before each shot, so that a person can follow
    int level = ai::MaxLevel;                 // how well it plays, ai::MinLevel..ai::MaxLevel
    // The least time between two of our writes; tests shorten it.
    std::chrono::milliseconds gap = protocol::WriteGap;
    // After "Ready": our board if the client's has not come, and the client dropped if it still
    // has not.
    std::chrono::milliseconds boardWait = protocol::BoardWait;
    std::chrono::milliseconds boardDeadline = protocol::BoardDeadline;
    std::chrono::milliseconds idle{std::chrono::minutes(10)}; // no traffic this long: closed
    int maxGames = 64;
    // Games whose client left after the boards were exchanged and before the end, kept for its
    // return from the same address: at most this many in all (0 keeps none), each for at most
    // `keepFor` after its client left. A kept game is a few kilobytes and no socket; ten minutes
    // is as long as an idle connection is kept open.
    int maxKept = 64;
    // And at most this many from one address, so that one address that opens and leaves games
    // cannot push out the games of others: beyond it the address gives up its own oldest, and
    // when the whole table is full the address that keeps the most gives up its oldest. A player
    // comes back to the one game it left; a few more leave room for players who share an address
    // (behind one router) and leave at about the same time, while sixteen addresses at this bound
    // are needed to fill the table.
    int maxKeptPerAddress = 4;
    std::chrono::milliseconds keepFor{std::chrono::minutes(10)};
    qint64 maxUnsent = net::Outbox::MaxUnsent;
};

class Server : public QObject {
    Q_OBJECT
public:
    explicit Server(ServerOptions options, QObject* parent = nullptr);
    ~Server() override;

    bool listen();
    QAbstractSocket::SocketError serverError() const { return m_listener.serverError(); }
    QString errorString() const { return m_listener.errorString(); }
    quint16 port() const { return m_listener.serverPort(); }
    // Games being played: a closed game stops counting at once, before its object goes.
    int activeGames() const { return m_playing; }
    // Games kept for a client's return.
    int keptGames() const { return static_cast<int>(m_kept.size()); }

signals:
    // One line for each game that ended: the peer, the result and the shots of each side.
    void gameFinished(const QString& line);
    // Diagnostics for --verbose: connections, messages, closes.
    void logged(const QString& line);
    void gameClosed();

private:
    class Game;
    friend class Game;
    using Clock = std::chrono::steady_clock;

    // A game whose client left.
    struct Kept {
        QHostAddress address;
        std::unique_ptr<Session> session;
        Clock::time_point expires; // set when it is kept
    };

    void acceptAll();
    // The next connection waiting on the listener, as a socket (our child); nullptr when none
    // waits, or none can be taken for now (then it tries again shortly).
    QTcpSocket* acceptOne();
    enum class Refusal : std::uint8_t { Refused, NoneWaits, NoSpare };
    // Takes the connection first in the queue of `listener` with the spare descriptor, and
    // closes it.
    Refusal refuseOne(int listener);
    void ended(Game* game);
    void forget(Game* game);
    // Keeps a game for its client's return, within the bounds of ServerOptions::maxKept and
    // maxKeptPerAddress.
    void keep(Kept kept);
    // The game last left from `address` that is still kept, taken out of the keeping.
    std::optional<Kept> takeKept(const QHostAddress& address);
    void expire();
    std::uint64_t nextSeed();

    ServerOptions m_options;
    QTcpServer m_listener; // binds and listens; acceptOne() takes the connections
    std::unique_ptr<QSocketNotifier> m_waiting; // a connection waits on the listener
    std::unordered_set<Game*> m_live; // owned as children; listed to end them before our members
    std::vector<Kept> m_kept;         // in the order their clients left
    QTimer m_expiry;
    // A descriptor held for the moment none is left: given up to accept a client that cannot be
    // served and close it at once, then taken again. -1 while not held.
    int m_spare = -1;
    QTimer m_retryAccept; // after a failed accept that the spare could not clear
    int m_playing = 0;
    std::uint64_t m_accepted = 0;
};

} // namespace opponent
