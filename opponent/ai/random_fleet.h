// Fleets for the computer side: the classic fleet drawn uniformly at random.
#pragma once

#include "game/grid.h"

#include <cstdint>
#include <random>

namespace ai {

// A classic fleet (game::ClassicFleet) with no two ships touching at a side or a corner, uniform
// over all such fleets (whole fleets are drawn and rejected, never ship by ship). Cells hold 1 for
// ship, 0 for water.
game::Grid randomClassicFleet(std::mt19937_64& rng);

// The same, uniform over the fleets whose every ship of two or more cells touches the border:
// the hardest fleets for a player who expects ships spread evenly.
game::Grid randomEdgeFleet(std::mt19937_64& rng);

// How many whole fleets randomClassicFleet drew so far in this process, accepted or not, and how
// many of them it kept (the acceptance rate is reported by the benchmark).
struct FleetDrawCounts {
    std::uint64_t drawn = 0;
    std::uint64_t accepted = 0;
};
FleetDrawCounts fleetDrawCounts();

} // namespace ai
