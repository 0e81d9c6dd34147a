// Start-up of the client's window, of the host's and of the window for playing the computer
// against the barest Qt window (one label), all built in this tree: the time from launching the
// program until its window has been shown and painted, and the program's peak resident memory.
// Goal: at most 1.15 times the bare window on both, for each of the three windows.
//
//   bench_startup [--runs N] [--only-table] [benchmark flags...]
//
// The table launches the four probe programs in turn, N times each (after one warm-up round
// that fills the file cache), and compares medians. The host's probe listens on a free port that
// is picked for each launch, so it needs no right to bind port 1000. The Google Benchmark part
// times each probe on its own. Without a display the probes run on Qt's offscreen platform; under
// Xvfb (or any X server) they use it: xvfb-run -s "-screen 0 640x480x24" build/bench/bench_startup
//
// On a busy machine the times wander by a tenth or more; instruction counts do not. The part of a
// probe's run up to the shown byte is the first dump of
//   QT_QPA_PLATFORM=offscreen valgrind --tool=callgrind --dump-before=fputc build/bench/<probe>
#include <benchmark/benchmark.h>

#include <netinet/in.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr double Goal = 1.15;

struct Launch {
    double shownMs = 0;
    double peakMiB = 0;
};

struct Probe {
    const char* name; // as the table shows it
    const char* path;
    bool listens; // takes a free port as its argument
};
constexpr Probe Bare{"bare window, one label", VELTARIN_PROBE_BARE, false};
constexpr Probe Client{"Form1 (client)", VELTARIN_PROBE_WINDOW, false};
constexpr Probe Host{"HostWindow (host)", VELTARIN_PROBE_HOST, true};
constexpr Probe Solo{"SoloWindow (computer)", VELTARIN_PROBE_SOLO, false};

// A TCP port that nobody listens on just now, on every address: the system's pick for a socket
// closed at once.
std::string freePort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    socklen_t size = sizeof address;
    if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        std::perror("free port");
        std::exit(1);
    }
    close(s);
    return std::to_string(ntohs(address.sin_port));
}

// Starts the probe, waits for the byte it writes once its window is shown, then for its exit.
Launch launch(const Probe& probe) {
    const char* path = probe.path;
    std::string port = probe.listens ? freePort() : std::string();
    int fds[2];
    if (pipe(fds) != 0) {
        std::perror("pipe");
        std::exit(1);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    char* argv[] = {const_cast<char*>(path), probe.listens ? port.data() : nullptr, nullptr};

    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, path, &actions, nullptr, argv, environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", path);
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    char shown = 0;
    const ssize_t got = read(fds[0], &shown, 1);
    const auto end = std::chrono::steady_clock::now();
    close(fds[0]);

    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (got != 1 || shown != 'S' || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s did not show its window\n", path);
        std::exit(1);
    }
    return {std::chrono::duration<double, std::milli>(end - start).count(),
            static_cast<double>(usage.ru_maxrss) / 1024.0};
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void printTable(int runs) {
    const Probe* probes[] = {&Bare, &Client, &Host, &Solo};
    constexpr std::size_t Count = std::size(probes);
    std::vector<double> ms[Count], mib[Count];
    for (const Probe* p : probes) {
        launch(*p);
    }
    for (int i = 0; i < runs; ++i) {
        for (std::size_t k = 0; k < Count; ++k) {
            const Launch l = launch(*probes[k]);
            ms[k].push_back(l.shownMs);
            mib[k].push_back(l.peakMiB);
        }
    }
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    std::printf("start-up, median of %d launches each, platform %s\n", runs,
                platform != nullptr ? platform : "xcb");
    std::printf("%-28s %14s %14s\n", "", "shown (ms)", "peak RSS (MiB)");
    const double tb = median(ms[0]), mb = median(mib[0]);
    std::printf("%-28s %14.1f %14.1f\n", probes[0]->name, tb, mb);
    for (std::size_t k = 1; k < Count; ++k) {
        const double t = median(ms[k]), m = median(mib[k]);
        std::printf("%-28s %14.1f %14.1f\n", probes[k]->name, t, m);
        std::printf("%-28s %13.3fx %13.3fx   goal <= %.2fx: %s\n", "  ratio to the bare window",
                    t / tb, m / mb, Goal, t / tb <= Goal && m / mb <= Goal ? "met" : "MISSED");
    }
    std::fflush(stdout);
}

void BM_Startup(benchmark::State& state, const Probe* probe) {
    std::vector<double> peaks;
    for (auto _ : state) {
        const Launch l = launch(*probe);
        state.SetIterationTime(l.shownMs / 1000.0);
        peaks.push_back(l.peakMiB);
    }
    state.counters["peak_MiB"] = median(peaks);
}
BENCHMARK_CAPTURE(BM_Startup, bare, &Bare)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK_CAPTURE(BM_Startup, window, &Client)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK_CAPTURE(BM_Startup, host, &Host)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK_CAPTURE(BM_Startup, solo, &Solo)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

} // namespace

int main(int argc, char** argv) {
    int runs = 20;
    bool onlyTable = false;
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--only-table") == 0) {
            onlyTable = true;
        } else {
            rest.push_back(argv[i]);
        }
    }
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    }
    printTable(runs);
    if (onlyTable) {
        return 0;
    }
    int restc = static_cast<int>(rest.size());
    benchmark::Initialize(&restc, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
