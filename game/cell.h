// A cell of the board and the step from a board point to the cell under it.
#pragma once

#include <cmath>

namespace game {

// A cell addressed as in the grids: X the column and Y the row, 1..10 on the board.
struct Cell {
    int X = 0;
    int Y = 0;
    friend bool operator==(const Cell&, const Cell&) = default;
};

// The cell under board point (x, y): (floor(x) + 1, floor(y) + 1). A point on a grid line belongs
// to the cell right of it (below it). Points off the board give cells off it, never a cell on it,
// so callers that take any point check Grid::onBoard.
inline Cell cellAt(float x, float y) {
    return {static_cast<int>(std::floor(x)) + 1, static_cast<int>(std::floor(y)) + 1};
}

} // namespace game
