#include "opponent/ai/sampler.h"

namespace ai {

using bits::Board;

FastRng::FastRng(std::uint64_t seed) {
    for (auto& word : m_state) {
        word = game::splitmix64(seed);
    }
}

std::uint64_t FastRng::next() {
    const auto rotl = [](std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); };
    const std::uint64_t result = rotl(m_state[1] * 5, 7) * 9;
    const std::uint64_t t = m_state[1] << 17;
    m_state[2] ^= m_state[0];
    m_state[3] ^= m_state[1];
    m_state[1] ^= m_state[2];
    m_state[0] ^= m_state[3];
    m_state[2] ^= t;
    m_state[3] = rotl(m_state[3], 45);
    return result;
}

Groups connectedGroups(Board cells) {
    Groups g;
    while (cells != 0) {
        Board group = bits::bit(bits::lowest(cells));
        for (;;) {
            const Board grown = (group | bits::sides(group)) & cells;
            if (grown == group) {
                break;
            }
            group = grown;
        }
        g.group[static_cast<std::size_t>(g.size++)] = group;
        cells &= ~group;
    }
    return g;
}

bool isStraight(Board group) {
    return (bits::east(group) & group) == 0 || (bits::south(group) & group) == 0;
}

namespace {

double factorial(int n) {
    double f = 1;
    for (int k = 2; k <= n; ++k) {
        f *= k;
    }
    return f;
}

// More wounded groups than ships afloat cannot be covered; the bound keeps the lists small.
constexpr int MaxGroups = 10;
constexpr int MaxCovers = 64;

struct Cover {
    Board cells;
    Board halo;
    int length;
};

} // namespace

// Counting cells is most of the work; CPUs with a popcount instruction get a copy that uses it,
// chosen when the program loads, while the baseline build still runs everywhere.
#if defined(__x86_64__) && defined(__GNUC__)
[[gnu::target_clones("popcnt", "default")]]
#endif
Occupancy
sampleFleets(const Knowledge& known, Board interest, int samples, FastRng& rng,
             std::chrono::steady_clock::time_point deadline) {
    Occupancy out;
    const Board wounded = known.wounded();
    // No afloat ship may lie on known water, on a sunk ship or next to one.
    const Board base = known.water | bits::halo(known.sunk);

    // Every wounded group must be covered by a ship that reaches past it (a ship wholly on hits
    // would have been reported sunk). Those ships come first, from short explicit lists.
    const Groups groups = connectedGroups(wounded);
    if (groups.size > MaxGroups) {
        return out;
    }
    std::array<std::array<Cover, MaxCovers>, MaxGroups> covers{};
    std::array<int, MaxGroups> coverCount{};
    for (int k = 0; k < groups.size; ++k) {
        const Board group = groups.group[static_cast<std::size_t>(k)];
        if (!isStraight(group)) {
            return out;
        }
        int n = 0;
        for (int length = 1; length <= bits::MaxLength; ++length) {
            if (known.afloat[static_cast<std::size_t>(length)] <= 0) {
                continue;
            }
            for (int i = 0; i < bits::Placements.size[static_cast<std::size_t>(length)]; ++i) {
                const bits::Placement& p =
                    bits::Placements
                        .ships[static_cast<std::size_t>(length)][static_cast<std::size_t>(i)];
                if ((p.cells & group) == group && (p.cells & base) == 0 &&
                    (p.cells & ~known.hits) != 0 && n < MaxCovers) {
                    covers[static_cast<std::size_t>(k)][static_cast<std::size_t>(n++)] = {
                        p.cells, p.halo, length};
                }
            }
        }
        if (n == 0) {
            return out;
        }
        coverCount[static_cast<std::size_t>(k)] = n;
    }

    std::array<int, MaxCovers> open{};
    for (int s = 0; s < samples; ++s) {
        if ((s & 31) == 31 && std::chrono::steady_clock::now() >= deadline) {
            break;
        }
        ++out.drawn;
        std::array<int, bits::MaxLength + 1> left = known.afloat;
        Board ships = 0;
        Board taken = 0; // halos of the ships placed so far
        double weight = 1;
        bool failed = false;

        for (int k = 0; k < groups.size && !failed; ++k) {
            const Board group = groups.group[static_cast<std::size_t>(k)];
            if ((group & ~ships) == 0) {
                continue; // one ship already covers this group and an earlier one
            }
            int n = 0;
            for (int c = 0; c < coverCount[static_cast<std::size_t>(k)]; ++c) {
                const Cover& cv = covers[static_cast<std::size_t>(k)][static_cast<std::size_t>(c)];
                if ((cv.cells & taken) == 0 && left[static_cast<std::size_t>(cv.length)] > 0) {
                    open[static_cast<std::size_t>(n++)] = c;
                }
            }
            if (n == 0) {
                failed = true;
                break;
            }
            const Cover& cv =
                covers[static_cast<std::size_t>(k)]
                      [static_cast<std::size_t>(open[rng.below(static_cast<std::uint32_t>(n))])];
            weight *= n;
            ships |= cv.cells;
            taken |= cv.halo;
            --left[static_cast<std::size_t>(cv.length)];
        }
        if (failed || (wounded & ~ships) != 0) {
            continue;
        }

        // The other ships avoid every hit: a hit outside the covering ships would touch them.
        Board blocked = base | known.hits | taken;
        int lastLength = 0;
        for (int length = bits::MaxLength; length >= 1; --length) {
            if (left[static_cast<std::size_t>(length)] > 0) {
                lastLength = length;
            }
        }
        for (int length = bits::MaxLength; length >= 1 && !failed; --length) {
            const int count = left[static_cast<std::size_t>(length)];
            for (int j = 0; j < count; ++j) {
                const Board free = bits::All & ~blocked;
                const Board across = bits::fitsAcross(free, length);
                const Board down = bits::fitsDown(free, length);
                const int na = bits::count(across);
                const int n = na + bits::count(down);
                if (n == 0) {
                    failed = true;
                    break;
                }
                if (length == lastLength && length == 1 && j == count - 1) {
                    // The last single cell is not drawn: every open cell is equally likely, so
                    // each gets its share of the weight directly, which removes that draw's noise.
                    const double share = weight / factorial(count);
                    out.total += share * n;
                    ++out.consistent;
                    for (Board b = ships & interest; b != 0; b &= b - 1) {
                        out.weight[static_cast<std::size_t>(bits::lowest(b))] += share * n;
                    }
                    for (Board b = across & interest; b != 0; b &= b - 1) {
                        out.weight[static_cast<std::size_t>(bits::lowest(b))] += share;
                    }
                    ships = 0;
                    failed = true; // counted already
                    break;
                }
                const int r = static_cast<int>(rng.below(static_cast<std::uint32_t>(n)));
                const Board cells = r < na ? bits::shipAcross(bits::select(across, r), length)
                                           : bits::shipDown(bits::select(down, r - na), length);
                weight *= n;
                ships |= cells;
                blocked |= bits::halo(cells);
            }
            if (!failed) {
                weight /= factorial(count);
            }
        }
        if (failed) {
            continue;
        }
        ++out.consistent;
        out.total += weight;
        for (Board b = ships & interest; b != 0; b &= b - 1) {
            out.weight[static_cast<std::size_t>(bits::lowest(b))] += weight;
        }
    }
    return out;
}

} // namespace ai
