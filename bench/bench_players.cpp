// The computer player against the yardsticks: seeded games against uniformly random classic
// fleets and against fleets that hug the edges, with the shot counts and the time each move
// took, then Google Benchmark timings of the fleet generator and of single moves.
//
//   bench_players [--games N] [--seed S] [--samples K] [--only-table] [benchmark flags...]
//
// Every figure is reproducible: game g uses fleet seed S + g and player seed g. The moves are
// timed one at a time on one thread.
#include "opponent/ai/computer_player.h"
#include "opponent/ai/fleet.h"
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
};
constexpr Row Players[] = {{"random", ai::Strategy::Random},
                           {"hunt/target", ai::Strategy::HuntTarget},
                           {"density", ai::Strategy::Density},
                           {"posterior", ai::Strategy::Posterior}};

double percentile(const std::vector<double>& sorted, double p) {
    const auto i = static_cast<std::size_t>(std::ceil(p * static_cast<double>(sorted.size()))) - 1;
    return sorted[std::min(i, sorted.size() - 1)];
}

void playTable(const char* title, game::Grid (*fleet)(std::mt19937_64&), int games,
               std::uint64_t seed, int samples) {
    std::printf("\n%s: %d games, fleet seeds %llu..%llu\n", title, games,
                static_cast<unsigned long long>(seed),
                static_cast<unsigned long long>(seed + static_cast<std::uint64_t>(games) - 1));
    std::printf("%-12s %7s %6s %7s %6s %6s %5s %5s %12s %12s %9s\n", "player", "mean", "sd",
                "median", "p90", "p99", "max", "bad", "move med us", "move max us", "other");
    for (const Row& row : Players) {
        std::vector<double> shots;
        std::vector<float> times;
        int bad = 0;
        int fallbacks = 0;
        for (int g = 0; g < games; ++g) {
            std::mt19937_64 rng(seed + static_cast<std::uint64_t>(g));
            const game::Grid board = fleet(rng);
            ai::PlayerOptions options;
            options.strategy = row.strategy;
            options.samples = samples;
            ai::ComputerPlayer player(static_cast<std::uint64_t>(g), options);
            const ai::GameResult r = ai::playOut(player, board, row.strategy, &times);
            fallbacks += r.otherStrategy;
            shots.push_back(r.shots);
            bad += r.finished && !r.repeated ? 0 : 1;
        }
        std::sort(shots.begin(), shots.end());
        std::sort(times.begin(), times.end());
        double sum = 0;
        double squares = 0;
        for (const double s : shots) {
            sum += s;
            squares += s * s;
        }
        const double mean = sum / games;
        const double sd = std::sqrt(std::max(0.0, squares / games - mean * mean));
        std::printf("%-12s %7.2f %6.2f %7.1f %6.0f %6.0f %5.0f %5d %12.1f %12.1f %9d\n", row.name,
                    mean, sd, percentile(shots, 0.5), percentile(shots, 0.9),
                    percentile(shots, 0.99), shots.back(), bad,
                    static_cast<double>(times[times.size() / 2]), static_cast<double>(times.back()),
                    fallbacks);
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
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--games" && i + 1 < argc) {
            games = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--seed" && i + 1 < argc) {
            seed = std::strtoull(argv[++i], nullptr, 10);
        } else if (arg == "--samples" && i + 1 < argc) {
            samples = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--only-table") {
            onlyTable = true;
        } else {
            rest.push_back(argv[i]);
        }
    }
    std::printf("samples per move: %d\n", samples);
    playTable("uniform classic fleets", &ai::randomClassicFleet, games, seed, samples);
    playTable("edge-hugging fleets", &ai::randomEdgeFleet, games, seed, samples);
    if (onlyTable) {
        return 0;
    }
    int restCount = static_cast<int>(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
