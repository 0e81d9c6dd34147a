// The computer player against the yardsticks: seeded games against uniformly random classic
// fleets and against fleets that hug the edges, with the shot counts and the time each move
// took, then Google Benchmark timings of the fleet generator and of single moves.
//
//   bench_players [--games N] [--seed S] [--samples K] [--uniform-only] [--only-table]
//                 [Google Benchmark flags...]
//
// Every figure is reproducible: game g uses fleet seed S + g and player seed g. The moves are
// timed one at a time on one thread, in microseconds of processor time (cpu) and of wall-clock
// time (wall, which includes any time a loaded machine kept the thread off a core); "other"
// counts moves the asked-for strategy did not choose (the sampler's fallback).
#include "opponent/ai/computer_player.h"
#include "opponent/ai/random_fleet.h"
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

void playTable(const char* title, game::Grid (*fleet)(std::mt19937_64&), int games,
               std::uint64_t seed, int samples) {
    std::printf("\n%s: %d games, fleet seeds %llu..%llu\n", title, games,
                static_cast<unsigned long long>(seed),
                static_cast<unsigned long long>(seed + static_cast<std::uint64_t>(games) - 1));
    std::printf("%-12s %7s %6s %7s %5s %5s %5s %4s %9s %9s %9s %9s %6s\n", "player", "mean", "sd",
                "median", "p90", "p99", "max", "bad", "cpu med", "cpu max", "wall med", "wall max",
                "other");
    for (const Row& row : Players) {
        std::vector<double> shots;
        ai::MoveTimes times;
        int bad = 0;
        int fallbacks = 0;
        for (int g = 0; g < games; ++g) {
            std::mt19937_64 rng(seed + static_cast<std::uint64_t>(g));
            const game::Grid board = fleet(rng);
            ai::PlayerOptions options;
            options.strategy = row.strategy;
            options.samples = row.samples > 0 ? row.samples : samples;
            ai::ComputerPlayer player(static_cast<std::uint64_t>(g), options);
            const ai::GameResult r = ai::playOut(player, board, row.strategy, &times);
            fallbacks += r.otherStrategy;
            shots.push_back(r.shots);
            bad += r.finished && !r.repeated ? 0 : 1;
        }
        std::sort(shots.begin(), shots.end());
        std::sort(times.wall.begin(), times.wall.end());
        std::sort(times.cpu.begin(), times.cpu.end());
        double sum = 0;
        double squares = 0;
        for (const double s : shots) {
            sum += s;
            squares += s * s;
        }
        const double mean = sum / games;
        const double sd = std::sqrt(std::max(0.0, squares / games - mean * mean));
        std::printf("%-12s %7.2f %6.2f %7.1f %5.0f %5.0f %5.0f %4d %9.1f %9.1f %9.1f %9.1f %6d\n",
                    row.name, mean, sd, percentile(shots, 0.5), percentile(shots, 0.9),
                    percentile(shots, 0.99), shots.back(), bad,
                    static_cast<double>(times.cpu[times.cpu.size() / 2]),
                    static_cast<double>(times.cpu.back()),
                    static_cast<double>(times.wall[times.wall.size() / 2]),
                    static_cast<double>(times.wall.back()), fallbacks);
        std::fflush(stdout);
    }
}

void BM_randomClassicFleet(benchmark::State& state) {
    std::mt19937_64 rng(1);
    const ai::FleetDrawCounts before = ai::fleetDrawCounts();
    for (auto _ : state) {
        benchmark::DoNotOptimize(ai::randomClassicFleet(rng));
    }
    const ai::FleetDrawCounts after = ai::fleetDrawCounts();
    state.SetItemsProcessed(state.iterations());
    state.counters["acceptance"] = static_cast<double>(after.accepted - before.accepted) /
                                   static_cast<double>(after.drawn - before.drawn);
}
BENCHMARK(BM_randomClassicFleet);

void BM_randomEdgeFleet(benchmark::State& state) {
    std::mt19937_64 rng(1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(ai::randomEdgeFleet(rng));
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
        } else if (arg == "--only-table") {
            onlyTable = true;
        } else {
            rest.push_back(argv[i]);
        }
    }
    std::printf("samples per move: %d\n", samples);
    playTable("uniform classic fleets", &ai::randomClassicFleet, games, seed, samples);
    if (!uniformOnly) {
        playTable("edge-hugging fleets", &ai::randomEdgeFleet, games, seed, samples);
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
