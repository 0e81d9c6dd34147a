// The computer player: chooses where to shoot from everything the shots so far have told it.
#pragma once

#include "game/battle.h"

#include <cstdint>
#include <memory>

namespace ai {

class ComputerPlayer {
public:
    explicit ComputerPlayer(std::uint64_t seed);
    ~ComputerPlayer();
    ComputerPlayer(ComputerPlayer&&) noexcept;
    ComputerPlayer& operator=(ComputerPlayer&&) noexcept;

    // The next cell to fire at: never one fired at before while any cell is left.
    game::Cell nextShot();
    // What the shot at `cell` turned out to be.
    void record(game::Cell cell, game::ShotOutcome outcome);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace ai
