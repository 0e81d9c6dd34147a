/*
 * Keeps what is known of each cell of one board and turns judged shots into state changes.
 * stateAfter maps an outcome to the state that recordShot takes, and recordShot hands back the
 * cells it changed. For a kill it reuses shipCells on a grid of the hit cells to find the whole
 * ship.
 */
#include "game/cell_state.h"

#include <cmath>

namespace game {

CellState CellStates::at(Cell cell) const {
    if (!Grid::onBoard(cell.X, cell.Y)) {
        return startState();
    }
    return m_cells[Grid::index(cell.X, cell.Y)];
}

void CellStates::set(Cell cell, CellState state) {
    if (Grid::onBoard(cell.X, cell.Y)) {
        m_cells[Grid::index(cell.X, cell.Y)] = state;
    }
}

std::vector<Cell> CellStates::recordShot(Cell cell, CellState judged) {
    std::vector<Cell> changed;
    if (!Grid::onBoard(cell.X, cell.Y)) {
        return changed;
    }
    if (judged != CellState::Sunk) {
        // The same result recorded twice reports no change.
        if (at(cell) != judged) {
            set(cell, judged);
            changed.push_back(cell);
        }
        return changed;
    }
    // The ship: the kill's cell and the hit cells joined to it through sides. A cell sunk before
    // belongs to another ship, which ships that never touch keep apart.
    set(cell, CellState::Hit);
    // With hits at (2, 5) and (3, 5), a kill at (4, 5) turns all three to Sunk and returns them.
    Grid hits;
    for (int Y = 1; Y <= 10; ++Y) {
        for (int X = 1; X <= 10; ++X) {
            hits(X, Y) = at({X, Y}) == CellState::Hit ? 1 : 0;
        }
    }
    for (const Cell c : shipCells(hits, cell)) {
        set(c, CellState::Sunk);
        changed.push_back(c);
    }
    return changed;
}

CellState stateAfter(ShotOutcome outcome) {
    switch (outcome) {
    case ShotOutcome::Miss:
        return CellState::Miss;
    case ShotOutcome::Hit:
        return CellState::Hit;
    case ShotOutcome::Kill:
        return CellState::Sunk;
    }
    return CellState::Miss;
}

std::optional<Cell> wholeCellOf(float X, float Y) {
    // The range is tested in negated form so that NaN, which fails every comparison, is turned
    // away too; 2.5 passes the range but not the floor test.
    if (!(X >= 1.0f && X <= 10.0f && Y >= 1.0f && Y <= 10.0f) || std::floor(X) != X ||
        std::floor(Y) != Y) {
        return std::nullopt;
    }
    return Cell{static_cast<int>(X), static_cast<int>(Y)};
}

} // namespace game
