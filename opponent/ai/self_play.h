// A whole game of the computer player against a known fleet, judged by the kill rule: what the
// benchmark and the tests measure the player with.
#pragma once

#include "game/grid.h"
#include "opponent/ai/computer_player.h"

#include <vector>

namespace ai {

struct GameResult {
    int shots = 0;         // shots fired until the last ship cell was hit (or the game stopped)
    bool finished = false; // every ship cell was hit
    bool repeated = false; // some shot went to a cell fired at before
    bool offBoard = false; // some shot went outside the board
    int otherStrategy = 0; // moves chosen by a strategy other than the one asked for
};

// How long each nextShot() call took, in microseconds: on the wall clock, and in processor time,
// which leaves out the time a busy machine kept the thread waiting.
struct MoveTimes {
    std::vector<float> wall;
    std::vector<float> cpu;
};

// Plays until every ship cell of `fleet` (cells equal to 1) is hit or 100 shots are fired. When
// `times` is given, each move's times are appended to it.
GameResult playOut(ComputerPlayer& player, const game::Grid& fleet, Strategy asked,
                   MoveTimes* times = nullptr);

} // namespace ai
