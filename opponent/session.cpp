#include "opponent/session.h"

#include "game/random.h"
#include "game/random_fleet.h"

#include <algorithm>
#include <random>

namespace opponent {

namespace {

// The fleet and the player draw from separate streams so that a change in how many numbers the
// fleet draw uses does not change the shots.
game::Grid fleetFor(std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    return game::randomClassicFleet(rng);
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
    : m_fleet(fleetFor(seed)), m_seed(seed), m_options(player), m_game(m_fleet),
      m_player(freshPlayer()) {}

ai::ComputerPlayer Session::freshPlayer() {
    const std::uint64_t first = m_seed ^ 0x9e3779b97f4a7c15ULL;
    if (m_games == 0) {
        return ai::ComputerPlayer(first, m_options);
    }
    // A game begun anew against the same fleet must not open with the same shots.
    std::uint64_t state = first + m_games;
    return ai::ComputerPlayer(game::splitmix64(state), m_options);
}

protocol::ServerGame::Writes Session::open() {
    return m_game.connectPlayer();
}

void Session::close() {
    m_game.disconnectPlayer();
}

protocol::ServerGame::Writes Session::receive(const std::vector<std::string>& messages) {
    for (const protocol::PlayerEvent& event : m_game.receive(messages)) {
        if (event.kind == protocol::PlayerEvent::Kind::Board && event.newGame) {
            beganAnew();
        }
    }
    return m_game.takeWrites();
}

void Session::beganAnew() {
    ++m_games;
    m_player = freshPlayer();
    m_endTaken = false;
}

Wake Session::pending() const {
    return m_game.canFire() ? Wake::Think : Wake::None;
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
    // The player promises a fresh cell; should it ever break that, the game still goes on with
    // the first cell left (there is one: the game lets us fire only while one is left).
    for (int Y = 1; Y <= 10; ++Y) {
        for (int X = 1; X <= 10; ++X) {
            if (!m_game.firedAt({X, Y})) {
                return {X, Y};
            }
        }
    }
    return cell;
}

std::string Session::wake() {
    if (pending() != Wake::Think) {
        return {}; // a timer that outlived the reason it was set
    }
    const game::Cell cell = chooseCell();
    const protocol::OurShot shot = m_game.fire(cell);
    record(cell, shot);
    return shot.report;
}

void Session::record(game::Cell cell, const protocol::OurShot& shot) {
    if (shot.refusal == protocol::Refusal::None) {
        m_player.record(cell, shot.outcome);
    }
}

} // namespace opponent
