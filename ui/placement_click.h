// The own board's click during placement, as both windows show it.
#pragma once

namespace game {
struct PlacementClick;
}

class QWidget;

namespace ui {

struct WindowControls;

// Shows a placement click that the placement rule judged (game::placeShipCell): the cell painted
// as a ship or as water again, the bad-placement box captioned with the window's title when the
// rule refused the cell, and on the twentieth cell cmdGame enabled and the game line saying so.
// True then: the window runs its game start, inside the same click.
bool showPlacement(QWidget* window, const WindowControls& c, const game::PlacementClick& click);

} // namespace ui
