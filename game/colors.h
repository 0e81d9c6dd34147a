// The four colours that carry meaning on a board, as &H00BBGGRR values (low byte red).
#pragma once

#include <cstdint>
#include <functional>

namespace game {

inline constexpr std::int32_t ColorShip = 0x00FF0000;  // blue
inline constexpr std::int32_t ColorWater = 0x00FFFFFF; // white
inline constexpr std::int32_t ColorHit = 0x000000FF;   // red
inline constexpr std::int32_t ColorMiss = 0x00000000;  // black

// What ColorAt answers for a point outside the board; equals none of the four colours.
inline constexpr std::int32_t NoColor = -1;

// Reads a board's picture: the colour at point (x, y) in board units, NoColor off the board.
using ColorReader = std::function<std::int32_t(float x, float y)>;

} // namespace game
