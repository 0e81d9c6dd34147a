// A classic fleet laid at random, for the player who would rather not lay it cell by cell.
#pragma once

#include "game/grid.h"

#include <random>

namespace game {

// A classic fleet (game::ClassicFleet) with no two ships touching at a side or a corner, drawn
// uniformly over all such fleets: whole fleets are drawn ship by ship and thrown away at the first
// ship that touches another, never mended, so every legal fleet is kept with the same chance.
// Cells hold 1 for a ship cell, 0 for water.
Grid randomClassicFleet(std::mt19937_64& rng);

} // namespace game
