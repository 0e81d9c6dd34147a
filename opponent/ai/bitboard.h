// A 10 x 10 board as one 128-bit word, bit (Y - 1) * 10 + (X - 1) for cell (X, Y), so the fleet
// generator and the sampler test a whole ship, or a whole fleet, against a mask in one operation.
#pragma once

#include "game/battle.h"
#include "game/standard_fleet.h"

#include <array>
#include <bit>
#include <cstdint>

namespace ai::bits {

__extension__ typedef unsigned __int128 Board;

inline constexpr Board One = 1;
inline constexpr Board All = (One << 100) - 1;

constexpr Board bit(int index) {
    return One << index;
}
constexpr int indexOf(game::Cell c) {
    return (c.Y - 1) * 10 + (c.X - 1);
}
constexpr game::Cell cellOf(int index) {
    return {index % 10 + 1, index / 10 + 1};
}

constexpr Board column(int x) {
    Board b = 0;
    for (int y = 0; y < 10; ++y) {
        b |= bit(y * 10 + x);
    }
    return b;
}

inline constexpr Board FirstColumn = column(0);
inline constexpr Board LastColumn = column(9);

// Moves every cell one step; cells pushed off the board vanish instead of wrapping to the next row.
constexpr Board east(Board b) {
    return (b << 1) & ~FirstColumn & All;
}
constexpr Board west(Board b) {
    return (b >> 1) & ~LastColumn;
}
constexpr Board south(Board b) {
    return (b << 10) & All;
}
constexpr Board north(Board b) {
    return b >> 10;
}

// The cells and their eight neighbours: where no other ship may lie.
constexpr Board halo(Board b) {
    const Board row = b | east(b) | west(b);
    return row | south(row) | north(row);
}
constexpr Board diagonals(Board b) {
    const Board row = east(b) | west(b);
    return south(row) | north(row);
}
constexpr Board sides(Board b) {
    return east(b) | west(b) | south(b) | north(b);
}

inline int count(Board b) {
    return std::popcount(static_cast<std::uint64_t>(b)) +
           std::popcount(static_cast<std::uint64_t>(b >> 64));
}
inline int lowest(Board b) {
    const auto lo = static_cast<std::uint64_t>(b);
    return lo != 0 ? std::countr_zero(lo)
                   : 64 + std::countr_zero(static_cast<std::uint64_t>(b >> 64));
}

// Index of the n-th (from 0) set bit of b; n < count(b).
inline int select(Board b, int n) {
    auto word = static_cast<std::uint64_t>(b);
    int base = 0;
    if (const int lo = std::popcount(word); n >= lo) {
        n -= lo;
        word = static_cast<std::uint64_t>(b >> 64);
        base = 64;
    }
    for (int shift = 0; shift < 64; shift += 16) {
        const int c = std::popcount((word >> shift) & 0xFFFFu);
        if (n < c) {
            word >>= shift;
            for (; n > 0; --n) {
                word &= word - 1;
            }
            return base + shift + std::countr_zero(word);
        }
        n -= c;
    }
    return -1; // not reached when n < count(b)
}

// Anchor masks: the top-left cells from which a ship of `length` fits across (columns 1..11-L)
// or down (rows 1..11-L).
constexpr Board acrossAnchors(int length) {
    Board b = 0;
    for (int i = 0; i < 100; ++i) {
        if (i % 10 + length <= 10) {
            b |= bit(i);
        }
    }
    return b;
}
constexpr Board downAnchors(int length) {
    Board b = 0;
    for (int i = 0; i < 100; ++i) {
        if (i / 10 + length <= 10) {
            b |= bit(i);
        }
    }
    return b;
}

constexpr Board shipAcross(int anchor, int length) {
    return ((One << length) - 1) << anchor;
}
constexpr Board downLine(int length) {
    Board b = 0;
    for (int k = 0; k < length; ++k) {
        b |= bit(10 * k);
    }
    return b;
}
inline constexpr std::array<Board, 5> DownLines = {0, downLine(1), downLine(2), downLine(3),
                                                   downLine(4)};
// A ship of 1..4 cells from `anchor` down.
constexpr Board shipDown(int anchor, int length) {
    return DownLines[static_cast<std::size_t>(length)] << anchor;
}

inline constexpr int MaxLength = game::LongestShip;
static_assert(MaxLength == 4, "the line and anchor tables are written out for ships of 1 to 4");
inline constexpr std::array<Board, MaxLength + 1> AcrossAnchors = {
    0, acrossAnchors(1), acrossAnchors(2), acrossAnchors(3), acrossAnchors(4)};
inline constexpr std::array<Board, MaxLength + 1> DownAnchors = {0, downAnchors(1), downAnchors(2),
                                                                 downAnchors(3), downAnchors(4)};

// Anchors of every ship of `length` (1..MaxLength) lying wholly on `free`, across and down (a
// single cell only once, as across).
inline Board fitsAcross(Board free, int length) {
    Board v = free;
    for (int k = 1; k < length; ++k) {
        v &= free >> k;
    }
    return v & AcrossAnchors[static_cast<std::size_t>(length)];
}
inline Board fitsDown(Board free, int length) {
    if (length == 1) {
        return 0;
    }
    Board v = free;
    for (int k = 1; k < length; ++k) {
        v &= free >> (10 * k);
    }
    return v & DownAnchors[static_cast<std::size_t>(length)];
}

// Every placement of a ship of length 1..MaxLength, with the mask of its cells and of its halo.
struct Placement {
    Board cells;
    Board halo;
};
struct PlacementTable {
    std::array<std::array<Placement, 180>, MaxLength + 1> ships{};
    std::array<int, MaxLength + 1> size{};
};
constexpr PlacementTable makePlacements() {
    PlacementTable t;
    for (int length = 1; length <= MaxLength; ++length) {
        int n = 0;
        for (int i = 0; i < 100; ++i) {
            if (acrossAnchors(length) & bit(i)) {
                const Board s = shipAcross(i, length);
                t.ships[length][n++] = {s, halo(s)};
            }
        }
        for (int i = 0; length > 1 && i < 100; ++i) {
            if (downAnchors(length) & bit(i)) {
                const Board s = shipDown(i, length);
                t.ships[length][n++] = {s, halo(s)};
            }
        }
        t.size[length] = n;
    }
    return t;
}
inline constexpr PlacementTable Placements = makePlacements();

} // namespace ai::bits
