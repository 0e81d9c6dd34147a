// Fleet placement rules that read the painted own board through a colour reader. Bliz is named
// as the window's procedures are (see form1.h).
#pragma once

#include "game/colors.h"
#include "game/state.h"

#include "game/grid.h"

#include <cstdint>

namespace game {

// What one click on the own board does during placement.
enum class PlacementStep : std::uint8_t {
    Refused,       // a ship cell would touch another at a corner: nothing changed
    Removed,       // the ship cell goes back to water
    Placed,        // the water cell becomes a ship cell
    FleetComplete, // the water cell becomes a ship cell, the twentieth present
    Nothing,       // the point shows neither water nor a ship
};

// A placement click judged: what it does and to which cell.
struct PlacementClick {
    PlacementStep step = PlacementStep::Nothing;
    Cell cell;
    std::int16_t placedCount = 0; // the ship cells on the board after it
};

// The placement rule of one click at board point (x, y) on the painted own board: the
// corner-contact rule first, then a ship cell is taken back and a water cell placed, the
// twentieth completing the fleet. `placedCount`, the ship cells on the board, counts the change;
// painting the cell is the caller's. Expects 0 <= x < 10 and 0 <= y < 10.
PlacementClick placeShipCell(std::int16_t& placedCount, float x, float y,
                             const ColorReader& colorAt);

// What dragging across the own board with the button held does, as the press that began it
// decided.
enum class DragMode : std::uint8_t {
    None,  // the press changed nothing, and neither does the drag
    Paint, // the press placed a ship cell: each water cell entered is placed
    Clear, // the press took a ship cell back: each ship cell entered is taken back
};

// The drag that a press, judged by placeShipCell, begins.
DragMode dragFrom(const PlacementClick& press);

// The pointer entered the cell under (x, y) in a drag: Paint places a water cell and Clear takes
// a ship cell back, as a click there would, counted in `placedCount`. Any other cell is Nothing,
// and so is a water cell that the corner-contact rule refuses: a drag skips it, never Refused.
PlacementClick dragOver(DragMode mode, std::int16_t& placedCount, float x, float y,
                        const ColorReader& colorAt);

// The corner-contact rule: 1 when a ship cell lies diagonally next to the cell under the click
// point (x, y), 0 otherwise. Reads only the diagonal neighbours that lie on the board, each at the
// click point moved one unit along both axes (held inside the neighbour where float rounding would
// put it on the next grid line). Expects 0 <= x < 10 and 0 <= y < 10.
std::int16_t Bliz(float x, float y, const ColorReader& colorAt);

// The board capture at the game start: reads every cell at its centre, rows from the top, sets
// MyShips to 1 for ColorShip and 0 otherwise, and appends one '1'/'0' per cell to MyBoardText.
void captureBoard(GameState& state, const ColorReader& colorAt);

} // namespace game
