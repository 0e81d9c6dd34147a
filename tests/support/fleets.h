// The fleets the tests play with, and the steps between a fleet's board text, its grid and its
// cells. The text is the board as it goes on the wire: row by row from the top, '1' a ship cell.
#pragma once

#include "game/battle.h"
#include "game/grid.h"

#include <string>
#include <string_view>
#include <vector>

namespace testing {

// A classic fleet along rows 1, 3 and 5, no two ships touching: one ship of four, two of three,
// three of two and four of one. The player's fleet in the tests of the window and the fleet of
// the scripted client.
inline constexpr std::string_view ClassicBoard = "1111011100"
                                                 "0000000000"
                                                 "1110110110"
                                                 "0000000000"
                                                 "1101010101"
                                                 "0000000000"
                                                 "0000000000"
                                                 "0000000000"
                                                 "0000000000"
                                                 "0000000000";

// The other side's fleet in the window's tests: a classic fleet with a single at (10, 1) and a
// ship of two down the right edge at (10, 9) and (10, 10).
inline constexpr std::string_view OtherBoard = "1111011001"
                                               "0000000000"
                                               "1110111010"
                                               "0000000000"
                                               "1101100000"
                                               "0000000000"
                                               "0000000000"
                                               "0000000000"
                                               "0000000001"
                                               "0000000001";

// The grid of a board text: 1 where it has '1', 0 elsewhere.
game::Grid gridOf(std::string_view boardText);
// The board text of a grid: '1' where it holds 1, '0' elsewhere.
std::string textOf(const game::Grid& grid);
// The ship cells of a board text, row by row from the top-left.
std::vector<game::Cell> cellsOf(std::string_view boardText);
// The board text with ship cells at `cells` (any container of game::Cell), water elsewhere.
template <typename Cells> std::string textOfCells(const Cells& cells) {
    std::string text(100, '0');
    for (const game::Cell& c : cells) {
        text[game::Grid::index(c.X, c.Y)] = '1';
    }
    return text;
}
// How many cells of a grid hold a ship (the value 1).
int shipCells(const game::Grid& grid);
// Whether two ship cells (the value 1) of a grid touch at a corner: the tests' own reading of
// the placement rule, written apart from game/'s so that a fault there cannot hide itself.
bool touchAtACorner(const game::Grid& grid);

inline game::Grid classicFleet() {
    return gridOf(ClassicBoard);
}
// The cells of ClassicBoard, row by row from the top-left: the order the tests click them in.
inline const std::vector<game::Cell> ClassicCells = cellsOf(ClassicBoard);

} // namespace testing
