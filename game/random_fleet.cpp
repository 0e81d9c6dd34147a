#include "game/random_fleet.h"

#include "game/random.h"
#include "game/standard_fleet.h"

#include <array>
#include <atomic>
#include <bitset>
#include <cstddef>
#include <cstdint>

namespace game {

namespace {

std::atomic<std::uint64_t> drawnFleets{0};
std::atomic<std::uint64_t> acceptedFleets{0};

using Cells = std::bitset<100>;

// One place a ship may take: its cells, and its cells with their eight neighbours, where no other
// ship may lie.
struct Place {
    Cells cells;
    Cells halo;
};

// Every place of a ship of each length: across and down, a single cell once. At most 180, for a
// ship of two.
struct Places {
    std::array<std::array<Place, 180>, LongestShip + 1> byLength{};
    std::array<std::uint32_t, LongestShip + 1> count{};
};

bool onBorder(int x, int y) {
    return x == 1 || x == 10 || y == 1 || y == 10;
}

// With `edgeOnly`, only the places of ships of two or more cells that touch the border.
Places makePlaces(bool edgeOnly) {
    Places places;
    for (int length = 1; length <= LongestShip; ++length) {
        auto& count = places.count[static_cast<std::size_t>(length)];
        for (const bool down : {false, true}) {
            if (down && length == 1) {
                continue;
            }
            for (int Y = 1; Y <= 10; ++Y) {
                for (int X = 1; X <= 10; ++X) {
                    const int lastX = down ? X : X + length - 1;
                    const int lastY = down ? Y + length - 1 : Y;
                    if (!Grid::onBoard(lastX, lastY) ||
                        (edgeOnly && length > 1 && !onBorder(X, Y) && !onBorder(lastX, lastY))) {
                        continue;
                    }
                    Place place;
                    for (int y = Y - 1; y <= lastY + 1; ++y) {
                        for (int x = X - 1; x <= lastX + 1; ++x) {
                            if (!Grid::onBoard(x, y)) {
                                continue;
                            }
                            place.halo.set(Grid::index(x, y));
                            if (x >= X && x <= lastX && y >= Y && y <= lastY) {
                                place.cells.set(Grid::index(x, y));
                            }
                        }
                    }
                    places.byLength[static_cast<std::size_t>(length)][count++] = place;
                }
            }
        }
    }
    return places;
}

Grid drawFleet(std::mt19937_64& rng, const Places& places) {
    // Each ship's place is uniform and independent of the others', so each ordered choice of
    // places has the same chance; a legal fleet is reached by the same number of orders (the
    // ships of one length swapped among themselves), so keeping only legal fleets keeps them
    // uniform. Stopping at the first clash throws away only fleets that would be thrown away.
    // About one fleet in a few thousand is legal; each 64-bit word serves two draws.
    std::uint64_t word = 0;
    bool spare = false;
    const auto half = [&]() -> std::uint32_t {
        if (spare) {
            spare = false;
            return static_cast<std::uint32_t>(word >> 32);
        }
        word = rng();
        spare = true;
        return static_cast<std::uint32_t>(word);
    };
    std::uint64_t drawn = 0;
    for (;;) {
        ++drawn;
        Cells ships;
        Cells taken;
        bool clash = false;
        for (const int length : ClassicFleet) {
            const auto l = static_cast<std::size_t>(length);
            const Place& place = places.byLength[l][below(places.count[l], half)];
            if ((place.cells & taken).any()) {
                clash = true;
                break;
            }
            taken |= place.halo;
            ships |= place.cells;
        }
        if (!clash) {
            drawnFleets.fetch_add(drawn, std::memory_order_relaxed);
            acceptedFleets.fetch_add(1, std::memory_order_relaxed);
            Grid grid;
            for (std::size_t i = 0; i < grid.cells.size(); ++i) {
                grid.cells[i] = ships.test(i) ? 1 : 0;
            }
            return grid;
        }
    }
}

} // namespace

Grid randomClassicFleet(std::mt19937_64& rng) {
    static const Places places = makePlaces(false);
    return drawFleet(rng, places);
}

Grid randomEdgeFleet(std::mt19937_64& rng) {
    static const Places places = makePlaces(true);
    return drawFleet(rng, places);
}

FleetDrawCounts fleetDrawCounts() {
    return {drawnFleets.load(std::memory_order_relaxed),
            acceptedFleets.load(std::memory_order_relaxed)};
}

} // namespace game
