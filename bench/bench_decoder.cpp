// Stream decoder throughput. The realistic input is what one side receives in a game: "Wait",
// "Ready", a board and a shot report for every cell, games back to back, fed in TCP-sized chunks
// (the cut crosses message borders and keeps tails) or one message per arrival (the usual case on
// a quiet loopback link, where every arrival is checked for being one message with junk in it).
// Garbage is random bytes, and pieces of messages that keep beginning messages that then break.
// The size argument is the length of the stream; the complexity fit shows the cost stays linear.
#include "game/grid.h"
#include "game/standard_fleet.h"
#include "protocol/decoder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::vector<std::string> gameMessages(std::mt19937& random) {
    std::vector<std::string> messages{"Wait", "Ready"};
    game::Grid fleet;
    for (int k = 0; k < game::FleetCells; ++k) {
        fleet.cells[random() % 100] = 1;
    }
    messages.push_back(protocol::BoardMessage(fleet));
    constexpr char letters[] = {'N', 'R', 'Y'};
    for (int cell = 0; cell < 100; ++cell) {
        messages.push_back(
            protocol::ShotMessage(letters[random() % 3], cell % 10 + 1, cell / 10 + 1));
    }
    return messages;
}

// Whole games until the stream holds at least `bytes`; each message also kept on its own.
struct Transcript {
    std::string stream;
    std::vector<std::string> messages;
};

Transcript transcript(std::size_t bytes) {
    std::mt19937 random(2024);
    Transcript t;
    while (t.stream.size() < bytes) {
        for (std::string& m : gameMessages(random)) {
            t.stream += m;
            t.messages.push_back(std::move(m));
        }
    }
    return t;
}

std::string randomBytes(std::size_t bytes) {
    std::mt19937 random(7);
    std::string s(bytes, '\0');
    for (char& c : s) {
        c = static_cast<char>(random() & 0xff);
    }
    return s;
}

std::string fragments(std::size_t bytes) {
    const std::string_view pieces[] = {"Rea", "Wai", "N 3", "N 3, ", "x1010", "0101010", "R", " "};
    std::mt19937 random(11);
    std::string s;
    while (s.size() < bytes) {
        s += pieces[random() % std::size(pieces)];
    }
    return s;
}

void feedInChunks(benchmark::State& state, const std::string& stream, std::size_t chunk) {
    std::size_t delivered = 0;
    std::vector<std::string> messages;
    for (auto _ : state) {
        protocol::StreamDecoder decoder;
        for (std::size_t at = 0; at < stream.size(); at += chunk) {
            messages.clear();
            decoder.feed(std::string_view(stream).substr(at, chunk), messages);
            delivered += messages.size();
        }
        benchmark::DoNotOptimize(delivered);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(stream.size()));
    state.SetComplexityN(std::int64_t(stream.size()));
}

void BM_TranscriptTcpChunks(benchmark::State& state) {
    feedInChunks(state, transcript(std::size_t(state.range(0))).stream, 1460);
}

// The same through the returning feed() that the window and the opponent call.
void BM_TranscriptTcpChunksReturning(benchmark::State& state) {
    const std::string stream = transcript(std::size_t(state.range(0))).stream;
    std::size_t delivered = 0;
    for (auto _ : state) {
        protocol::StreamDecoder decoder;
        for (std::size_t at = 0; at < stream.size(); at += 1460) {
            delivered += decoder.feed(std::string_view(stream).substr(at, 1460)).size();
        }
        benchmark::DoNotOptimize(delivered);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(stream.size()));
    state.SetComplexityN(std::int64_t(stream.size()));
}

void BM_TranscriptOneMessagePerArrival(benchmark::State& state) {
    const Transcript t = transcript(std::size_t(state.range(0)));
    std::size_t delivered = 0;
    for (auto _ : state) {
        protocol::StreamDecoder decoder;
        for (const std::string& m : t.messages) {
            delivered += decoder.feed(m).size();
        }
        benchmark::DoNotOptimize(delivered);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(t.stream.size()));
    state.SetComplexityN(std::int64_t(t.stream.size()));
}

// The same through the appending feed(), to show what the decoder itself costs per arrival.
void BM_TranscriptOneMessagePerArrivalAppending(benchmark::State& state) {
    const Transcript t = transcript(std::size_t(state.range(0)));
    std::size_t delivered = 0;
    std::vector<std::string> messages;
    for (auto _ : state) {
        protocol::StreamDecoder decoder;
        for (const std::string& m : t.messages) {
            messages.clear();
            decoder.feed(m, messages);
            delivered += messages.size();
        }
        benchmark::DoNotOptimize(delivered);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(t.stream.size()));
    state.SetComplexityN(std::int64_t(t.stream.size()));
}

void BM_RandomGarbageTcpChunks(benchmark::State& state) {
    feedInChunks(state, randomBytes(std::size_t(state.range(0))), 1460);
}

void BM_RandomGarbageOneArrival(benchmark::State& state) {
    const std::string garbage = randomBytes(std::size_t(state.range(0)));
    feedInChunks(state, garbage, garbage.size());
}

void BM_FragmentsTcpChunks(benchmark::State& state) {
    feedInChunks(state, fragments(std::size_t(state.range(0))), 1460);
}

constexpr std::int64_t Small = 64 << 10;
constexpr std::int64_t Large = 4 << 20;

} // namespace

BENCHMARK(BM_TranscriptTcpChunks)->RangeMultiplier(4)->Range(Small, Large)->Complexity();
BENCHMARK(BM_TranscriptTcpChunksReturning)->RangeMultiplier(4)->Range(Small, Large)->Complexity();
BENCHMARK(BM_TranscriptOneMessagePerArrival)->RangeMultiplier(4)->Range(Small, Large)->Complexity();
BENCHMARK(BM_TranscriptOneMessagePerArrivalAppending)
    ->RangeMultiplier(4)
    ->Range(Small, Large)
    ->Complexity();
BENCHMARK(BM_RandomGarbageTcpChunks)->RangeMultiplier(4)->Range(Small, Large)->Complexity();
BENCHMARK(BM_RandomGarbageOneArrival)->RangeMultiplier(4)->Range(Small, Large)->Complexity();
BENCHMARK(BM_FragmentsTcpChunks)->RangeMultiplier(4)->Range(Small, Large)->Complexity();

BENCHMARK_MAIN();
