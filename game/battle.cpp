/*
 * Judges shots in both directions and keeps the hit counts in GameState. For the player's shot,
 * resolveShot calls judgeShot, which clears a hit cell and asks sinksShip to check the ship that
 * shipCells finds. Two grids serve this, both filled by storeOpponentBoard: HimBoard keeps the
 * ships whole, while HimShips loses each cell as it is hit. Reports about the own fleet go through
 * applyIncomingReport, which takes the letter as given and judges nothing.
 */
#include "game/battle.h"

#include "game/standard_fleet.h"

#include <array>
#include <cstddef>
#include <limits>

namespace game {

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

std::vector<Cell> shipCells(const Grid& board, Cell cell) {
    // A flood over side neighbours; each cell enters the stack at most once.
    Grid seen;
    // One slot per cell is enough because a cell is marked in seen when it is pushed, not when it
    // is popped.
    std::array<Cell, 100> stack{};
    std::size_t size = 0;
    stack[size++] = cell;
    seen(cell.X, cell.Y) = 1;
    while (size > 0) {
        const Cell c = stack[--size];
        static constexpr Cell Sides[4] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
        for (const Cell& d : Sides) {
            const int nx = c.X + d.X;
            const int ny = c.Y + d.Y;
            // The board test has to come first: index(11, 1) is 10, the slot of (1, 2), so without
            // it the flood would run on into the next row.
            if (Grid::onBoard(nx, ny) && seen(nx, ny) == 0 && board(nx, ny) == 1) {
                seen(nx, ny) = 1;
                stack[size++] = {nx, ny};
            }
        }
    }
    std::vector<Cell> cells;
    for (int Y = 1; Y <= 10; ++Y) {
        for (int X = 1; X <= 10; ++X) {
            if (seen(X, Y) == 1) {
                cells.push_back({X, Y});
            }
        }
    }
    return cells;
}

bool sinksShip(const Grid& board, const Grid& intact, int X, int Y) {
    // The flood runs over the fleet before any hit. With a ship at (3, 1), (4, 1), (5, 1) and (4,
    // 1) already hit, a flood over intact from (5, 1) would never reach (3, 1) and would call the
    // kill too early.
    for (const Cell c : shipCells(board, {X, Y})) {
        if (intact(c.X, c.Y) == 1) {
            return false;
        }
    }
    return true;
}

ShotOutcome judgeShot(const Grid& board, Grid& intact, Cell cell) {
    if (intact(cell.X, cell.Y) != 1) {
        return ShotOutcome::Miss;
    }
    // Cleared before the kill test, or the cell just hit would itself count as intact and no ship
    // could sink.
    intact(cell.X, cell.Y) = 0;
    return sinksShip(board, intact, cell.X, cell.Y) ? ShotOutcome::Kill : ShotOutcome::Hit;
}

ShotResolution resolveShot(GameState& state, int X, int Y) {
    ShotResolution result;
    result.outcome = judgeShot(state.HimBoard, state.HimShips, {X, Y});
    if (result.outcome != ShotOutcome::Miss) {
        ++state.HitsOnHim;
        result.won = result.outcome == ShotOutcome::Kill && state.HitsOnHim == FleetCells;
    }
    state.LastResult.assign(1, letterOf(result.outcome));
    return result;
}

void storeOpponentBoard(GameState& state, const std::array<std::int16_t, 100>& values) {
    for (std::size_t k = 0; k < values.size(); ++k) {
        // A cell fired at keeps its judgement: a server that is connected to again sends its
        // board again, and a hit cell read back as intact would keep its ship from ever sinking.
        state.HimShips.cells[k] = state.HimShots.cells[k] == 1 ? std::int16_t{0} : values[k];
    }
    // Cells already hit stay 1 here, so shipCells can still cross them.
    state.HimBoard.cells = values;
}

IncomingResolution applyIncomingReport(GameState& state, char letter) {
    IncomingResolution result;
    state.LastResult = std::string(1, letter);
    switch (letter) {
    case 'N':
        result.outcome = ShotOutcome::Miss;
        return result;
    case 'R':
        result.outcome = ShotOutcome::Hit;
        break;
    case 'Y':
        result.outcome = ShotOutcome::Kill;
        break;
    default:
        return result;
    }
    // A peer may report hits without end; the count saturates rather than wrap to negative.
    if (state.HitsOnMe < std::numeric_limits<std::int16_t>::max()) {
        ++state.HitsOnMe;
    }
    result.lost = result.outcome == ShotOutcome::Kill && state.HitsOnMe == FleetCells;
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
