// The own board during placement, as both windows show it: a click, a drag, a random fleet.
#pragma once

namespace game {
struct Grid;
struct PlacementClick;
} // namespace game

class QKeySequence;
class QWidget;

namespace ui {

struct WindowControls;

// Shows a placement click or a drag's step that the placement rule judged (game::placeShipCell,
// game::dragOver): the cell painted as a ship or as water again, and the bad-placement box
// captioned with the window's title when the rule refused the cell. «Игра» is enabled exactly
// while the board holds twenty ship cells, and the game line says so then. True when the click
// placed the twentieth cell: the window runs its game start, inside the same click.
bool showPlacement(QWidget* window, const WindowControls& c, const game::PlacementClick& click);

// The key that lays a random fleet while placement is open: Ctrl+R.
QKeySequence randomFleetKey();
// A random classic fleet (game::randomClassicFleet), from a generator the system seeds once.
game::Grid drawRandomFleet();
// Shows `fleet` laid on the own board in place of what it held: «Игра» enabled and the game line
// saying the fleet is placed, without starting the game, and a screen reader told of it.
void showLaidFleet(const WindowControls& c, const game::Grid& fleet);

} // namespace ui
