// Classic fleets drawn at random: the one a player lays with a key, and the computer's.
#pragma once

#include "game/grid.h"

#include <cstdint>
#include <random>

namespace game {

// A classic fleet (game::ClassicFleet) with no two ships touching at a side or a corner, drawn
// uniformly over all such fleets: whole fleets are drawn ship by ship and thrown away at the first
// ship that touches another, never mended, so every legal fleet is kept with the same chance.
// Cells hold 1 for a ship cell, 0 for water.
Grid randomClassicFleet(std::mt19937_64& rng);

// The same, uniform over the fleets whose every ship of two or more cells touches the border:
// the hardest fleets for a player who expects ships spread evenly.
Grid randomEdgeFleet(std::mt19937_64& rng);

// How many whole fleets the draws above made so far in this process, kept or not, and how many
// of them they kept (the benchmark reports the acceptance rate).
struct FleetDrawCounts {
    std::uint64_t drawn = 0;
    std::uint64_t accepted = 0;
};
FleetDrawCounts fleetDrawCounts();

} // namespace game
