// The game state record of the window: one plain struct shared by every handler. Its names
// (MyShips, HimShots, ShotPos…) are the classic window's, hence the capitals.
#pragma once

#include "game/fleet.h"

#include <array>
#include <cstdint>
#include <string>

namespace game {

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
