/*
 * Keeps the connecting player's record of one game and applies both sides' shots to it. Arrivals
 * go through receive, which sorts them by classify into boards, reports and notices; the player's
 * shots go through fire, which judges them here against the board held and returns the report to
 * send. Both paths append to m_log, and restored rebuilds a game by feeding the saved lines back
 * through startGame, receive and fire. The fleet must be captured by startGame before a game can
 * be saved.
 */
#include "protocol/client_game.h"

#include "protocol/messages.h"

#include <algorithm>
#include <array>
#include <sstream>

namespace protocol {

game::PlacementClick ClientGame::placeShipCell(float x, float y, const game::ColorReader& colorAt) {
    return game::placeShipCell(m_state.PlacedCount, x, y, colorAt);
}

game::PlacementClick ClientGame::dragOver(game::DragMode mode, float x, float y,
                                          const game::ColorReader& colorAt) {
    return game::dragOver(mode, m_state.PlacedCount, x, y, colorAt);
}

// Only cells holding exactly 1 are counted, and the count replaces the earlier one. The grid
// itself is not kept; startGame reads the fleet off the board later.
void ClientGame::layFleet(const game::Grid& fleet) {
    m_state.PlacedCount = static_cast<std::int16_t>(
        std::count(fleet.cells.begin(), fleet.cells.end(), std::int16_t{1}));
}

void ClientGame::startGame(const game::ColorReader& colorAt) {
    game::captureBoard(m_state, colorAt);
}

std::vector<ClientEvent> ClientGame::receive(const std::vector<std::string>& messages) {
    std::vector<ClientEvent> events;
    bool boardSent = false;
    // A message of any kind sets this, while an empty arrival leaves it as it was.
    m_heardThisConnection = m_heardThisConnection || !messages.empty();
    for (const std::string& message : messages) {
        switch (classify(message)) {
        case MessageKind::Board:
            takeBoard(message, events);
            break;
        case MessageKind::Ready: {
            ClientEvent event;
            event.kind = ClientEvent::Kind::Ready;
            if (!boardSent) {
                event.send = m_state.MyBoardText;
                boardSent = true;
            }
            // Each "Ready" gives the move, even one whose `send` stays empty, and it does so
            // before the next message of the arrival is handled.
            m_ourMove = true;
            events.push_back(std::move(event));
            break;
        }
        case MessageKind::Wait: {
            ClientEvent event;
            event.kind = ClientEvent::Kind::Wait;
            events.push_back(event);
            break;
        }
        case MessageKind::Shot:
            takeReport(message, events);
            break;
        }
    }
    return events;
}

// Tells a resent board from a new game by comparing it with the one held, leaving out cells we
// have hit. If (3, 7) was hit, a 0 there changes nothing; if (4, 7) is held as 0, fired at or not,
// a 1 there means a new game. The first board has nothing to be compared with and is simply
// stored.
void ClientGame::takeBoard(const std::string& message, std::vector<ClientEvent>& events) {
    const std::array<std::int16_t, 100> values = readBoard(message);
    if (m_haveBoard) {
        bool sameGame = true;
        for (int Y = 1; Y <= 10 && sameGame; ++Y) {
            for (int X = 1; X <= 10 && sameGame; ++X) {
                const bool hit = m_state.HimShots(X, Y) == 1 && m_state.HimBoard(X, Y) == 1;
                sameGame = hit || values[game::Grid::index(X, Y)] == m_state.HimBoard(X, Y);
            }
        }
        if (!sameGame) {
            // Everything of the old game goes; the fleet and its board text stay, and so does
            // the move that this connection's "Ready" gave.
            game::GameState fresh;
            // Just these three fields outlive the assignment below, so a new field of GameState
            // that must survive a new game has to be copied here too.
            fresh.MyShips = m_state.MyShips;
            fresh.MyBoardText = m_state.MyBoardText;
            fresh.PlacedCount = m_state.PlacedCount;
            m_state = fresh;
            m_over = false;
            m_log.clear();
            m_theirShots = 0;
            ClientEvent event;
            event.kind = ClientEvent::Kind::NewGame;
            events.push_back(event);
        }
    }
    // This has to follow the reset, which would otherwise wipe the board just stored.
    game::storeOpponentBoard(m_state, values);
    m_opponentBoard = message;
    m_haveBoard = true;
    m_boardThisConnection = true;
}

void ClientGame::takeReport(const std::string& message, std::vector<ClientEvent>& events) {
    // Trusted as it stands: the letter counts whatever the own fleet holds at the cell.
    if (message.empty()) {
        return;
    }
    // Logged before it is known to be readable, so that a replay also restores the LastResult an
    // unreadable report leaves. An empty message never gets here, and restored refuses one.
    m_log.add({false, {}, message});
    const ShotReport report = readShotReport(message);
    if (!report.readable) {
        // Not a report after all; the letter is all that can be taken from it.
        m_state.LastResult = std::string(1, report.letter);
        return;
    }
    ++m_theirShots;
    const game::IncomingResolution resolution = game::applyIncomingReport(m_state, report.letter);
    // A miss gives us the move; the other outcomes leave m_ourMove as it stands.
    if (resolution.outcome == game::ShotOutcome::Miss) {
        m_ourMove = true;
    }
    ClientEvent event;
    event.kind = ClientEvent::Kind::TheirShot;
    event.X = report.X;
    event.Y = report.Y;
    event.outcome = resolution.outcome;
    event.lost = resolution.lost;
    // `lost` is true only for the report that reaches exactly twenty hits, so the OR keeps the
    // game over when more reports follow.
    m_over = m_over || resolution.lost;
    events.push_back(event);
}

ClientShot ClientGame::fire(float x, float y) {
    ClientShot shot;
    shot.cell = game::cellAt(x, y);
    // Written before the checks, so a refused shot changes ShotPos too. Slot 1 holds X and slot 2
    // holds Y.
    m_state.ShotPos[1] = static_cast<float>(shot.cell.X);
    m_state.ShotPos[2] = static_cast<float>(shot.cell.Y);
    if (!m_boardThisConnection) {
        shot.refusal = ClientShot::Refusal::NoOpponent;
        return shot;
    }
    if (!m_ourMove) {
        shot.refusal = ClientShot::Refusal::NotOurMove;
        return shot;
    }
    if (!game::Grid::onBoard(shot.cell.X, shot.cell.Y)) {
        shot.refusal = ClientShot::Refusal::OffBoard; // a stray point must not index the grids
        return shot;
    }
    if (m_state.HimShots(shot.cell.X, shot.cell.Y) == 1) {
        shot.refusal = ClientShot::Refusal::AlreadyFired;
        return shot;
    }
    // From here the shot counts. Refused shots return earlier and never enter the log, which lets
    // restored treat a refusal during replay as a bad text.
    ++m_state.ShotCount;
    m_log.add({true, shot.cell, {}});
    const game::ShotResolution resolution = game::resolveShot(m_state, shot.cell.X, shot.cell.Y);
    // Marked after the judgement, so resolveShot still finds the cell not fired at; the mark is
    // what refuses a second shot there.
    m_state.HimShots(shot.cell.X, shot.cell.Y) = 1;
    shot.outcome = resolution.outcome;
    shot.won = resolution.won;
    // Winning gives up the move as well, so the next shot is refused as NotOurMove unless
    // something hands the move back.
    if (resolution.outcome == game::ShotOutcome::Miss || resolution.won) {
        m_ourMove = false;
    }
    m_over = m_over || resolution.won;
    shot.message = ShotMessage(game::letterOf(resolution.outcome), shot.cell.X, shot.cell.Y);
    return shot;
}

// The boards, the log and m_over stay, so a new connection can carry on the same game. Shots are
// refused until a board arrives again, and takeBoard then decides whether it belongs to this game.
void ClientGame::connectionEnded() {
    m_boardThisConnection = false;
    m_heardThisConnection = false;
    m_ourMove = false; // the next "Ready" gives it back
}

namespace {

// The first line of a saved game, with the version of its format.
constexpr std::string_view SavedHeader = "veltarin client game 1";

} // namespace

std::string ClientGame::saved() const {
    if (m_state.MyBoardText.empty() || m_log.overflowed()) {
        return {};
    }
    std::string text(SavedHeader);
    text += "\nfleet " + m_state.MyBoardText + '\n';
    if (m_haveBoard) {
        // The opponent's bytes are encoded, as a raw line break among them would split the line.
        // The board goes before the shots because restored accepts no "ours" line without it.
        text += "board " + hexOf(m_opponentBoard) + '\n';
    }
    for (const LoggedShot& shot : m_log.entries()) {
        if (shot.ours) {
            text +=
                "ours " + std::to_string(shot.cell.X) + ' ' + std::to_string(shot.cell.Y) + '\n';
        } else {
            text += "theirs " + hexOf(shot.report) + '\n';
        }
    }
    return text;
}

std::optional<ClientGame> ClientGame::restored(std::string_view text,
                                               std::vector<ReplayedShot>* replay) {
    // The braces matter: with parentheses this would declare a function instead of a stream.
    std::istringstream lines{std::string(text)};
    std::string line;
    if (!std::getline(lines, line) || line != SavedHeader) {
        return std::nullopt;
    }
    ClientGame game;
    bool haveFleet = false;
    while (std::getline(lines, line)) {
        // A line without a blank becomes a key with an empty value.
        const std::size_t blank = line.find(' ');
        const std::string key = line.substr(0, blank);
        const std::string value =
            blank == std::string::npos ? std::string() : line.substr(blank + 1);
        if (key == "fleet") {
            if (haveFleet || value.size() != 100 ||
                value.find_first_not_of("01") != std::string::npos) {
                return std::nullopt;
            }
            // There is no painted board here, so startGame gets a reader that answers from the
            // saved digits, rows from the top: cell (3, 7) is digit (7 - 1) * 10 + 3 - 1 = 62.
            game.startGame([&value](float x, float y) {
                const game::Cell cell = game::cellAt(x, y);
                if (!game::Grid::onBoard(cell.X, cell.Y)) {
                    return game::ColorWater;
                }
                return value[static_cast<std::size_t>((cell.Y - 1) * 10 + cell.X - 1)] == '1'
                           ? game::ColorShip
                           : game::ColorWater;
            });
            game.m_state.PlacedCount = static_cast<std::int16_t>(std::ranges::count(value, '1'));
            haveFleet = true;
        } else if (!haveFleet && (key == "board" || key == "ours" || key == "theirs")) {
            return std::nullopt; // a game begins with its fleet
        } else if (key == "board") {
            const std::optional<std::string> board = bytesOf(value);
            // A second board is refused, so the replay never takes the new-game path of takeBoard,
            // which would clear the shots already played.
            if (!board || game.m_haveBoard || classify(*board) != MessageKind::Board) {
                return std::nullopt;
            }
            // Going through receive also sets m_boardThisConnection, without which fire would
            // refuse every replayed shot.
            game.receive({*board});
        } else if (key == "ours") {
            std::istringstream numbers(value);
            int X = 0;
            int Y = 0;
            if (!(numbers >> X >> Y) || !game.m_haveBoard) {
                return std::nullopt;
            }
            // "Ready" messages are not logged, so the move one of them gave has to be set by hand.
            game.m_ourMove = true; // it was ours: the shot was fired
            // Half a unit back from the cell's number aims at its middle: (3, 7) is fired at the
            // point (2.5, 6.5).
            const ClientShot shot =
                game.fire(static_cast<float>(X) - 0.5F, static_cast<float>(Y) - 0.5F);
            // A cell off the board or one given twice ends up here and rejects the whole text.
            if (shot.refusal != ClientShot::Refusal::None) {
                return std::nullopt;
            }
            if (replay != nullptr) {
                replay->push_back({true, shot, {}});
            }
        } else if (key == "theirs") {
            const std::optional<std::string> report = bytesOf(value);
            if (!report || report->empty() || classify(*report) != MessageKind::Shot) {
                return std::nullopt;
            }
            // An unreadable report yields no event; it is logged again but adds nothing to
            // `replay`.
            for (const ClientEvent& event : game.receive({*report})) {
                if (replay != nullptr && event.kind == ClientEvent::Kind::TheirShot) {
                    replay->push_back({false, {}, event});
                }
            }
        }
    }
    if (!haveFleet) {
        return std::nullopt;
    }
    // Not connected: the next connection's "Ready" and board go on with it.
    game.m_boardThisConnection = false;
    // m_ourMove keeps what the last replayed shot left, which connectionEnded would have cleared.
    // Until a board comes, fire still refuses with NoOpponent.
    game.m_heardThisConnection = false;
    return game;
}

} // namespace protocol
