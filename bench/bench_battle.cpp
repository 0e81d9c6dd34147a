// Shot resolution per shot. The shots of a realistic game are worked out once, before timing: a
// player who fires at a scrambled cell until it hits, then at the side neighbours of the hit
// until the ship sinks, against a legal fleet of ten ships, up to the winning shot. The timed loop
// replays them on a freshly stored board, so the figure is the cost of resolveShot plus a share of
// storing one board per game (two 200-byte copies).
#include "game/battle.h"
#include "game/state.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <string_view>
#include <vector>

namespace {

using Board = std::array<std::int16_t, 100>;

Board boardOf(const std::array<std::string_view, 10>& rows) {
    Board board{};
    for (int Y = 1; Y <= 10; ++Y) {
        for (int X = 1; X <= 10; ++X) {
            board[game::Grid::index(X, Y)] = rows[std::size_t(Y - 1)][std::size_t(X - 1)] == '#';
        }
    }
    return board;
}

// Four, two threes, three twos and four singles, touching nowhere, several along the edges.
const Board Fleet = boardOf({"####.....#", ".........#", ".....#...#", "#....#....", "#.#..#....",
                             "..#....#..", ".......#..", "..#.......", "#........#", "....#....."});

std::vector<game::Cell> huntAndTargetGame(const Board& board) {
    game::GameState state;
    game::storeOpponentBoard(state, board);
    std::vector<game::Cell> order;
    for (int Y = 1; Y <= 10; ++Y) {
        for (int X = 1; X <= 10; ++X) {
            order.push_back({X, Y});
        }
    }
    // With libstdc++ this seed gives a game of 90 shots, the median length of this player's games
    // over 2000 seeds.
    std::shuffle(order.begin(), order.end(), std::mt19937(16));

    std::vector<game::Cell> shots;
    std::vector<game::Cell> targets; // side neighbours of hits on a ship still afloat
    std::size_t next = 0;
    for (;;) {
        game::Cell c;
        if (!targets.empty()) {
            c = targets.back();
            targets.pop_back();
        } else if (next < order.size()) {
            c = order[next++];
        } else {
            return {}; // every cell fired at without a win: the rules are broken
        }
        if (state.HimShots(c.X, c.Y) == 1) {
            continue;
        }
        state.HimShots(c.X, c.Y) = 1;
        shots.push_back(c);
        const game::ShotResolution r = game::resolveShot(state, c.X, c.Y);
        if (r.won) {
            return shots;
        }
        if (r.outcome == game::ShotOutcome::Kill) {
            targets.clear();
        } else if (r.outcome == game::ShotOutcome::Hit) {
            for (const game::Cell n : {game::Cell{c.X - 1, c.Y}, game::Cell{c.X + 1, c.Y},
                                       game::Cell{c.X, c.Y - 1}, game::Cell{c.X, c.Y + 1}}) {
                if (game::Grid::onBoard(n.X, n.Y)) {
                    targets.push_back(n);
                }
            }
        }
    }
}

void replay(benchmark::State& bench, const Board& board, const std::vector<game::Cell>& shots) {
    game::GameState state;
    for (auto _ : bench) {
        game::storeOpponentBoard(state, board);
        state.HitsOnHim = 0;
        for (const game::Cell c : shots) {
            benchmark::DoNotOptimize(game::resolveShot(state, c.X, c.Y));
        }
        benchmark::ClobberMemory();
    }
    bench.counters["shots"] = double(shots.size());
    bench.counters["hits"] = double(state.HitsOnHim);
    bench.counters["time_per_shot"] =
        benchmark::Counter(double(shots.size()), benchmark::Counter::kIsIterationInvariantRate |
                                                     benchmark::Counter::kInvert);
}

void BM_ResolveShot_RealisticGame(benchmark::State& bench) {
    static const std::vector<game::Cell> shots = huntAndTargetGame(Fleet);
    if (shots.empty()) {
        bench.SkipWithError("the game never ends in a win");
        return;
    }
    replay(bench, Fleet, shots);
}
BENCHMARK(BM_ResolveShot_RealisticGame);

// The longest walks the kill rule can make: every cell a ship (only a peer's board can look like
// this), fired at row by row, so each hit follows its whole row and column.
void BM_ResolveShot_FullBoard(benchmark::State& bench) {
    Board full;
    full.fill(1);
    std::vector<game::Cell> shots;
    for (int Y = 1; Y <= 10; ++Y) {
        for (int X = 1; X <= 10; ++X) {
            shots.push_back({X, Y});
        }
    }
    replay(bench, full, shots);
}
BENCHMARK(BM_ResolveShot_FullBoard);

} // namespace

BENCHMARK_MAIN();
