/*
 * Maps a shot's outcome to its sound and a sound to its file name; neither switch has a default,
 * so the return after each catches a value outside the enumerators, with no sound or an empty
 * name.
 */
#include "ui/sound_choice.h"

namespace ui {

std::optional<Sound> soundOf(std::optional<game::ShotOutcome> outcome) {
    if (!outcome) {
        return std::nullopt;
    }
    switch (*outcome) {
    case game::ShotOutcome::Miss:
        return Sound::Miss;
    case game::ShotOutcome::Hit:
        return Sound::Hit;
    case game::ShotOutcome::Kill:
        return Sound::Sunk;
    }
    return std::nullopt;
}

std::string_view fileOf(Sound sound) {
    switch (sound) {
    case Sound::Miss:
        return "miss.wav";
    case Sound::Hit:
        return "hit.wav";
    case Sound::Sunk:
        return "sunk.wav";
    case Sound::Win:
        return "win.wav";
    case Sound::Loss:
        return "loss.wav";
    }
    return {};
}

} // namespace ui
