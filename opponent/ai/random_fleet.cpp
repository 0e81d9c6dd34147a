#include "opponent/ai/random_fleet.h"

#include "game/random.h"
#include "game/standard_fleet.h"
#include "opponent/ai/bitboard.h"
#include "opponent/ai/sampler.h"

#include <atomic>

namespace ai {

namespace {

std::atomic<std::uint64_t> drawnFleets{0};
std::atomic<std::uint64_t> acceptedFleets{0};

// Placements a ship of each length may take: every one, or only those touching the border.
struct Choices {
    std::array<std::array<bits::Placement, 180>, bits::MaxLength + 1> ships{};
    std::array<std::uint32_t, bits::MaxLength + 1> size{};
};

constexpr bits::Board borderCells() {
    bits::Board b = 0;
    for (int i = 0; i < 100; ++i) {
        const int x = i % 10;
        const int y = i / 10;
        if (x == 0 || x == 9 || y == 0 || y == 9) {
            b |= bits::bit(i);
        }
    }
    return b;
}

constexpr Choices makeChoices(bool edgeOnly) {
    Choices c;
    for (int length = 1; length <= bits::MaxLength; ++length) {
        std::uint32_t n = 0;
        for (int i = 0; i < bits::Placements.size[length]; ++i) {
            const bits::Placement& p = bits::Placements.ships[length][i];
            if (!edgeOnly || length == 1 || (p.cells & borderCells()) != 0) {
                c.ships[length][n++] = p;
            }
        }
        c.size[length] = n;
    }
    return c;
}

constexpr Choices AnyShip = makeChoices(false);
constexpr Choices EdgeShip = makeChoices(true);

// Numbers below n drawn from both 32-bit halves of each of the generator's words, low half first.
class HalfWords {
public:
    explicit HalfWords(std::uint64_t seed) : m_rng(seed) {}
    std::uint32_t below(std::uint32_t n) {
        return game::below(n, [this] { return half(); });
    }

private:
    std::uint32_t half() {
        if (m_spare) {
            m_spare = false;
            return static_cast<std::uint32_t>(m_word >> 32);
        }
        m_word = m_rng.next();
        m_spare = true;
        return static_cast<std::uint32_t>(m_word);
    }
    FastRng m_rng;
    std::uint64_t m_word = 0;
    bool m_spare = false;
};

game::Grid drawFleet(std::mt19937_64& rng, const Choices& choices) {
    // Each ship is drawn independently and uniformly; the first overlap or touch throws the whole
    // fleet away and starts again. Stopping at the first clash keeps this exactly the rejection
    // of whole fleets (the rest of a doomed fleet would be rejected anyway), and every legal
    // fleet is reached by the same number of ship orders, so the kept fleets are uniform.
    // Thousands of fleets are drawn per one kept, so the draws come from a generator several
    // times cheaper, seeded from the caller's; each 64-bit word serves two draws.
    bits::Board cells = 0;
    std::uint64_t drawn = 0;
    HalfWords words{rng()};
    for (;;) {
        ++drawn;
        bits::Board taken = 0;
        cells = 0;
        bool clash = false;
        for (const int length : game::ClassicFleet) {
            const bits::Placement& p = choices.ships[length][words.below(choices.size[length])];
            if ((p.cells & taken) != 0) {
                clash = true;
                break;
            }
            taken |= p.halo;
            cells |= p.cells;
        }
        if (!clash) {
            break;
        }
    }
    drawnFleets.fetch_add(drawn, std::memory_order_relaxed);
    acceptedFleets.fetch_add(1, std::memory_order_relaxed);
    game::Grid grid;
    for (int i = 0; i < 100; ++i) {
        grid.cells[static_cast<std::size_t>(i)] = (cells & bits::bit(i)) != 0 ? 1 : 0;
    }
    return grid;
}

} // namespace

game::Grid randomClassicFleet(std::mt19937_64& rng) {
    return drawFleet(rng, AnyShip);
}

game::Grid randomEdgeFleet(std::mt19937_64& rng) {
    return drawFleet(rng, EdgeShip);
}

FleetDrawCounts fleetDrawCounts() {
    return {drawnFleets.load(std::memory_order_relaxed),
            acceptedFleets.load(std::memory_order_relaxed)};
}

} // namespace ai
