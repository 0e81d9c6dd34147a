// The opponent's network side: a TCP listener that plays one seat per connection, with the
// computer picking the cells (ComputerSeat), and keeps the games whose client left (net::KeptGames)
// for its return from the same address with the same board. Every rule of the game lives in the
// seat and below; this class accepts, bounds the games and hands out the seeds.
//
// With a state folder it keeps every game, live and kept, on disk (GameFiles), and once it
// listens reads back what an earlier run left there into the kept games: a client that returns
// after a stop or a kill goes on with its game. A game read back waits for its client as one that
// just left: `keepFor` counts from the start.
#pragma once

#include "net/accept_guard.h"
#include "net/ip_address.h"
#include "net/kept_games.h"
#include "net/outbox.h"
#include "net/tcp_listener.h"
#include "opponent/ai/computer_player.h"
#include "opponent/game_files.h"
#include "protocol/pacing.h"
#include "protocol/port.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <optional>
#include <unordered_set>

namespace opponent {

class ComputerSeat;

struct ServerOptions {
    net::IpAddress address;               // null: every IPv4 and IPv6 address
    quint16 port = protocol::ServerPort;  // the port the client connects to
    std::optional<std::uint64_t> seed;    // fixed: reproducible fleets and shots
    std::chrono::milliseconds think{700}; // before each shot, so that a person can follow
    int level = ai::MaxLevel;             // how well it plays, ai::MinLevel..ai::MaxLevel
    // The least time between two of our writes; tests shorten it.
    std::chrono::milliseconds gap = protocol::WriteGap;
    // After "Ready": our board if the client's has not come, and the client dropped if it still
    // has not.
    std::chrono::milliseconds boardWait = protocol::BoardWait;
    std::chrono::milliseconds boardDeadline = protocol::BoardDeadline;
    std::chrono::milliseconds idle{std::chrono::minutes(10)}; // no traffic this long: closed
    int maxGames = 64;
    // Live games from one address; a connection beyond it is closed without a word, so that one
    // address cannot fill the table and every other address still gets a game.
    int maxGamesPerAddress = 8;
    // Games whose client left after the boards were exchanged and before the end, kept for its
    // return from the same address with the same board: at most this many in all (0 keeps none),
    // each for at most `keepFor` after its client left. A kept game is a few kilobytes and no
    // socket; ten minutes is as long as an idle connection is kept open.
    int maxKept = 64;
    // And at most this many from one address (net::KeptBounds). A player comes back to the one
    // game it left; a few more leave room for players who share an address (behind one router)
    // and leave at about the same time, while sixteen addresses at this bound are needed to fill
    // the table.
    int maxKeptPerAddress = 4;
    std::chrono::milliseconds keepFor{std::chrono::minutes(10)};
    qint64 maxUnsent = net::Outbox::MaxUnsent;
    // Where the games are kept across the program's runs; empty: nowhere.
    QString stateDir;
};

class Server : public QObject {
    Q_OBJECT
public:
    explicit Server(ServerOptions options, QObject* parent = nullptr);
    ~Server() override;

    // Listens, then, at the first call, reads back the games kept in the state folder.
    bool listen();
    // Why the last listen() failed.
    net::ListenFailure listenFailure() const { return m_failure; }
    QString errorString() const { return m_listener.errorString(); }
    quint16 port() const { return m_listener.port(); }
    // Games being played: a closed game stops counting at once, before its object goes.
    int activeGames() const { return m_playing; }
    // Games kept for a client's return.
    int keptGames() const { return m_kept.size(); }

signals:
    // One line for each game that ended: the peer, the result and the shots of each side.
    void gameFinished(const QString& line);
    // Diagnostics for --verbose: connections, messages, closes.
    void logged(const QString& line);
    void gameClosed();
    // A line for standard error, whatever the verbosity: a game file that could not be read or
    // written.
    void warned(const QString& line);

private:
    void acceptAll();
    int liveFrom(const net::IpAddress& address) const;
    std::uint64_t nextSeed();
    void restoreGames();
    // Removes the files of the games gone from the kept ones (expired, pushed out).
    void tidyFiles();

    ServerOptions m_options;
    net::TcpListener m_listener; // binds and listens; the guard takes the connections
    net::AcceptGuard m_guard;
    net::ListenFailure m_failure = net::ListenFailure::None;
    GameFiles m_files;
    net::KeptGames m_kept;
    QTimer m_tidy;                            // once the kept games changed, at the end of the turn
    std::unordered_set<ComputerSeat*> m_live; // children; listed to end them before our members
    int m_playing = 0;
    bool m_restored = false; // the state folder was read
    std::uint64_t m_accepted = 0;
};

} // namespace opponent
