// One game of the opponent, the server's side of the exchange, as a plain state machine: it takes
// the client's bytes as they arrive and says what to write and when it wants to be woken. No
// socket and no clock here, so tests and the fuzzer drive it directly.
//
// The exchange from this side:
//   open()              -> "Wait"                       then wake Soon
//   wake()              -> "Ready"                      then wake Soon
//   wake()              -> our board (100 characters)   then wait for the client
// The client sends its board on "Ready" and has the first move. Its reports decide the move: "N"
// passes it to us, "R" and "Y" leave it with the client. While we have the move (and hold a client
// board), pending() is Think; each wake() then fires one shot and returns its report ("N 3, 7").
// A hit keeps the move, a miss passes it back.
//
// Rules for what a client may send (nothing it sends can stop the game from going on):
// - A board (any 100 characters; only the digit 1 is a ship cell) before our first shot is taken
//   as is. A later board replaces it for the cells not fired at yet; the cells already fired at
//   keep the judgement they were given, so the hits counted so far stay true.
// - A readable report with the letter N, R or Y counts as one client shot, and R and Y each count
//   one client hit, wherever the cell lies: the client counts our reports the same way, so both
//   sides agree on who won. Only the record of which of our cells were hit (hitsOnFleet) skips a
//   cell off the board or with a fractional coordinate.
// - Any other letter, an unreadable report, "Ready" and "Wait" change nothing.
// - After the game has ended nothing the client sends changes anything.
// We win at our twentieth hit when it sinks a ship; we lose when a "Y" report brings the client's
// hits to exactly twenty. We stop firing once every cell has been fired at, so a board with fewer
// or more than twenty ship cells still ends our shooting.
#pragma once

#include "game/battle.h"
#include "game/state.h"
#include "net/decoder.h"
#include "opponent/ai/computer_player.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace opponent {

enum class Wake : std::uint8_t {
    None,  // nothing to do until the client sends something
    Soon,  // the next opening message, after a short gap so it travels on its own
    Think, // a shot, after the thinking pause
};

enum class Result : std::uint8_t { Playing, Won, Lost };

class Session {
public:
    // The seed fixes our fleet and, with the player's options, every shot.
    explicit Session(std::uint64_t seed, const ai::PlayerOptions& player = {});

    // The first bytes of the game ("Wait").
    std::string open();
    // Takes whatever arrived from the client, in any cutting.
    void receive(std::string_view bytes);
    // Does what pending() asked for and returns the bytes to write as one write (empty: nothing).
    std::string wake();
    Wake pending() const;

    Result result() const { return m_result; }
    int shotsFired() const { return m_shots; } // our shots
    int clientShots() const { return m_clientShots; }
    int hitsOnClient() const { return m_hits; }     // our hits
    int clientHits() const { return m_clientHits; } // the client's hits as it reported them
    bool hasClientBoard() const { return m_haveClientBoard; }
    bool ourMove() const { return m_ourMove; }
    // Our cells that the client's reports hit (whole on-board coordinates only): 1 hit.
    const game::Grid& hitsOnFleet() const { return m_hitsOnFleet; }
    const game::Grid& fleet() const { return m_fleet; }
    const net::StreamDecoder& decoder() const { return m_decoder; }

private:
    enum class Phase : std::uint8_t { Opening, ReadySent, Playing };

    void handle(const std::string& message);
    void takeBoard(std::string_view message);
    void takeReport(std::string_view message);
    std::string fire();
    game::Cell chooseCell();

    game::Grid m_fleet;
    ai::ComputerPlayer m_player;
    net::StreamDecoder m_decoder;
    Phase m_phase = Phase::Opening;
    Result m_result = Result::Playing;

    game::Grid m_clientBoard;  // as received: 1 ship cell, 0 otherwise
    game::Grid m_clientIntact; // ship cells not yet hit
    game::Grid m_fired;        // 1: we have fired at this cell
    game::Grid m_hitsOnFleet;
    bool m_haveClientBoard = false;
    bool m_ourMove = false; // the client has the first move
    int m_shots = 0;
    int m_hits = 0;
    int m_clientShots = 0;
    int m_clientHits = 0;
};

} // namespace opponent
