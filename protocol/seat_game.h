// A game as the server's seat plays it and keeps it for a returning player: the server's side of
// the exchange, with whatever its driver keeps beside it (the computer's player for the opponent;
// nothing for the host window, whose person keeps the rest in mind). Plain C++.
#pragma once

#include "protocol/server_game.h"

#include <utility>

namespace protocol {

class SeatGame {
public:
    virtual ~SeatGame() = default;

    virtual ServerGame& game() = 0;
    virtual const ServerGame& game() const = 0;
    // The player's first board on a connection differed from the one the game held, and the game
    // began anew against the same fleet (PlayerEvent::newGame): what the driver keeps beside it
    // starts from nothing too.
    virtual void beganAnew() {}

protected:
    // Copied and moved only as the whole game it is part of.
    SeatGame() = default;
    SeatGame(const SeatGame&) = default;
    SeatGame(SeatGame&&) = default;
    SeatGame& operator=(const SeatGame&) = default;
    SeatGame& operator=(SeatGame&&) = default;
};

// The game and nothing beside it.
class PlainSeatGame final : public SeatGame {
public:
    PlainSeatGame() = default;
    explicit PlainSeatGame(const game::Grid& fleet) : m_game(fleet) {}
    // A game as it stands, a restored one say.
    explicit PlainSeatGame(ServerGame game) : m_game(std::move(game)) {}

    ServerGame& game() override { return m_game; }
    const ServerGame& game() const override { return m_game; }

private:
    ServerGame m_game;
};

} // namespace protocol
