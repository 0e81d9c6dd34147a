// What the shots have told about the opponent's fleet, and the sampling of whole fleets that fit
// it. Internal to the computer player; the tests check it against exact enumeration.
#pragma once

#include "game/random.h"
#include "game/standard_fleet.h"
#include "opponent/ai/bitboard.h"

#include <array>
#include <chrono>
#include <cstdint>

namespace ai {

// xoshiro256**: the sampler draws millions of numbers a move, and this is several times cheaper
// than std::mt19937_64 while just as reproducible from a seed.
class FastRng {
public:
    explicit FastRng(std::uint64_t seed);
    std::uint64_t next();
    // Uniform in [0, n), from the high 32 bits of each word.
    std::uint32_t below(std::uint32_t n) {
        return game::below(n, [this] { return static_cast<std::uint32_t>(next() >> 32); });
    }

private:
    std::array<std::uint64_t, 4> m_state{};
};

struct Knowledge {
    bits::Board shot = 0;  // every cell fired at
    bits::Board hits = 0;  // cells reported hit or killed
    bits::Board water = 0; // cells known to hold no ship: misses and what the rules imply
    bits::Board sunk = 0;  // cells of sunk ships
    // Ships still afloat by length (index 1..4), counted down by the kills.
    std::array<int, bits::MaxLength + 1> afloat = game::ClassicShipsByLength;

    bits::Board wounded() const { return hits & ~sunk; }
    bits::Board unknown() const { return bits::All & ~shot & ~water; }
};

// The side-connected groups of `cells`, at most 100.
struct Groups {
    std::array<bits::Board, 100> group{};
    int size = 0;
};
Groups connectedGroups(bits::Board cells);

// Whether the cells lie in one row or one column.
bool isStraight(bits::Board group);

struct Occupancy {
    // Summed importance weight of the sampled fleets that hold each cell, and of all of them.
    std::array<double, 100> weight{};
    double total = 0;
    int drawn = 0;      // samples tried
    int consistent = 0; // samples that gave a whole consistent fleet

    double probability(int index) const { return total > 0 ? weight[index] / total : 0; }
};

// Samples `samples` fleets of the ships afloat, each consistent with `known` (every wounded cell
// covered, no ship on known water or next to another or to a sunk one, none lying wholly on
// hits), and sums their weights over the cells of `interest`. Each ship is placed in turn, the
// ones covering wounded cells first, then the longest first, uniformly among the placements
// still open; the weight (the product of the number of open placements at each step, divided by
// the orders in which equal ships could have come) makes the weighted sample uniform over the
// consistent fleets. Stops early at `deadline`.
Occupancy sampleFleets(const Knowledge& known, bits::Board interest, int samples, FastRng& rng,
                       std::chrono::steady_clock::time_point deadline);

} // namespace ai
