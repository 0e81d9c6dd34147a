#include "protocol/server_game.h"

#include <cmath>
#include <limits>
#include <sstream>
#include <utility>

namespace protocol {

namespace {

// A report's coordinate names one of our cells only when it is a whole number from 1 to 10.
bool wholeCell(double v) {
    return v >= 1 && v <= 10 && std::floor(v) == v;
}

// A player may report for as long as it stays connected; the count stops instead of wrapping.
void countUp(int& counter) {
    if (counter < std::numeric_limits<int>::max()) {
        ++counter;
    }
}

} // namespace

ServerGame::Writes ServerGame::placeFleet(const game::Grid& fleet) {
    if (m_fleetPlaced) {
        return {};
    }
    m_fleetPlaced = true;
    m_state.MyShips = fleet;
    m_state.MyBoardText = BoardMessage(fleet);
    m_fleetCells = 0;
    for (const std::int16_t cell : fleet.cells) {
        m_fleetCells += cell == 1 ? 1 : 0;
    }
    if (m_connected && m_result == GameResult::Playing) {
        return open(); // the player got "Wait" and waits for us
    }
    return {};
}

ServerGame::Writes ServerGame::connectPlayer() {
    if (m_connected) {
        return {};
    }
    m_connected = true;
    if (m_result != GameResult::Playing) {
        return {};
    }
    if (!m_fleetPlaced) {
        return {std::string(WaitMessage)};
    }
    return open();
}

ServerGame::Writes ServerGame::open() {
    m_opened = true;
    // The client takes the move on every "Ready", so on a return as well.
    m_ourMove = false;
    return {std::string(ReadyMessage)};
}

ServerGame::Writes ServerGame::sendBoard() {
    if (!m_connected || !m_opened || m_boardSent) {
        return {};
    }
    m_boardSent = true;
    return {m_state.MyBoardText};
}

ServerGame::Writes ServerGame::takeWrites() {
    return std::exchange(m_writes, {});
}

bool ServerGame::awaitingPlayerBoard() const {
    return m_connected && m_opened && !m_boardThisConnection && m_result == GameResult::Playing;
}

void ServerGame::disconnectPlayer() {
    m_connected = false;
    m_opened = false;
    m_boardSent = false;
    m_writes.clear();
    m_boardThisConnection = false;
    m_ourMove = false; // nobody to send a shot to; "Ready" gives the move back to the player
}

game::Grid ServerGame::playerBoardOf(std::string_view message) {
    game::Grid board;
    board.cells = readBoard(message);
    for (std::int16_t& v : board.cells) {
        v = v == 1 ? 1 : 0; // only the digit 1 is a ship cell
    }
    return board;
}

std::vector<PlayerEvent> ServerGame::receive(const std::vector<std::string>& messages) {
    std::vector<PlayerEvent> events;
    if (!m_connected) {
        return events;
    }
    for (const std::string& message : messages) {
        if (m_result != GameResult::Playing) {
            break;
        }
        switch (classify(message)) {
        case MessageKind::Board:
            takeBoard(message, events);
            break;
        case MessageKind::Shot:
            takeReport(message, events);
            break;
        case MessageKind::Ready:
        case MessageKind::Wait:
            break; // our own words; a player has no business sending them
        }
    }
    return events;
}

void ServerGame::takeBoard(std::string_view message, std::vector<PlayerEvent>& events) {
    if (!m_opened) {
        return; // a client sends its board only in answer to "Ready"
    }
    const std::array<std::int16_t, 100> values = playerBoardOf(message).cells;
    PlayerEvent event;
    event.kind = PlayerEvent::Kind::Board;
    event.boardChanged = m_haveBoard && values != m_state.HimBoard.cells;
    event.newGame = event.boardChanged && !m_boardThisConnection;
    if (event.newGame) {
        // A player back with another fleet started its program anew: the game it left cannot go
        // on against a fleet it no longer has, so a new one begins against the same fleet of ours.
        restart();
    }
    // The cells we fired at keep their judgement, so the hits counted so far stay true.
    game::storeOpponentBoard(m_state, values);
    m_log.add({Logged::Kind::Board, std::string(message), {}});
    m_haveBoard = true;
    m_boardThisConnection = true;
    events.push_back(event);
    // Ours answers the player's, so the two can never reach the player in one arrival.
    const Writes board = sendBoard();
    m_writes.insert(m_writes.end(), board.begin(), board.end());
}

void ServerGame::restart() {
    game::GameState fresh;
    fresh.MyShips = m_state.MyShips;
    fresh.MyBoardText = m_state.MyBoardText;
    m_state = fresh;
    m_hitsOnFleet = {};
    m_fleetCellsHit = 0;
    m_result = GameResult::Playing;
    m_playerShots = 0;
    m_ourMove = false; // the player has the first move
    m_log.clear();
}

void ServerGame::takeReport(std::string_view message, std::vector<PlayerEvent>& events) {
    if (!m_boardThisConnection) {
        // A client fires only after sending its board on this connection: on a return, reports
        // before it would count in a game its board may yet replace.
        return;
    }
    const ShotReport report = readShotReport(message);
    if (!report.readable ||
        (report.letter != 'N' && report.letter != 'R' && report.letter != 'Y')) {
        return;
    }
    countUp(m_playerShots);
    m_log.add({Logged::Kind::Report, std::string(message), {}});
    const game::IncomingResolution resolution = game::applyIncomingReport(m_state, report.letter);
    PlayerEvent event;
    event.kind = PlayerEvent::Kind::Shot;
    event.letter = report.letter;
    event.X = report.X;
    event.Y = report.Y;
    event.outcome = resolution.outcome; // painted and acted on as the letter says
    if (resolution.outcome == game::ShotOutcome::Miss) {
        m_ourMove = true;
    }
    // The hits are counted by our own board, each ship cell once, whatever the letter: a player
    // that reports hits on water, or the same cell twice, can neither end the game early nor
    // push the count past the end.
    if (wholeCell(report.X) && wholeCell(report.Y)) {
        const int X = static_cast<int>(report.X);
        const int Y = static_cast<int>(report.Y);
        if (m_state.MyShips(X, Y) == 1 && m_hitsOnFleet(X, Y) == 0) {
            m_hitsOnFleet(X, Y) = 1;
            ++m_fleetCellsHit;
            event.lost = m_fleetCellsHit == m_fleetCells;
        }
    }
    if (event.lost) {
        m_result = GameResult::Lost;
        m_ourMove = false;
    }
    events.push_back(event);
}

bool ServerGame::canFire() const {
    // A board of more or fewer than twenty ship cells may leave no winning shot: once every cell
    // has been fired at, there is nothing left to fire at.
    constexpr int Cells = 100;
    return m_result == GameResult::Playing && m_connected && m_boardSent && m_boardThisConnection &&
           m_ourMove && m_state.ShotCount < Cells;
}

bool ServerGame::firedAt(game::Cell cell) const {
    return game::Grid::onBoard(cell.X, cell.Y) && m_state.HimShots(cell.X, cell.Y) == 1;
}

OurShot ServerGame::fire(game::Cell cell) {
    OurShot shot;
    if (!canFire()) {
        shot.refusal = Refusal::NotOurMove;
        return shot;
    }
    if (!game::Grid::onBoard(cell.X, cell.Y)) {
        shot.refusal = Refusal::OffBoard;
        return shot;
    }
    if (firedAt(cell)) {
        shot.refusal = Refusal::AlreadyFired;
        return shot;
    }
    ++m_state.ShotCount;
    m_log.add({Logged::Kind::Ours, {}, cell});
    const game::ShotResolution resolution = game::resolveShot(m_state, cell.X, cell.Y);
    m_state.HimShots(cell.X, cell.Y) = 1;
    shot.outcome = resolution.outcome;
    shot.won = resolution.won;
    if (resolution.outcome == game::ShotOutcome::Miss) {
        m_ourMove = false;
    }
    if (resolution.won) {
        m_result = GameResult::Won;
        m_ourMove = false;
    }
    shot.report = ShotMessage(game::letterOf(resolution.outcome), cell.X, cell.Y);
    return shot;
}

namespace {

// The first line of a saved game, with the version of its format.
constexpr std::string_view SavedHeader = "veltarin server game 1";

} // namespace

std::string ServerGame::saved() const {
    if (!m_fleetPlaced || m_log.overflowed()) {
        return {};
    }
    std::string text(SavedHeader);
    text += "\nfleet " + m_state.MyBoardText + '\n';
    for (const Logged& entry : m_log.entries()) {
        switch (entry.kind) {
        case Logged::Kind::Board:
            text += "board " + hexOf(entry.message) + '\n';
            break;
        case Logged::Kind::Report:
            text += "theirs " + hexOf(entry.message) + '\n';
            break;
        case Logged::Kind::Ours:
            text +=
                "ours " + std::to_string(entry.cell.X) + ' ' + std::to_string(entry.cell.Y) + '\n';
            break;
        }
    }
    return text;
}

std::optional<ServerGame> ServerGame::restored(std::string_view text,
                                               std::vector<ReplayedServerShot>* replay) {
    std::istringstream lines{std::string(text)};
    std::string line;
    if (!std::getline(lines, line) || line != SavedHeader) {
        return std::nullopt;
    }
    ServerGame game;
    while (std::getline(lines, line)) {
        const SavedLine entry = splitLine(line);
        if (entry.key == "fleet") {
            if (game.m_fleetPlaced || entry.value.size() != BoardLength ||
                entry.value.find_first_not_of("01") != std::string::npos) {
                return std::nullopt;
            }
            game.placeFleet(playerBoardOf(entry.value));
            // One connection for the whole replay: each report and shot counts as it did.
            game.connectPlayer();
        } else if (!game.m_fleetPlaced &&
                   (entry.key == "board" || entry.key == "theirs" || entry.key == "ours")) {
            return std::nullopt; // a game begins with its fleet
        } else if (entry.key == "board" || entry.key == "theirs") {
            const std::optional<std::string> message = bytesOf(entry.value);
            const MessageKind wanted =
                entry.key == "board" ? MessageKind::Board : MessageKind::Shot;
            if (!message || message->empty() || classify(*message) != wanted) {
                return std::nullopt;
            }
            const std::size_t before = game.m_log.entries().size();
            const std::vector<PlayerEvent> events = game.receive({*message});
            game.takeWrites();
            if (game.m_log.entries().size() == before) {
                return std::nullopt; // it did not count then either
            }
            for (const PlayerEvent& event : events) {
                if (replay != nullptr && event.kind == PlayerEvent::Kind::Shot) {
                    replay->push_back({false, {}, {}, event});
                }
            }
        } else if (entry.key == "ours") {
            std::istringstream numbers(entry.value);
            game::Cell cell;
            if (!(numbers >> cell.X >> cell.Y)) {
                return std::nullopt;
            }
            const OurShot shot = game.fire(cell);
            if (shot.refusal != Refusal::None) {
                return std::nullopt;
            }
            if (replay != nullptr) {
                replay->push_back({true, cell, shot, {}});
            }
        }
    }
    if (!game.m_fleetPlaced) {
        return std::nullopt;
    }
    game.disconnectPlayer();
    return game;
}

} // namespace protocol
