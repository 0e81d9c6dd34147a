// One game of the opponent: the server's side of the exchange (protocol::ServerGame, which holds
// its rules, its messages and the policy for a returning client) played by the computer. This
// adds only the computer's choices, its fleet from the seed and the cells it fires at, and says
// when it wants to fire. No socket and no clock here, so tests and the fuzzer drive it directly;
// the writes it returns go out paced by the caller's outbox.
//
// A new game, from this side (our fleet is placed from the start, so there is no "Wait"):
//   open()              -> "Ready"
//   receive(its board)  -> our board, in answer
// The client sends its board on "Ready" and has the first move; should it wait for ours instead,
// sendBoard() gives it (the caller's clock says when). While the game says that the move
// is ours, pending() is Think; each wake() then fires one shot and returns its report ("N 3, 7").
//
// A client that left may come back (its seat hands this object to the connection that brings the
// board this game holds, net/server_seat.h):
//   open()              -> "Ready"
//   receive(its board)  -> our board
// and the game goes on with its shots so far and the computer's knowledge, the client to move.
// Should another board come here on a return all the same, a new game begins against the same
// fleet, with a fresh computer player (beganAnew()), so a client that placed anew plays a fair
// game. We fire no shot before that board has come.
//
// A game outlives the program as the text of saved(): the server's game, and beside it the seed,
// the games begun against this fleet and the level, so that restored() gives back the game with
// the computer knowing every shot it fired, and never firing at one of those cells again.
#pragma once

#include "game/battle.h"
#include "game/grid.h"
#include "opponent/ai/computer_player.h"
#include "protocol/seat_game.h"
#include "protocol/server_game.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace opponent {

enum class Wake : std::uint8_t {
    None,  // nothing to do until the client sends something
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

class Session final : public protocol::SeatGame {
public:
    // The seed fixes our fleet and, with the player's options, every shot; `level` is the one
    // those options were made for, kept with the game.
    explicit Session(std::uint64_t seed, const ai::PlayerOptions& player = {},
                     int level = ai::MaxLevel);

    // The game as text; empty when there is nothing to keep for the client's return: before the
    // boards were exchanged, after the end, or after a flood (protocol::SavedLog).
    std::string saved() const;
    // The game that `text` (from saved()) holds, nobody connected, the computer knowing again
    // every shot it fired; null when the text holds no game to go on with. `optionsFor` gives
    // the player's options for the level the text names.
    static std::unique_ptr<Session>
    restored(std::string_view text, const std::function<ai::PlayerOptions(int level)>& optionsFor);

    // A client connected: the writes of the opening, each its own write.
    protocol::ServerGame::Writes open();
    // The client's connection is gone; the game stays as it stood, for open() to take up again.
    void close();
    // Takes the client's messages, as the stream decoder cut them; returns the writes in answer.
    protocol::ServerGame::Writes receive(const std::vector<std::string>& messages);
    protocol::ServerGame::Writes receive(std::string_view message) {
        return receive(std::vector<std::string>{std::string(message)});
    }
    // Our board, when the client has had "Ready" and waits for it (nothing otherwise).
    protocol::ServerGame::Writes sendBoard() { return m_game.sendBoard(); }
    // Fires the shot that pending() asked for and returns its report (empty: nothing to fire).
    std::string wake();
    // The same in two steps, for a caller that fires through its seat: the cell the computer
    // chooses, and what our shot there did.
    game::Cell chooseCell();
    void record(game::Cell cell, const protocol::OurShot& shot);
    Wake pending() const;

    // A game worth keeping for the client's return: the boards were exchanged.
    bool resumable() const { return m_game.boardsExchanged(); }
    // True once for each game that ended, at the first call after its end.
    bool takeEnd();

    Result result() const { return m_game.result(); }
    std::uint64_t seed() const { return m_seed; }
    protocol::ServerGame& game() override { return m_game; }
    const protocol::ServerGame& game() const override { return m_game; }
    // A new game against the same fleet: a player that knows nothing of it.
    void beganAnew() override;
    const game::Grid& fleet() const { return m_fleet; }
    int level() const { return m_level; }
    // Tells this game from the driver's others (the opponent names its file by it); 0: none.
    std::uint64_t number() const { return m_number; }
    void setNumber(std::uint64_t number) { m_number = number; }

private:
    ai::ComputerPlayer freshPlayer();

    game::Grid m_fleet;
    std::uint64_t m_seed;
    ai::PlayerOptions m_options;
    int m_level;
    std::uint64_t m_number = 0;
    std::uint64_t m_games = 0; // games begun against this fleet, for each player's own seed
    protocol::ServerGame m_game;
    ai::ComputerPlayer m_player;
    bool m_endTaken = false;
};

} // namespace opponent
