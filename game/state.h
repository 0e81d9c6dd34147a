// The game state record of the client: one plain struct of counters, grids and texts. Its names
// (MyShips, HimShots, ShotPos…) follow the window's control naming, hence the capitals.
#pragma once

#include "game/grid.h"

#include <array>
#include <cstdint>
#include <string>

namespace game {

struct GameState {
    Grid MyShips;  // own fleet as captured at the game start: 1 ship, 0 water
    Grid HimShots; // 1: the player has fired at this cell of the opponent's board
    Grid HimShips; // opponent's fleet as received; a hit sets the cell to 0; only 1 is an intact
                   // ship
    // The opponent's board exactly as last received, never changed by hits. HimShips forgets
    // where the hit cells were, and the kill rule needs the whole ship to tell a wound from a kill.
    Grid HimBoard;
    std::array<float, 3> ShotPos{}; // [1] column, [2] row of the shot being fired; [0] unused
    std::int16_t PlacedCount = 0;
    std::string MyBoardText;
    std::int16_t HitsOnHim = 0;
    std::int16_t HitsOnMe = 0;
    std::string LastResult = "0";
    std::int16_t ShotCount = 0;
};

} // namespace game
