// The two steps every random draw of the game is built from: spreading a seed, and a number below
// n from a stream of 32-bit words. The generators themselves belong to their users.
#pragma once

#include <cstdint>

namespace game {

// splitmix64 (Steele, Lea and Flood, 2014): advances `state` by the golden-ratio step and returns
// the mixed new state. It spreads any seed, 0 included, so successive calls fill a generator's
// state and a single call turns a game number into a well-spread seed of its own.
constexpr std::uint64_t splitmix64(std::uint64_t& state) {
    state += 0x9E3779B97F4A7C15ULL;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// Uniform in [0, n) from the 32-bit words that `nextWord` returns (0 when n is 0). Lemire's
// multiply-and-shift: the high half of word * n, with the few low products that would favour some
// values drawn again. A redraw is needed with a chance below n / 2^32, so the fast path costs one
// multiplication and one comparison, and almost every draw takes exactly one word.
template <typename NextWord> std::uint32_t below(std::uint32_t n, NextWord&& nextWord) {
    std::uint64_t product = static_cast<std::uint64_t>(nextWord()) * n;
    auto low = static_cast<std::uint32_t>(product);
    if (low < n) {
        const std::uint32_t threshold = static_cast<std::uint32_t>(-n) % n;
        while (low < threshold) {
            product = static_cast<std::uint64_t>(nextWord()) * n;
            low = static_cast<std::uint32_t>(product);
        }
    }
    return static_cast<std::uint32_t>(product >> 32);
}

} // namespace game
