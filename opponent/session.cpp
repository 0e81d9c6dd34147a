#include "opponent/session.h"

#include "game/random.h"
#include "opponent/ai/random_fleet.h"

#include <algorithm>
#include <random>

namespace opponent {

namespace {

// The fleet and the player draw from separate streams so that a change in how many numbers the
// fleet draw uses does not change the shots.
game::Grid fleetFor(std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    return ai::randomClassicFleet(rng);
}

} // namespace

std::chrono::milliseconds ThinkPace::next(std::chrono::milliseconds base) {
    const std::int64_t spread = base.count() / 5;
    if (spread <= 0) {
        return base;
    }
    const auto range = static_cast<std::uint32_t>(std::min<std::int64_t>(2 * spread + 1, 1 << 30));
    const std::uint32_t draw = game::below(
        range, [this] { return static_cast<std::uint32_t>(game::splitmix64(m_state) >> 32); });
    return base + std::chrono::milliseconds(static_cast<std::int64_t>(draw) - range / 2);
}

Session::Session(std::uint64_t seed, const ai::PlayerOptions& player)
    : m_fleet(fleetFor(seed)), m_seed(seed), m_options(player), m_player(freshPlayer()) {}

ai::ComputerPlayer Session::freshPlayer() {
    const std::uint64_t first = m_seed ^ 0x9e3779b97f4a7c15ULL;
    if (m_games == 0) {
        return ai::ComputerPlayer(first, m_options);
    }
    // A game begun anew against the same fleet must not open with the same shots.
    std::uint64_t state = first + m_games;
    return ai::ComputerPlayer(game::splitmix64(state), m_options);
}

std::string Session::open() {
    m_queue.clear();
    if (m_game.boardsExchanged()) {
        // A game the client left. The game that a different board would begin opens as the game
        // left does, and a game that has ended still shows its board: "Ready" and our board.
        m_heldBoard = m_game.playerBoard();
        m_fresh.emplace(m_fleet);
        writeOut(m_fresh->connectPlayer());
        m_game.connectPlayer();
    } else {
        writeOut(m_game.connectPlayer());
    }
    return nextQueued();
}

std::string Session::nextQueued() {
    if (m_queue.empty()) {
        return {};
    }
    std::string next = std::move(m_queue.front());
    m_queue.pop_front();
    return next;
}

void Session::close() {
    m_game.disconnectPlayer();
    m_fresh.reset();
    m_queue.clear();
}

void Session::writeOut(const protocol::ServerGame::Writes& writes) {
    m_queue.insert(m_queue.end(), writes.begin(), writes.end());
}

void Session::receive(std::string_view bytes) {
    if (!m_fresh) {
        m_game.receive(bytes);
        return;
    }
    bool boardCame = false;
    for (const protocol::PlayerEvent& event : m_fresh->receive(bytes)) {
        boardCame = boardCame || event.kind == protocol::PlayerEvent::Kind::Board;
    }
    m_game.receive(bytes);
    if (!boardCame) {
        return;
    }
    // Both games have taken the same bytes, so either can go on. The board that counts is the
    // last one of this arrival, should it hold several: the one both games now judge against.
    if (m_fresh->playerBoard() != m_heldBoard) {
        m_game = std::move(*m_fresh);
        ++m_games;
        m_player = freshPlayer();
        m_endTaken = false;
    }
    m_fresh.reset();
}

Wake Session::pending() const {
    if (!m_queue.empty() || (m_game.playerConnected() && !m_game.fleetPlaced())) {
        return Wake::Soon;
    }
    // On a return, no shot before the client's board says which game goes on.
    if (!m_fresh && m_game.canFire()) {
        return Wake::Think;
    }
    return Wake::None;
}

std::string Session::wake() {
    if (m_queue.empty() && m_game.playerConnected() && !m_game.fleetPlaced()) {
        // Our fleet goes out only now, so that "Wait" travels on its own before "Ready".
        writeOut(m_game.placeFleet(m_fleet));
    }
    if (!m_queue.empty()) {
        return nextQueued();
    }
    if (pending() != Wake::Think) {
        return {}; // a timer that outlived the reason it was set
    }
    return fire();
}

bool Session::takeEnd() {
    if (m_endTaken || result() == Result::Playing) {
        return false;
    }
    m_endTaken = true;
    return true;
}

game::Cell Session::chooseCell() {
    const game::Cell cell = m_player.nextShot();
    if (game::Grid::onBoard(cell.X, cell.Y) && !m_game.firedAt(cell)) {
        return cell;
    }
    // The player promises a fresh cell; should it ever break that, the game still goes on.
    for (int Y = 1; Y <= 10; ++Y) {
        for (int X = 1; X <= 10; ++X) {
            if (!m_game.firedAt({X, Y})) {
                return {X, Y};
            }
        }
    }
    return {1, 1}; // unreachable: the game lets us fire only while a cell is left
}

std::string Session::fire() {
    const game::Cell cell = chooseCell();
    const protocol::OurShot shot = m_game.fire(cell);
    if (shot.refusal != protocol::Refusal::None) {
        return {}; // unreachable: pending() asked the game, and chooseCell() a fresh cell
    }
    m_player.record(cell, shot.outcome);
    return shot.report;
}

} // namespace opponent
