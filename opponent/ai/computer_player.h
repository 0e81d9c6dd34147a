// The computer player: chooses where to shoot from everything the shots so far have told it.
#pragma once

#include "game/battle.h"

#include <cstdint>
#include <memory>

namespace ai {

// How the player picks its cells. Posterior is the real player, level 4; Novice, Amateur and
// Skilled are the weaker levels 1 to 3; the others are the yardsticks the benchmark and the tests
// measure them against; Density is also the fallback of Posterior, and its count tells levels 2
// and 3 which cells may still hold the rest of a wounded ship.
enum class Strategy : std::uint8_t {
    Posterior,  // the cell most often occupied in fleets sampled from all that is known
    Density,    // the cell covered by the most placements of the ships still afloat
    HuntTarget, // random unknown cells, then the open ends of a wounded ship
    Random,     // any cell not fired at yet
    Novice,     // level 1: any cell not fired at; goes after a wounded ship only now and then
    Amateur,    // level 2: shoots around every hit; searches at random, often forgets sunk ships
    Skilled,    // level 3: finishes ships by habit; a checkerboard over the middle, then the edges
};

struct PlayerOptions {
    Strategy strategy = Strategy::Posterior;
    // Fleets sampled per move, at a linear cost in time. Over bench_players' 2,000 seeded games
    // 4,000 (1.0 ms a move) take 55.49 shots, 2,000 (0.61 ms) 55.69 and 1,000 (0.26 ms) 55.76:
    // fewer miss the level's goal of at most 55.6; beyond 4,000 no gain was measurable.
    int samples = 4000;
    // Sampling stops after this long, whatever the count, so no move stalls the game.
    int timeCapMicros = 30000;
    // How the weaker levels err, each a chance from 0 to 1, drawn afresh each time (the values
    // of forLevel() were tuned with bench_players to the levels' mean shot counts): Novice goes
    // after its wounded ship at a move with chance `focus`, else fires anywhere; each level keeps
    // a sunk ship's ring in mind with chance `recall`, else searches it later as open water
    // (level 3 always keeps it: it errs by habit instead, and never fires next to a sunk ship).
    double focus = 1;
    double recall = 1;
};

// The levels a player chooses from, weakest first; level 4 is Posterior.
inline constexpr int MinLevel = 1;
inline constexpr int MaxLevel = 4;
// The options of `level` (MinLevel..MaxLevel; others are clamped into that range).
PlayerOptions forLevel(int level);

class ComputerPlayer {
public:
    explicit ComputerPlayer(std::uint64_t seed);
    ComputerPlayer(std::uint64_t seed, const PlayerOptions& options);
    ~ComputerPlayer();
    ComputerPlayer(ComputerPlayer&&) noexcept;
    ComputerPlayer& operator=(ComputerPlayer&&) noexcept;

    // The next cell to fire at: never one fired at before while any cell is left.
    game::Cell nextShot();
    // What the shot at `cell` turned out to be.
    void record(game::Cell cell, game::ShotOutcome outcome);

    // Which strategy chose the last cell: Posterior unless sampling found no fleet that fits what
    // is known (a fleet other than the classic one), then Density; Random when nothing else was
    // left to choose from.
    Strategy lastStrategy() const;
    // Whether the reports so far contradict every classic fleet.
    bool fleetIsClassic() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace ai
