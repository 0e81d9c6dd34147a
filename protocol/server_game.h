// The server's side of one game, whoever plays it: a person at the host window or the computer
// opponent. It holds the rules and the messages of that side; it chooses no shots and has no
// socket and no clock. Its caller tells it when a player connects and leaves, hands it the
// player's messages as they arrive, fires the shots that its player chose, and writes what it is
// given: every string returned is one write of its own, and its outbox keeps two writes apart,
// so that a client that reads one arrival as one message sees each apart.
//
// The exchange from this side. Each message of the opening answers one of the other side's, so
// no two of them can reach the player in one arrival however late it reads:
//   a player connects, our fleet not complete  -> "Wait"
//   our fleet becomes complete meanwhile       -> "Ready"
//   a player connects, our fleet complete      -> "Ready"
//   the player answers "Ready" with its board  <- "0010...": its fleet, which our shots are judged
//                                                 against; the player has the first move
//   in answer to it                            -> our board (100 characters); should the player
//                                                 wait for ours instead, the caller's clock has
//                                                 sendBoard() give it
//   the player fires and reports each shot     <- "R 3, 7": painted on our board as its letter
//                                                 says; "N" gives us the move, "R" and "Y" leave it
//   we fire while the move is ours             -> "Y 3, 7": judged here with the client's rules;
//                                                 a hit keeps the move, a miss passes it back
//   the player leaves before its board came    : nothing of it is kept; we wait for the next one
//   the player leaves later and connects again -> "Ready"; it sends its board again and has the
//                                                 move. The same board: the game goes on as it
//                                                 stood. Another board: a new game against the
//                                                 same fleet
// We win at our twentieth hit when it sinks a ship. We lose when the player's reports have hit
// every ship cell of our fleet, counted by our own board, each cell once, whatever the letters
// said: reports of hits on water or on a cell hit before can neither end the game early nor keep
// it from ending. One game per object: after the end nothing resets and nothing more happens,
// and a player who connects then is sent nothing.
//
// A game outlives the program as text: our fleet, the player's board and every shot of either
// side in order. Restoring plays them again through the same rules, so the restored game is the
// one that was played, counts, marks and result alike, waiting for its player to connect.
//
// What a player may send (nothing it sends can stop the game from going on):
// - A board (any 100 characters; only the digit 1 is a ship cell) counts only after our "Ready"
//   on the same connection. A later one on the same connection replaces it for the cells not
//   fired at yet; the cells already fired at keep the judgement they were given, so the hits
//   counted so far stay true.
// - A readable report with the letter N, R or Y counts once the player's board has come on this
//   connection, at any cell and in any turn.
// - Any other letter, an unreadable report, "Ready" and "Wait" change nothing. The caller cuts
//   the bytes into messages with the stream decoder (protocol/decoder.h), however they were split
//   or run together; the bytes that belong to no message never reach this class.
#pragma once

#include "game/battle.h"
#include "game/state.h"
#include "protocol/messages.h"
#include "protocol/saved_text.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace protocol {

enum class GameResult : std::uint8_t { Playing, Won, Lost };

// Something the player sent that counted.
struct PlayerEvent {
    enum class Kind : std::uint8_t { Board, Shot };
    Kind kind = Kind::Board;

    // Board: a board after the first that differs from the one held.
    bool boardChanged = false;
    // Board: the first board of a returning player differed from the one held: a player that
    // placed anew. A new game has begun against the same fleet.
    bool newGame = false;

    // Shot: the report as read. X and Y are used as read, fractional or off the board, the way
    // the client paints our reports.
    char letter = '\0';
    double X = 0;
    double Y = 0;
    std::optional<game::ShotOutcome> outcome; // none for a letter other than N, R and Y
    bool lost = false;                        // this report hit the last of our ship cells
};

enum class Refusal : std::uint8_t {
    None,
    NotOurMove,   // nobody connected, the player's board not here, the player's move, the end
    OffBoard,     // not a cell
    AlreadyFired, // a cell fired at before
};

// Our shot: its judgement and the report to send.
struct OurShot {
    Refusal refusal = Refusal::None;
    game::ShotOutcome outcome = game::ShotOutcome::Miss;
    bool won = false;   // our twentieth hit, a kill
    std::string report; // empty when refused
};

// A shot of a restored game, played again in order for the window to show: ours at its cell with
// its judgement, or the player's report that counted.
struct ReplayedServerShot {
    bool ours = false;
    game::Cell cell;    // ours
    OurShot shot;       // ours
    PlayerEvent report; // theirs: a Shot event
};

class ServerGame {
public:
    using Writes = std::vector<std::string>;

    ServerGame() = default;
    // A game whose fleet is complete from the start (the computer's).
    explicit ServerGame(const game::Grid& fleet) { placeFleet(fleet); }

    // Our fleet is complete: twenty cells that our placement rules allowed. Taken once; returns
    // "Ready" and our board when a player waits for them.
    Writes placeFleet(const game::Grid& fleet);

    // A player connected; the caller keeps one at a time and refuses a second while this one is
    // connected (answered with nothing).
    Writes connectPlayer();
    // What receive() made us write since the last call: our board, once the player's has come.
    Writes takeWrites();
    // Our board now, on a connection that had "Ready" and not our board yet: for a player that
    // waits for it without sending its own first. Nothing otherwise.
    Writes sendBoard();
    // We said "Ready" on this connection and wait for the player's board.
    bool awaitingPlayerBoard() const;
    // The player's connection closed, or we closed it.
    void disconnectPlayer();
    // Takes the messages the player sent, as the stream decoder cut them; returns what counted,
    // in order.
    std::vector<PlayerEvent> receive(const std::vector<std::string>& messages);
    // A board message as the player's fleet: 1 a ship cell, 0 otherwise, as playerBoard() holds it.
    static game::Grid playerBoardOf(std::string_view message);

    // Fires our shot at `cell` and judges it against the player's board.
    OurShot fire(game::Cell cell);
    // The move is ours and a cell is left to fire at.
    bool canFire() const;
    bool firedAt(game::Cell cell) const;

    GameResult result() const { return m_result; }
    bool fleetPlaced() const { return m_fleetPlaced; }
    bool playerConnected() const { return m_connected; }
    // "Ready" went out on this connection.
    bool opened() const { return m_opened; }
    // Our board went out on this connection.
    bool boardSent() const { return m_boardSent; }
    // The player's board has come: the battle is on, and a player who leaves may come back.
    bool boardsExchanged() const { return m_haveBoard; }
    bool ourMove() const { return m_ourMove; }

    int shotsFired() const { return m_state.ShotCount; }   // ours
    int hitsOnPlayer() const { return m_state.HitsOnHim; } // ours
    int playerShots() const { return m_playerShots; }      // reports with N, R or Y
    int playerHits() const { return m_state.HitsOnMe; }    // as the player reported them
    int fleetCellsHit() const { return m_fleetCellsHit; }  // our ship cells hit, each once

    const game::Grid& fleet() const { return m_state.MyShips; }
    const std::string& boardText() const { return m_state.MyBoardText; }
    // The player's board as last received: 1 a ship cell, 0 otherwise.
    const game::Grid& playerBoard() const { return m_state.HimBoard; }
    // The player's ship cells we have not hit, rows from the top: what a loss shows.
    std::vector<game::Cell> survivingPlayerCells() const { return game::survivingShips(m_state); }
    // Our ship cells that the player's reports named (whole on-board coordinates): 1 hit.
    const game::Grid& hitsOnFleet() const { return m_hitsOnFleet; }

    // The game as text of a few lines; empty before our fleet is placed, and for a game whose
    // player sent more than a game holds (SavedLog).
    std::string saved() const;
    // The game that `text` (from saved()) holds, nobody connected; with `replay` set, every shot
    // of it in order. Nothing when the text is not a whole game: a bad header, a fleet that is
    // not 100 cells, a shot that could not have been fired. Lines of other keys are skipped, so
    // that a file may keep more beside the game.
    static std::optional<ServerGame> restored(std::string_view text,
                                              std::vector<ReplayedServerShot>* replay = nullptr);

private:
    Writes open();
    void takeBoard(std::string_view message, std::vector<PlayerEvent>& events);
    void takeReport(std::string_view message, std::vector<PlayerEvent>& events);
    // A new game against the same fleet: nothing fired, nothing counted, the player to move.
    void restart();

    // The same record the client keeps, seen from our side: "My" is our fleet, "Him" the
    // player's, so our shots are judged and counted by the client's own rules.
    game::GameState m_state;
    game::Grid m_hitsOnFleet;
    int m_fleetCells = 0;    // ship cells of our fleet: 20 for a standard fleet
    int m_fleetCellsHit = 0; // of those, hit
    Writes m_writes;         // caused by receive(), for takeWrites()
    GameResult m_result = GameResult::Playing;
    int m_playerShots = 0;
    bool m_fleetPlaced = false;
    bool m_connected = false;
    bool m_opened = false;    // "Ready" went out on this connection
    bool m_boardSent = false; // our board went out on this connection
    bool m_haveBoard = false;
    bool m_boardThisConnection = false; // the player's board came on the current connection
    bool m_ourMove = false;             // the player has the first move

    // What saved() writes, in order: each board of the player's as it came, each report of its
    // that counted, and each of our shots.
    struct Logged {
        enum class Kind : std::uint8_t { Board, Report, Ours };
        Kind kind = Kind::Board;
        std::string message; // Board, Report
        game::Cell cell;     // Ours
    };
    SavedLog<Logged> m_log;
};

} // namespace protocol
