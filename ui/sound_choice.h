// Which sound a moment of the game plays: the rule, apart from the windows that play it.
#pragma once

#include "game/battle.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace ui {

enum class Sound : std::uint8_t { Miss, Hit, Sunk, Win, Loss };

// A shot of either side plays its outcome's sound; a report of no known letter plays none. The
// win and the loss come after the shot that ended the game, and cut its sound short.
std::optional<Sound> soundOf(std::optional<game::ShotOutcome> outcome);

// The sound's file, in the folder of the game's sounds.
std::string_view fileOf(Sound sound);

} // namespace ui
