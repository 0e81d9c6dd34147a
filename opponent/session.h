// One game of the opponent: the server's side of the exchange (protocol::ServerGame, which holds
// its rules and messages) played by the computer. This adds only the computer's choices, its fleet
// from the seed and the cells it fires at, and says when it wants to be woken. No socket and no
// clock here, so tests and the fuzzer drive it directly.
//
// A new game, from this side:
//   open()              -> "Wait"                       then wake Soon (our fleet is not out yet)
//   wake()              -> "Ready"                      then wake Soon
//   wake()              -> our board (100 characters)   then wait for the client
// The client sends its board on "Ready" and has the first move. While the game says that the move
// is ours, pending() is Think; each wake() then fires one shot and returns its report ("N 3, 7").
//
// A client that left may come back (the server hands this object to its next connection):
//   open()              -> "Ready"                      then wake Soon
//   wake()              -> our board                    then wait for the client's board
// The board that follows decides. The one this game holds: the game goes on with its shots so far
// and the computer's knowledge, and the client has the move; a game that had ended stays ended,
// and nothing more happens. Another board: a new game against the same fleet, with a fresh
// computer player, so a client that placed anew plays a fair game. We fire no shot before that
// board has come.
#pragma once

#include "game/battle.h"
#include "game/grid.h"
#include "opponent/ai/computer_player.h"
#include "protocol/server_game.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace opponent {

enum class Wake : std::uint8_t {
    None,  // nothing to do until the client sends something
    Soon,  // the next opening message, after a short gap so it travels on its own
    Think, // a shot, after the thinking pause
};

using Result = protocol::GameResult;

// The computer's pause before each shot: `base` varied by up to a fifth either way, as a person
// takes longer over one shot than over another. Drawn from the game's seed, so that a seeded game
// pauses alike each time.
class ThinkPace {
public:
    explicit ThinkPace(std::uint64_t seed) : m_state(seed) {}
    std::chrono::milliseconds next(std::chrono::milliseconds base);

private:
    std::uint64_t m_state;
};

class Session {
public:
    // The seed fixes our fleet and, with the player's options, every shot.
    explicit Session(std::uint64_t seed, const ai::PlayerOptions& player = {});

    // A client connected: the first write to it ("Wait" for a new game, "Ready" for one it left).
    std::string open();
    // The client's connection is gone; the game stays as it stood, for open() to take up again.
    void close();
    // Takes whatever arrived from the client, in any cutting.
    void receive(std::string_view bytes);
    // Does what pending() asked for and returns the bytes to write as one write (empty: nothing).
    std::string wake();
    Wake pending() const;

    // A game worth keeping for the client's return: the boards were exchanged.
    bool resumable() const { return m_game.boardsExchanged(); }
    // True once for each game that ended, at the first call after its end.
    bool takeEnd();

    Result result() const { return m_game.result(); }
    std::uint64_t seed() const { return m_seed; }
    const protocol::ServerGame& game() const { return m_game; }
    const game::Grid& fleet() const { return m_fleet; }

private:
    void writeOut(const protocol::ServerGame::Writes& writes);
    std::string nextQueued();
    std::string fire();
    game::Cell chooseCell();
    ai::ComputerPlayer freshPlayer();

    game::Grid m_fleet;
    std::uint64_t m_seed;
    ai::PlayerOptions m_options;
    std::uint64_t m_games = 0; // games begun against this fleet, for each player's own seed
    protocol::ServerGame m_game;
    ai::ComputerPlayer m_player;
    // On a return, until the client's board comes: the new game that a different board begins,
    // fed the same bytes as the game left, so that either can go on from that board.
    std::optional<protocol::ServerGame> m_fresh;
    game::Grid m_heldBoard;          // the client's board that the game left holds
    std::deque<std::string> m_queue; // writes of the opening still to go, one per wake
    bool m_endTaken = false;
};

} // namespace opponent
