// The client's side of one game: the mirror of ServerGame for the window that connects. It holds
// the client's game record, knows whose move it is and whether the opponent's board has come on
// this connection, takes the messages of each arrival and the player's shots, and answers with
// what to send and what to show. No socket, no clock and no widget: the window asks and shows.
//
// The exchange from this side:
//   "Wait"                  the server's player still places its ships: a notice
//   "Ready"                 the move is ours; our board goes out, once per arrival however many
//                           "Ready" it holds (a server that reads one arrival as one message
//                           could not take two boards apart), and again on a later arrival
//   a board (100 characters) the opponent's fleet, which our shots are judged against; the cells
//                           already fired at keep their judgement
//   "R 3, 7"                the opponent's report: painted where its numbers say, counted by its
//                           letter ("R" and "Y" hits, "N" gives us the move), whatever our fleet
//                           holds there; the twentieth hit reported with "Y" loses the game
//   our shot                judged here against the opponent's board and reported with its
//                           letter; a hit keeps the move, a miss passes it, the twentieth hit
//                           (a kill) wins. Only once the opponent's board has come on this
//                           connection: a shot judged against no board, or never sent, would
//                           leave a game that can no longer end
// A board that disagrees with the one held on a cell not hit comes from a server that began a
// new game (started anew with another fleet): everything fired and counted goes, our fleet
// stays. After a win or a loss the messages are taken as during the game; nothing else resets a
// game.
//
// A game outlives the program as text: the fleet, the opponent's board as it came and every shot
// of either side in order. Restoring plays them again, so the restored game is the one that was
// played, counts, marks and move alike.
#pragma once

#include "game/battle.h"
#include "game/colors.h"
#include "game/placement.h"
#include "game/state.h"
#include "protocol/saved_text.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace protocol {

// Something of an arrival for the window to show, in the order the messages came.
struct ClientEvent {
    enum class Kind : std::uint8_t {
        Ready,     // the server is ready and the move is ours
        Wait,      // the server's player still places its ships
        TheirShot, // a readable report of the opponent's shot
        NewGame,   // the opponent's board belongs to another game: the server began anew
    };
    Kind kind = Kind::Ready;

    // Ready: the bytes to send now, our board; empty for a second "Ready" of the same arrival.
    std::string send;

    // TheirShot: the report's numbers as read (whole, fractional or off the board) and what its
    // letter did.
    double X = 0;
    double Y = 0;
    std::optional<game::ShotOutcome> outcome; // none for a letter other than N, R and Y
    bool lost = false; // this report brought the hits on our fleet to exactly twenty
};

// Our shot: why it was not fired, or its judgement and the report to send.
struct ClientShot {
    enum class Refusal : std::uint8_t {
        None,
        NoOpponent,   // not connected, or the opponent's board has not come on this connection
        NotOurMove,   // the opponent's move, or the game won
        OffBoard,     // not a cell
        AlreadyFired, // a cell fired at before
    };
    Refusal refusal = Refusal::None;
    game::Cell cell;
    game::ShotOutcome outcome = game::ShotOutcome::Miss;
    bool won = false;    // the twentieth hit, a kill
    std::string message; // the report, "N 3, 7"; empty when refused
};

// A shot of a restored game, played again in order for the window to show: ours judged, or the
// opponent's report.
struct ReplayedShot {
    bool ours = false;
    ClientShot shot;    // ours
    ClientEvent report; // theirs: a TheirShot event
};

class ClientGame {
public:
    // A click at board point (x, y) on the own board during placement, judged by the placement
    // rule and counted; the window paints it.
    game::PlacementClick placeShipCell(float x, float y, const game::ColorReader& colorAt);
    // The pointer entered the cell under (x, y) in a drag that a placement click began
    // (game::dragOver), counted; the window paints it.
    game::PlacementClick dragOver(game::DragMode mode, float x, float y,
                                  const game::ColorReader& colorAt);
    // A whole fleet laid at once in place of what the board held: its cells are counted.
    void layFleet(const game::Grid& fleet);
    // The own board during placement: how many ship cells it holds.
    std::int16_t placedCount() const { return m_state.PlacedCount; }
    // The game start: the own fleet read off the board, and the board text that goes out.
    void startGame(const game::ColorReader& colorAt);

    // Takes the messages of one arrival, in order; returns what to show and send, in order.
    std::vector<ClientEvent> receive(const std::vector<std::string>& messages);
    // The player's shot at the cell under board point (x, y).
    ClientShot fire(float x, float y);
    // The connection ended, whoever closed it.
    void connectionEnded();

    bool ourMove() const { return m_ourMove; }
    // The game was won or lost.
    bool over() const { return m_over; }
    // The boards were exchanged and the game is not over: a lost link interrupts a game.
    bool underWay() const { return m_haveBoard && !m_over; }
    // A message has come on the current connection: the server took the connection as its player.
    bool heardFromServer() const { return m_heardThisConnection; }
    // The opponent's board has come on the current connection.
    bool opponentBoardHere() const { return m_boardThisConnection; }
    // The opponent's ship cells never hit, rows from the top: what a loss shows.
    std::vector<game::Cell> survivingShips() const { return game::survivingShips(m_state); }
    const game::GameState& state() const { return m_state; }
    // The opponent's readable reports this game: its shots.
    int theirShotCount() const { return m_theirShots; }

    // The game as text of a few lines; empty before the fleet is placed, and for a game whose
    // opponent sent more than a game holds (SavedLog).
    std::string saved() const;
    // The game that `text` (from saved()) holds, not connected; with `replay` set, every shot of
    // it in order. Nothing when the text is not a whole game: a bad header, a fleet that is not
    // 100 cells, a shot that the game could not have fired. Lines of other keys are skipped, so
    // that a file may keep more beside the game.
    static std::optional<ClientGame> restored(std::string_view text,
                                              std::vector<ReplayedShot>* replay = nullptr);

private:
    void takeBoard(const std::string& message, std::vector<ClientEvent>& events);
    void takeReport(const std::string& message, std::vector<ClientEvent>& events);

    game::GameState m_state;
    bool m_ourMove = false;
    bool m_over = false;
    bool m_haveBoard = false;
    bool m_boardThisConnection = false;
    bool m_heardThisConnection = false;

    // What saved() writes: the board message as it came, and every shot of this game in order,
    // ours by cell and the opponent's by its report as it came.
    struct LoggedShot {
        bool ours = false;
        game::Cell cell;
        std::string report;
    };
    std::string m_opponentBoard;
    SavedLog<LoggedShot> m_log;
    int m_theirShots = 0;
};

} // namespace protocol
