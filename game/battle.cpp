#include "game/battle.h"

#include <cmath>
#include <limits>

namespace game {

Cell cellAt(float x, float y) {
    return {static_cast<int>(std::floor(x)) + 1, static_cast<int>(std::floor(y)) + 1};
}

char letterOf(ShotOutcome outcome) {
    switch (outcome) {
    case ShotOutcome::Miss:
        return 'N';
    case ShotOutcome::Hit:
        return 'R';
    case ShotOutcome::Kill:
        return 'Y';
    }
    return 'N';
}

bool sinksShip(const Grid& board, const Grid& intact, int X, int Y) {
    static constexpr int Directions[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (const auto& d : Directions) {
        for (int cx = X + d[0], cy = Y + d[1]; Grid::onBoard(cx, cy) && board(cx, cy) == 1;
             cx += d[0], cy += d[1]) {
            if (intact(cx, cy) == 1) {
                return false;
            }
        }
    }
    return intact(X, Y) != 1;
}

ShotResolution resolveShot(GameState& state, int X, int Y) {
    ShotResolution result;
    if (state.HimShips(X, Y) == 1) {
        state.HimShips(X, Y) = 0;
        ++state.HitsOnHim;
        result.outcome =
            sinksShip(state.HimBoard, state.HimShips, X, Y) ? ShotOutcome::Kill : ShotOutcome::Hit;
        result.won = result.outcome == ShotOutcome::Kill && state.HitsOnHim == FleetCells;
    }
    state.LastResult.assign(1, letterOf(result.outcome));
    return result;
}

void storeOpponentBoard(GameState& state, const std::array<std::int16_t, 100>& values) {
    state.HimShips.cells = values;
    state.HimBoard.cells = values;
}

IncomingResolution applyIncomingReport(GameState& state, char letter) {
    IncomingResolution result;
    state.LastResult = std::string(1, letter);
    switch (letter) {
    case 'N':
        result.outcome = IncomingOutcome::Miss;
        return result;
    case 'R':
        result.outcome = IncomingOutcome::Hit;
        break;
    case 'Y':
        result.outcome = IncomingOutcome::Kill;
        break;
    default:
        return result;
    }
    // A peer may report hits without end; the count saturates rather than wrap to negative.
    if (state.HitsOnMe < std::numeric_limits<std::int16_t>::max()) {
        ++state.HitsOnMe;
    }
    result.lost = result.outcome == IncomingOutcome::Kill && state.HitsOnMe == FleetCells;
    return result;
}

std::vector<Cell> survivingShips(const GameState& state) {
    std::vector<Cell> cells;
    for (int Y = 1; Y <= 10; ++Y) {
        for (int X = 1; X <= 10; ++X) {
            if (state.HimShips(X, Y) == 1) {
                cells.push_back({X, Y});
            }
        }
    }
    return cells;
}

} // namespace game
