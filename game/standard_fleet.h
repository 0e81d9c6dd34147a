// The classic fleet: the ships every board of the game holds.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace game {

// Ship lengths of the classic fleet, longest first: one of four, two of three, three of two and
// four of one, placed so that no two ships touch at a side or a corner.
inline constexpr std::array<int, 10> ClassicFleet = {4, 3, 3, 2, 2, 2, 1, 1, 1, 1};

inline constexpr int LongestShip = ClassicFleet.front();

// How many ships of each length the classic fleet holds, by length (index 0 is unused).
inline constexpr std::array<int, LongestShip + 1> ClassicShipsByLength = [] {
    std::array<int, LongestShip + 1> counts{};
    for (const int length : ClassicFleet) {
        ++counts[static_cast<std::size_t>(length)];
    }
    return counts;
}();

// Number of ship cells in a complete fleet: 20.
inline constexpr std::int16_t FleetCells = [] {
    int cells = 0;
    for (const int length : ClassicFleet) {
        cells += length;
    }
    return static_cast<std::int16_t>(cells);
}();

} // namespace game
