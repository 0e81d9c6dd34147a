// What both windows show of a game: a judged shot of either side, the win and the loss.
#pragma once

#include "game/battle.h"
#include "game/grid.h"
#include "protocol/client_game.h"
#include "protocol/server_game.h"

#include <optional>
#include <vector>

namespace ui {

struct WindowControls;

// A judged shot as both windows show it: its cell painted (a miss as a miss, a hit or a kill as a
// hit), the game line's text and its sound. The opponent's shots land on pctMy; a report of no
// known letter (no outcome) shows nothing. Ours land on pctHim. The point is the report's own
// numbers: whole, fractional or off the board, it is painted where they say.
void showTheirShot(const WindowControls& c, float X, float Y,
                   std::optional<game::ShotOutcome> outcome);
void showOurShot(const WindowControls& c, float X, float Y, game::ShotOutcome outcome);

// The end of a game as both windows show it, each with its sound. A win: the game line says with
// how many shots (NumberText keeps a blank for the sign, so two blanks stand before the digits) and
// the opponent's board takes no more clicks. A loss: the game line says so and the opponent's ship
// cells never hit show in the ship colour; nothing is enabled or disabled.
void showWin(const WindowControls& c, int shotCount);
void showLoss(const WindowControls& c, const std::vector<game::Cell>& survivingCells);

// Both boards as a game begins: the own board shows `fleet` and nothing fired at it, the
// opponent's board is all water.
void showFreshBoards(const WindowControls& c, const game::Grid& fleet);

// A restored game as both windows show it: fresh boards with `fleet`, then each shot of the game
// in order as it was painted when fired, without its sound: a repaint, not a shot. The game line
// is the caller's to set.
void showRestoredGame(const WindowControls& c, const game::Grid& fleet,
                      const std::vector<protocol::ReplayedShot>& replay);
void showRestoredGame(const WindowControls& c, const game::Grid& fleet,
                      const std::vector<protocol::ReplayedServerShot>& replay);

} // namespace ui
