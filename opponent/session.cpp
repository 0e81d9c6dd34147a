#include "opponent/session.h"

#include "opponent/ai/fleet.h"

#include <cmath>
#include <limits>
#include <random>

namespace opponent {

namespace {

// A client may send reports for as long as it stays connected; the counters stop at their
// maximum instead of wrapping.
void countUp(int& counter) {
    if (counter < std::numeric_limits<int>::max()) {
        ++counter;
    }
}

// The fleet and the player draw from separate streams so that a change in how many numbers the
// fleet draw uses does not change the shots.
game::Grid fleetFor(std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    return ai::randomClassicFleet(rng);
}

std::uint64_t playerSeed(std::uint64_t seed) {
    return seed ^ 0x9e3779b97f4a7c15ULL;
}

// A report's coordinate names one of our cells only when it is a whole number from 1 to 10.
bool wholeCell(double v) {
    return v >= 1 && v <= 10 && std::floor(v) == v;
}

} // namespace

Session::Session(std::uint64_t seed, const ai::PlayerOptions& player)
    : m_fleet(fleetFor(seed)), m_player(playerSeed(seed), player) {}

std::string Session::open() {
    return std::string(net::WaitMessage);
}

Wake Session::pending() const {
    switch (m_phase) {
    case Phase::Opening:
    case Phase::ReadySent:
        return Wake::Soon;
    case Phase::Playing:
        break;
    }
    const bool cellsLeft = m_shots < 100;
    if (m_result == Result::Playing && m_ourMove && m_haveClientBoard && cellsLeft) {
        return Wake::Think;
    }
    return Wake::None;
}

std::string Session::wake() {
    switch (m_phase) {
    case Phase::Opening:
        m_phase = Phase::ReadySent;
        return std::string(net::ReadyMessage);
    case Phase::ReadySent:
        m_phase = Phase::Playing;
        return net::BoardMessage(m_fleet);
    case Phase::Playing:
        break;
    }
    if (pending() != Wake::Think) {
        return {}; // a timer that outlived the reason it was set
    }
    return fire();
}

void Session::receive(std::string_view bytes) {
    for (const std::string& message : m_decoder.feed(bytes)) {
        handle(message);
    }
}

void Session::handle(const std::string& message) {
    if (m_result != Result::Playing) {
        return;
    }
    switch (net::classify(message)) {
    case net::MessageKind::Board:
        takeBoard(message);
        break;
    case net::MessageKind::Shot:
        takeReport(message);
        break;
    case net::MessageKind::Ready:
    case net::MessageKind::Wait:
        break; // our own words; a client has no business sending them
    }
}

void Session::takeBoard(std::string_view message) {
    const auto values = net::readBoard(message);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::int16_t ship = values[i] == 1 ? 1 : 0;
        m_clientBoard.cells[i] = ship;
        // A cell we fired at keeps its judgement; a replaced board must not undo counted hits.
        m_clientIntact.cells[i] = m_fired.cells[i] == 1 ? 0 : ship;
    }
    m_haveClientBoard = true;
}

void Session::takeReport(std::string_view message) {
    const net::ShotReport report = net::readShotReport(message);
    if (!report.readable) {
        return;
    }
    switch (report.letter) {
    case 'N':
        countUp(m_clientShots);
        m_ourMove = true;
        return;
    case 'R':
    case 'Y':
        break;
    default:
        return;
    }
    countUp(m_clientShots);
    countUp(m_clientHits);
    m_ourMove = false;
    if (wholeCell(report.X) && wholeCell(report.Y)) {
        m_hitsOnFleet(static_cast<int>(report.X), static_cast<int>(report.Y)) = 1;
    }
    if (report.letter == 'Y' && m_clientHits == game::FleetCells) {
        m_result = Result::Lost;
    }
}

game::Cell Session::chooseCell() {
    const game::Cell cell = m_player.nextShot();
    if (game::Grid::onBoard(cell.X, cell.Y) && m_fired(cell.X, cell.Y) == 0) {
        return cell;
    }
    // The player promises a fresh cell; should it ever break that, the game still goes on.
    for (int Y = 1; Y <= 10; ++Y) {
        for (int X = 1; X <= 10; ++X) {
            if (m_fired(X, Y) == 0) {
                return {X, Y};
            }
        }
    }
    return {1, 1}; // unreachable: pending() stops the shots once every cell is fired at
}

std::string Session::fire() {
    const game::Cell cell = chooseCell();
    m_fired(cell.X, cell.Y) = 1;
    ++m_shots;
    const game::ShotOutcome outcome = game::judgeShot(m_clientBoard, m_clientIntact, cell);
    m_player.record(cell, outcome);
    if (outcome == game::ShotOutcome::Miss) {
        m_ourMove = false;
    } else {
        ++m_hits;
    }
    if (outcome == game::ShotOutcome::Kill && m_hits == game::FleetCells) {
        m_result = Result::Won;
    }
    return net::ShotMessage(game::letterOf(outcome), cell.X, cell.Y);
}

} // namespace opponent
