// The games whose player left mid-game, each held for that player alone: it is known by the
// address it connected from and by its board, which a client sends on every "Ready". A newcomer
// from the same address with another board is somebody else (a second player behind one router,
// or one who placed anew), and the kept game stays for its owner.
//
// The driver sets the bounds: the host window keeps its one game for as long as it waits, and
// while it does no other address gets a game (exclusive); the opponent keeps many, a few per
// address, each for a while.
#pragma once

#include "game/grid.h"
#include "net/ip_address.h"
#include "protocol/seat_game.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace net {

struct KeptBounds {
    int total = 64;
    // So that one address that opens and leaves games cannot push out the games of others: beyond
    // it the address gives up its own oldest, and when the whole table is full the address that
    // keeps the most gives up its oldest.
    int perAddress = 4;
    // How long a game waits for its player; none: for as long as the driver runs.
    std::optional<std::chrono::milliseconds> keepFor;
    // While a game is kept, only its address is let in.
    bool exclusive = false;
};

class KeptGames : public QObject {
    Q_OBJECT
public:
    explicit KeptGames(const KeptBounds& bounds, QObject* parent = nullptr);

    // Keeps a game whose player's board has come, for the player at `address`, within the bounds;
    // false when the bounds keep none (the game is dropped).
    bool keep(const IpAddress& address, std::unique_ptr<protocol::SeatGame> game);
    // The game left last by the player at `address` with `board`, taken out of the keeping.
    std::unique_ptr<protocol::SeatGame> take(const IpAddress& address, const game::Grid& board);
    // The game left last from `address`, whatever its board.
    std::unique_ptr<protocol::SeatGame> takeLast(const IpAddress& address);
    // Every game, for a driver that starts afresh.
    void clear();

    bool holdsFor(const IpAddress& address) const;
    // A connection from `address` may be let in: always, unless exclusive and a game is kept for
    // another address.
    bool admits(const IpAddress& address) const;
    int size() const { return static_cast<int>(m_games.size()); }
    bool empty() const { return m_games.empty(); }
    // The game kept longest, for a view of it; nullptr when none.
    const protocol::SeatGame* oldest() const;
    // Calls `visit(address, game)` for each game kept, in the order their players left.
    template <typename Visit> void forEach(Visit visit) const {
        for (const Kept& kept : m_games) {
            visit(kept.address, *kept.game);
        }
    }
    const KeptBounds& bounds() const { return m_bounds; }

signals:
    // A game came in or went out.
    void changed();

private:
    using Clock = std::chrono::steady_clock;
    struct Kept {
        IpAddress address;
        std::unique_ptr<protocol::SeatGame> game;
        Clock::time_point expires;
    };

    std::ptrdiff_t keptFrom(const IpAddress& address) const;
    std::unique_ptr<protocol::SeatGame> takeAt(std::vector<Kept>::iterator it);
    void expire();

    KeptBounds m_bounds;
    std::vector<Kept> m_games; // in the order their players left
    QTimer m_expiry;
};

} // namespace net
