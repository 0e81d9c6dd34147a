/*
 * Runs one game as a loop of nextShot(), judgement against the fleet and record(), so each choice
 * can build on the outcomes before it.
 */
#include "opponent/ai/self_play.h"

#include <algorithm>
#include <chrono>
#include <ctime>

namespace ai {

GameResult playOut(ComputerPlayer& player, const game::Grid& fleet, Strategy asked,
                   MoveTimes* times) {
    GameResult result;
    game::Grid intact = fleet;
    game::Grid fired;
    // An empty fleet gives 0 here: no shot is asked for and the game counts as finished.
    int left = static_cast<int>(std::count(fleet.cells.begin(), fleet.cells.end(), 1));
    while (left > 0 && result.shots < 100) {
        const auto start = std::chrono::steady_clock::now();
        const std::clock_t cpuStart = std::clock();
        const game::Cell c = player.nextShot();
        if (times != nullptr) {
            // Clock ticks to microseconds: at 1,000,000 ticks a second, 250 ticks give 250.
            times->cpu.push_back(static_cast<float>(std::clock() - cpuStart) * 1e6f /
                                 static_cast<float>(CLOCKS_PER_SEC));
            times->wall.push_back(
                std::chrono::duration<float, std::micro>(std::chrono::steady_clock::now() - start)
                    .count());
        }
        ++result.shots;
        if (player.lastStrategy() != asked) {
            ++result.otherStrategy;
        }
        // Checked before the cell indexes the grids; the stray shot is already counted, but is
        // neither judged nor recorded.
        if (!game::Grid::onBoard(c.X, c.Y)) {
            result.offBoard = true;
            break;
        }
        if (fired(c.X, c.Y) != 0) {
            result.repeated = true;
        }
        fired(c.X, c.Y) = 1;
        const game::ShotOutcome outcome = game::judgeShot(fleet, intact, c);
        if (outcome != game::ShotOutcome::Miss) {
            --left;
        }
        player.record(c, outcome);
    }
    // Tests the cells left, not the shot count: a last hit on shot 100 still finishes.
    result.finished = left == 0;
    return result;
}

} // namespace ai
