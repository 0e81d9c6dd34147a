// What a player knows of each cell of a board, as the window has shown it: the facts that a cell's
// name and its mark above the picture say, so that neither has to be told from the colour alone.
// Plain C++: the window records each fact as it paints it, and the board surface names and marks
// the cells from the record.
#pragma once

#include "game/battle.h"
#include "game/grid.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace game {

// Which player's board a record describes: the own fleet, or the opponent's board fired at.
enum class BoardSide : std::uint8_t { Own, Opponent };

enum class CellState : std::uint8_t {
    Water,      // own board: no ship there, not fired at
    OwnShip,    // own board: a ship cell, not hit
    NotFiredAt, // opponent's board: not fired at yet
    Miss,       // fired at, water
    Hit,        // fired at, a ship cell, its ship still afloat
    Sunk,       // fired at, a ship cell of a ship that has sunk
    ShipShown,  // opponent's board: a ship cell never hit, shown when the game was lost
};

// The record of one board, by cell (X, Y), both 1..10.
class CellStates {
public:
    explicit CellStates(BoardSide side = BoardSide::Own) : m_side(side) { clear(); }

    BoardSide side() const { return m_side; }
    // What a cell of this side holds before anything is placed or fired.
    CellState startState() const {
        return m_side == BoardSide::Own ? CellState::Water : CellState::NotFiredAt;
    }
    // Every cell back to the start state.
    void clear() { m_cells.fill(startState()); }

    // Cells off the board read as the start state and are never written.
    CellState at(Cell cell) const;
    void set(Cell cell, CellState state);

    // Records a shot judged at `cell`: a miss, a hit, or a hit that sank its ship. A kill turns
    // the ship that the game's ship search (game::shipCells) finds among the hit cells into Sunk:
    // a ship sinks only when all of its cells are hit, and ships never touch, so those are the
    // ship's cells. Returns the cells whose state changed, in rows from the top; a cell off the
    // board changes nothing.
    std::vector<Cell> recordShot(Cell cell, CellState judged);

private:
    BoardSide m_side;
    std::array<CellState, 100> m_cells{};
};

// The state a judged shot leaves in its cell: Miss, Hit, or Sunk for a kill.
CellState stateAfter(ShotOutcome outcome);

// The cell a painted square (X - 1, Y - 1)..(X, Y) covers exactly, when X and Y are whole and on
// the board: a report's numbers may be fractional or off it, and then name no one cell.
std::optional<Cell> wholeCellOf(float X, float Y);

} // namespace game
