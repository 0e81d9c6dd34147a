// The computer player's levels, one row each, then the player against the yardsticks: seeded
// games against uniformly random classic fleets and against fleets that hug the edges, with the
// shot counts and the time each move took, then Google Benchmark timings of the fleet generator
// and of single moves.
//
//   bench_players [--games N] [--seed S] [--samples K] [--uniform-only] [--only-table]
//                 [--levels-only] [--weaker-only] [Google Benchmark flags...]
//
// --levels-only stops after the levels' table; --weaker-only shows levels 1 to 3 alone, which
// takes seconds where level 4 takes minutes, for tuning how they err (ai::forLevel).
//
// Every figure is reproducible: game g uses fleet seed S + g and player seed g. The moves are
// timed one at a time on one thread, in microseconds of processor time (cpu) and of wall-clock
// time (wall, which includes any time a loaded machine kept the thread off a core); "other"
// counts moves the asked-for strategy did not choose (the sampler's fallback).
#include "opponent/ai/computer_player.h"
#include "game/random_fleet.h"
#include "opponent/ai/self_play.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

struct Row {
    const char* name;
    ai::Strategy strategy;
    int samples; // 0: as given on the command line
};
// The 1,000-sample row is the setting of the published figure for posterior sampling.
constexpr Row Players[] = {{"random", ai::Strategy::Random, 0},
                           {"hunt/target", ai::Strategy::HuntTarget, 0},
                           {"density", ai::Strategy::Density, 0},
                           {"posterior1k", ai::Strategy::Posterior, 1000},
                           {"posterior", ai::Strategy::Posterior, 0}};

double percentile(const std::vector<double>& sorted, double p) {
    const auto i = static_cast<std::size_t>(std::ceil(p * static_cast<double>(sorted.size()))) - 1;
    return sorted[std::min(i, sorted.size() - 1)];
}

// The games of one player, sorted, with every move's times.
struct Measured {
    std::vector<double> shots;
    ai::MoveTimes times;
    int bad = 0;       // games unfinished or with a repeated cell
    int fallbacks = 0; // moves chosen by another strategy than the one asked for
    double mean = 0;
    double sd = 0;
    double cpuMean = 0; // processor time per move, microseconds
};

Measured measure(const ai::PlayerOptions& options, game::Grid (*fleet)(std::mt19937_64&), int games,
                 std::uint64_t seed) {
    Measured m;
    for (int g = 0; g < games; ++g) {
        std::mt19937_64 rng(seed + static_cast<std::uint64_t>(g));
        const game::Grid board = fleet(rng);
        ai::ComputerPlayer player(static_cast<std::uint64_t>(g), options);
        const ai::GameResult r = ai::playOut(player, board, options.strategy, &m.times);
        m.fallbacks += r.otherStrategy;
        m.shots.push_back(r.shots);
        m.bad += r.finished && !r.repeated ? 0 : 1;
    }
    std::sort(m.shots.begin(), m.shots.end());
    double sum = 0;
    double squares = 0;
    for (const double s : m.shots) {
        sum += s;
        squares += s * s;
    }
    m.mean = sum / games;
    m.sd = std::sqrt(std::max(0.0, squares / games - m.mean * m.mean));
    double cpu = 0;
    for (const float t : m.times.cpu) {
        cpu += static_cast<double>(t);
    }
    m.cpuMean = cpu / static_cast<double>(std::max<std::size_t>(1, m.times.cpu.size()));
    std::sort(m.times.wall.begin(), m.times.wall.end());
    std::sort(m.times.cpu.begin(), m.times.cpu.end());
    return m;
}

void playTable(const char* title, game::Grid (*fleet)(std::mt19937_64&), int games,
               std::uint64_t seed, int samples) {
    std::printf("\n%s: %d games, fleet seeds %llu..%llu\n", title, games,
                static_cast<unsigned long long>(seed),
                static_cast<unsigned long long>(seed + static_cast<std::uint64_t>(games) - 1));
    std::printf("%-12s %7s %6s %7s %5s %5s %5s %4s %9s %9s %9s %9s %6s\n", "player", "mean", "sd",
                "median", "p90", "p99", "max", "bad", "cpu med", "cpu max", "wall med", "wall max",
                "other");
    for (const Row& row : Players) {
        ai::PlayerOptions options;
        options.strategy = row.strategy;
        options.samples = row.samples > 0 ? row.samples : samples;
        const Measured m = measure(options, fleet, games, seed);
        std::printf("%-12s %7.2f %6.2f %7.1f %5.0f %5.0f %5.0f %4d %9.1f %9.1f %9.1f %9.1f %6d\n",
                    row.name, m.mean, m.sd, percentile(m.shots, 0.5), percentile(m.shots, 0.9),
                    percentile(m.shots, 0.99), m.shots.back(), m.bad,
                    static_cast<double>(m.times.cpu[m.times.cpu.size() / 2]),
                    static_cast<double>(m.times.cpu.back()),
                    static_cast<double>(m.times.wall[m.times.wall.size() / 2]),
                    static_cast<double>(m.times.wall.back()), m.fallbacks);
        std::fflush(stdout);
    }
}

// The levels a player chooses from, on uniform classic fleets: the shots each takes to sink a
// whole fleet, and the processor time of its moves.
void levelTable(int games, std::uint64_t seed, int samples, int topLevel) {
    std::printf("\nlevels, uniform classic fleets: %d games, fleet seeds %llu..%llu\n", games,
                static_cast<unsigned long long>(seed),
                static_cast<unsigned long long>(seed + static_cast<std::uint64_t>(games) - 1));
    std::printf("%-6s %7s %6s %5s %7s %5s %4s %11s %11s\n", "level", "mean", "sd", "p10", "median",
                "p90", "bad", "cpu/move us", "cpu max us");
    for (int level = ai::MinLevel; level <= topLevel; ++level) {
        ai::PlayerOptions options = ai::forLevel(level);
        if (level == ai::MaxLevel) {
            options.samples = samples;
        }
        const Measured m = measure(options, &game::randomClassicFleet, games, seed);
        std::printf("%-6d %7.2f %6.2f %5.0f %7.1f %5.0f %4d %11.1f %11.1f\n", level, m.mean, m.sd,
                    percentile(m.shots, 0.1), percentile(m.shots, 0.5), percentile(m.shots, 0.9),
                    m.bad, m.cpuMean, static_cast<double>(m.times.cpu.back()));
        std::fflush(stdout);
    }
}

void BM_randomClassicFleet(benchmark::State& state) {
    std::mt19937_64 rng(1);
    const game::FleetDrawCounts before = game::fleetDrawCounts();
    for (auto _ : state) {
        benchmark::DoNotOptimize(game::randomClassicFleet(rng));
    }
    const game::FleetDrawCounts after = game::fleetDrawCounts();
    state.SetItemsProcessed(state.iterations());
    state.counters["acceptance"] = static_cast<double>(after.accepted - before.accepted) /
                                   static_cast<double>(after.drawn - before.drawn);
}
BENCHMARK(BM_randomClassicFleet);

void BM_randomEdgeFleet(benchmark::State& state) {
    std::mt19937_64 rng(1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(game::randomEdgeFleet(rng));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_randomEdgeFleet);

// The first move: all ten ships afloat and nothing known, the widest sampling there is.
void BM_firstMove(benchmark::State& state) {
    std::uint64_t seed = 0;
    for (auto _ : state) {
        ai::ComputerPlayer player(++seed);
        benchmark::DoNotOptimize(player.nextShot());
    }
}
BENCHMARK(BM_firstMove)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    int games = 2000;
    std::uint64_t seed = 20000;
    int samples = ai::PlayerOptions{}.samples;
    bool onlyTable = false;
    bool uniformOnly = false;
    bool levelsOnly = false;
    bool weakerOnly = false;
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--games" && i + 1 < argc) {
            games = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--seed" && i + 1 < argc) {
            seed = std::strtoull(argv[++i], nullptr, 10);
        } else if (arg == "--samples" && i + 1 < argc) {
            samples = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--uniform-only") {
            uniformOnly = true;
        } else if (arg == "--weaker-only") {
            weakerOnly = true;
        } else if (arg == "--levels-only") {
            levelsOnly = true;
        } else if (arg == "--only-table") {
            onlyTable = true;
        } else {
            rest.push_back(argv[i]);
        }
    }
    std::printf("samples per move: %d\n", samples);
    levelTable(games, seed, samples, weakerOnly ? ai::MaxLevel - 1 : ai::MaxLevel);
    if (weakerOnly) {
        return 0;
    }
    if (levelsOnly) {
        return 0;
    }
    playTable("uniform classic fleets", &game::randomClassicFleet, games, seed, samples);
    if (!uniformOnly) {
        playTable("edge-hugging fleets", &game::randomEdgeFleet, games, seed, samples);
    }
    if (onlyTable) {
        return 0;
    }
    int restCount = static_cast<int>(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
