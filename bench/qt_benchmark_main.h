// The main of a benchmark that needs a Qt application (an event loop, or widgets): the
// application `App` first, so that it outlives every benchmark, then Google Benchmark's steps as
// BENCHMARK_MAIN() takes them.
#pragma once

#include <benchmark/benchmark.h>

namespace bench {

template <typename App> int runBenchmarksIn(int argc, char** argv) {
    App app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace bench
