// The own board's click during placement, as both windows take it.
#pragma once

#include <cstdint>

class QWidget;
class BoardCanvas;

namespace ui {

struct WindowControls;

// One click on the own board during placement, after the corner-contact rule.
enum class Placement : std::uint8_t {
    Refused,       // a ship cell would touch another at a corner: nothing changed
    Removed,       // a ship cell went back to water
    Placed,        // a ship cell was painted
    FleetComplete, // a ship cell was painted and it was the twentieth present
    Nothing,       // the point showed neither colour
};

// Applies a click at board point (x, y) to the own board and the count of its ship cells.
Placement placeShipCell(BoardCanvas& pctMy, std::int16_t& placedCount, float x, float y);

// The own board's click during placement, as both windows take it: placeShipCell, the
// bad-placement box captioned with the window's title when the rule refuses the cell, and on the
// twentieth cell cmdGame enabled and the game line saying so. True then: the window runs its
// game start, inside the same click.
bool placeOnClick(QWidget* window, const WindowControls& c, std::int16_t& placedCount, float x,
                  float y);

} // namespace ui
