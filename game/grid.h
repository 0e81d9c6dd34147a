// The board's addressing: a cell, a 10 x 10 grid of values by cell, and the step from a board
// point to the cell under it.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace game {

// A cell addressed as in the grids: X the column and Y the row, 1..10 on the board.
struct Cell {
    int X = 0;
    int Y = 0;
    friend bool operator==(const Cell&, const Cell&) = default;
};

// A 10 x 10 grid of 16-bit values addressed by cell (X, Y), X the column and Y the row, both 1..10.
struct Grid {
    std::array<std::int16_t, 100> cells{};

    std::int16_t& operator()(int X, int Y) { return cells[index(X, Y)]; }
    std::int16_t operator()(int X, int Y) const { return cells[index(X, Y)]; }

    // Callers pass cells from a click or from a 1..10 loop; anything else is a bug here.
    static constexpr std::size_t index(int X, int Y) {
        return static_cast<std::size_t>((Y - 1) * 10 + (X - 1));
    }
    static constexpr bool onBoard(int X, int Y) { return X >= 1 && X <= 10 && Y >= 1 && Y <= 10; }

    friend bool operator==(const Grid&, const Grid&) = default;
};

// The cell under board point (x, y): (floor(x) + 1, floor(y) + 1). A point on a grid line belongs
// to the cell right of it (below it). Points off the board give cells off it, never a cell on it,
// so callers that take any point check Grid::onBoard.
inline Cell cellAt(float x, float y) {
    return {static_cast<int>(std::floor(x)) + 1, static_cast<int>(std::floor(y)) + 1};
}

} // namespace game
