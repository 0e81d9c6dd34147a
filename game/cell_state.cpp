/*
 * Keeps the known state of the board's cells and turns shot outcomes into such states. A kill
 * spreads from its cell over the joined hits, so one recordShot call can change a whole ship.
 * Cells off the board read as the start state, and writes to them are dropped.
 */
#include "game/cell_state.h"

#include <algorithm>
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
    // A miss or hit touches one cell; repeating the same result returns an empty list.
    if (judged != CellState::Sunk) {
        if (at(cell) != judged) {
            set(cell, judged);
            changed.push_back(cell);
        }
        return changed;
    }
    // The ship: the kill's cell and the hit cells reached from it through sides.
    std::vector<Cell> pending{cell};
    set(cell, CellState::Hit);
    // The kill's cell was set to Hit beforehand because the loop takes only Hit cells, whatever
    // that cell held before.
    while (!pending.empty()) {
        const Cell c = pending.back();
        pending.pop_back();
        // In a 2x2 block of hits, two neighbours can push the same cell; the second pop finds it
        // Sunk, so it is listed once.
        if (at(c) != CellState::Hit) {
            continue;
        }
        set(c, CellState::Sunk);
        changed.push_back(c);
        for (const Cell next :
             {Cell{c.X - 1, c.Y}, Cell{c.X + 1, c.Y}, Cell{c.X, c.Y - 1}, Cell{c.X, c.Y + 1}}) {
            if (Grid::onBoard(next.X, next.Y) && at(next) == CellState::Hit) {
                pending.push_back(next);
            }
        }
    }
    // The stack yields cells in flood order; sorting by index makes the result independent of
    // where the kill fell.
    std::sort(changed.begin(), changed.end(),
              [](Cell a, Cell b) { return Grid::index(a.X, a.Y) < Grid::index(b.X, b.Y); });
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

std::optional<CellState> stateAfter(IncomingOutcome outcome) {
    switch (outcome) {
    case IncomingOutcome::Miss:
        return CellState::Miss;
    case IncomingOutcome::Hit:
        return CellState::Hit;
    case IncomingOutcome::Kill:
        return CellState::Sunk;
    case IncomingOutcome::Other:
        break;
    }
    return std::nullopt;
}

std::optional<Cell> wholeCellOf(float X, float Y) {
    // The negated range test also rejects NaN, and it bounds the casts below: 3.0 passes, 3.5 and
    // 11.0 give nullopt.
    if (!(X >= 1.0f && X <= 10.0f && Y >= 1.0f && Y <= 10.0f) || std::floor(X) != X ||
        std::floor(Y) != Y) {
        return std::nullopt;
    }
    return Cell{static_cast<int>(X), static_cast<int>(Y)};
}

} // namespace game
