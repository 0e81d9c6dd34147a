// Start-up of the client's window, of the host's and of the window for playing the computer
// against the barest Qt window (one label), all built in this tree: the time from launching the
// program until its window is mapped, the program's peak resident memory then, and its peak over
// the whole run. Goal: at most 1.15 times the bare window on all three, for each of the three
// windows.
//
//   bench_startup [--runs N] [--settle-ms MS] [--only-table] [benchmark flags...]
//
// The table runs N rounds (21 by default) after one warm-up round that fills the file cache; each
// round launches, for each window, the bare window and then that window, so that every ratio is
// taken within a pair and a machine whose speed drifts moves both alike. It prints the median of
// the pairs' ratios, which the goal judges, and under them the middle half of the ratios (first
// to third quartile). On an X server
//   xvfb-run -a -s "-screen 0 640x480x24" bench_startup
// the time is the window's own MapNotify, seen on the root window, and the memory the peak
// resident set (VmHWM) read at that moment. Each probe then stays --settle-ms (1500 by default)
// with its window shown, so that what a window loads after it shows (sound, the LAN) has loaded,
// and the table gives that whole run's peak as well. Without a display the probes run on Qt's
// offscreen platform, and the time is the byte a probe writes once it has painted.
//
// The host's probe listens on a free port that is picked for each launch, so it needs no right to
// bind port 1000. The Google Benchmark part times each probe on its own.
//
// On a busy machine the times wander by a tenth or more; instruction counts do not. The part of a
// probe's run up to the shown byte is the first dump of
//   QT_QPA_PLATFORM=offscreen valgrind --tool=callgrind --dump-before=fputc build/bench/<probe>
#include <benchmark/benchmark.h>

#include <xcb/xcb.h>

#include <netinet/in.h>
#include <poll.h>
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
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr double Goal = 1.15;

struct Launch {
    double shownMs = 0;      // to the MapNotify, or to the shown byte without X
    double shownPeakMiB = 0; // the peak resident set when the window showed
    double runPeakMiB = 0;   // the peak of the whole run, settling included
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

[[noreturn]] void fail(const char* what) {
    std::perror(what);
    std::exit(1);
}

// A TCP port that nobody listens on just now, on every address: the system's pick for a socket
// closed at once.
std::string freePort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    socklen_t size = sizeof address;
    if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        fail("free port");
    }
    close(s);
    return std::to_string(ntohs(address.sin_port));
}

// The X server's root window, watched for every top-level window that is mapped on it.
class MapWatch {
public:
    // Null without a display, or when the display cannot be opened.
    static std::unique_ptr<MapWatch> open() {
        if (std::getenv("DISPLAY") == nullptr) {
            return nullptr;
        }
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c) != 0) {
            xcb_disconnect(c);
            return nullptr;
        }
        return std::unique_ptr<MapWatch>(new MapWatch(c));
    }
    ~MapWatch() { xcb_disconnect(m_c); }
    MapWatch(const MapWatch&) = delete;
    MapWatch& operator=(const MapWatch&) = delete;

    int fd() const { return xcb_get_file_descriptor(m_c); }
    // True when the events that have come hold a top-level window mapped (not a menu or a tooltip,
    // which bypass the window manager).
    bool mapped() {
        bool seen = false;
        while (xcb_generic_event_t* e = xcb_poll_for_event(m_c)) {
            if ((e->response_type & 0x7f) == XCB_MAP_NOTIFY &&
                reinterpret_cast<xcb_map_notify_event_t*>(e)->override_redirect == 0) {
                seen = true;
            }
            std::free(e);
        }
        return seen;
    }

private:
    explicit MapWatch(xcb_connection_t* c) : m_c(c) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(c, screen->root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(c);
    }
    xcb_connection_t* m_c;
};

// The process's peak resident set so far, from /proc; 0 when it cannot be read.
double peakMiBOf(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::atof(line.c_str() + 6) / 1024.0;
        }
    }
    return 0;
}

// Starts the probe and waits for its window: its MapNotify when `watch` is given, else the byte
// it writes once it has painted; then for its exit.
Launch launch(const Probe& probe, MapWatch* watch) {
    const char* path = probe.path;
    std::string port = probe.listens ? freePort() : std::string();
    int fds[2];
    if (pipe(fds) != 0) {
        fail("pipe");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    char* argv[] = {const_cast<char*>(path), probe.listens ? port.data() : nullptr, nullptr};
    if (watch != nullptr) {
        watch->mapped(); // whatever came before this launch is not its window
    }

    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, path, &actions, nullptr, argv, environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", path);
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    Launch l;
    bool shown = false;
    bool painted = false;
    while (!shown || !painted) {
        pollfd waits[2] = {{fds[0], POLLIN, 0}, {watch != nullptr ? watch->fd() : -1, POLLIN, 0}};
        if (poll(waits, 2, 20000) <= 0) {
            std::fprintf(stderr, "%s did not show its window\n", path);
            std::exit(1);
        }
        if (!shown && watch != nullptr && watch->mapped()) {
            shown = true;
            l.shownMs =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
            l.shownPeakMiB = peakMiBOf(pid);
        }
        if ((waits[0].revents & (POLLIN | POLLHUP)) != 0) {
            char byte = 0;
            if (read(fds[0], &byte, 1) != 1 || byte != 'S') {
                std::fprintf(stderr, "%s did not show its window\n", path);
                std::exit(1);
            }
            painted = true;
            if (watch == nullptr) {
                shown = true;
                l.shownMs = std::chrono::duration<double, std::milli>(
                                std::chrono::steady_clock::now() - start)
                                .count();
                l.shownPeakMiB = peakMiBOf(pid);
            }
        }
    }
    close(fds[0]);

    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", path);
        std::exit(1);
    }
    l.runPeakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    return l;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The value a fraction `q` of the way through the sorted values, between the two nearest.
double quantile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    const double at = q * static_cast<double>(v.size() - 1);
    const auto below = static_cast<std::size_t>(at);
    const std::size_t above = std::min(below + 1, v.size() - 1);
    return v[below] + (v[above] - v[below]) * (at - static_cast<double>(below));
}

// "lo-hi": the middle half of the pairs' ratios, from the first quartile to the third.
std::string quartiles(const std::vector<double>& v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f-%.3f", quantile(v, 0.25), quantile(v, 0.75));
    return text;
}

void printTable(int runs, MapWatch* watch) {
    const Probe* windows[] = {&Client, &Host, &Solo};
    constexpr std::size_t Count = std::size(windows);
    struct Column {
        std::vector<double> ms, shownMiB, runMiB;          // the window's own
        std::vector<double> msRatio, shownRatio, runRatio; // to the bare window of its pair
    };
    Column bare, of[Count];
    launch(Bare, watch);
    for (const Probe* p : windows) {
        launch(*p, watch);
    }
    for (int i = 0; i < runs; ++i) {
        for (std::size_t k = 0; k < Count; ++k) {
            const Launch b = launch(Bare, watch);
            const Launch w = launch(*windows[k], watch);
            bare.ms.push_back(b.shownMs);
            bare.shownMiB.push_back(b.shownPeakMiB);
            bare.runMiB.push_back(b.runPeakMiB);
            of[k].ms.push_back(w.shownMs);
            of[k].shownMiB.push_back(w.shownPeakMiB);
            of[k].runMiB.push_back(w.runPeakMiB);
            of[k].msRatio.push_back(w.shownMs / b.shownMs);
            of[k].shownRatio.push_back(w.shownPeakMiB / b.shownPeakMiB);
            of[k].runRatio.push_back(w.runPeakMiB / b.runPeakMiB);
        }
    }
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    std::printf("start-up, %d pairs with the bare window each, medians, platform %s, shown by %s\n",
                runs, platform != nullptr ? platform : "xcb",
                watch != nullptr ? "the window's MapNotify" : "the probe's first paint");
    std::printf("%-28s %12s %16s %16s\n", "", "shown (ms)", "peak shown (MiB)", "peak run (MiB)");
    std::printf("%-28s %12.1f %16.2f %16.2f\n", Bare.name, median(bare.ms), median(bare.shownMiB),
                median(bare.runMiB));
    for (std::size_t k = 0; k < Count; ++k) {
        const double t = median(of[k].msRatio), m = median(of[k].shownRatio),
                     r = median(of[k].runRatio);
        std::printf("%-28s %12.1f %16.2f %16.2f\n", windows[k]->name, median(of[k].ms),
                    median(of[k].shownMiB), median(of[k].runMiB));
        std::printf("%-28s %11.3fx %15.3fx %15.3fx   goal <= %.2fx: %s\n",
                    "  ratio to the bare window", t, m, r, Goal,
                    t <= Goal && m <= Goal && r <= Goal ? "met" : "MISSED");
        std::printf("%-28s %12s %16s %16s\n", "  middle half of the ratios",
                    quartiles(of[k].msRatio).c_str(), quartiles(of[k].shownRatio).c_str(),
                    quartiles(of[k].runRatio).c_str());
    }
    std::fflush(stdout);
}

void BM_Startup(benchmark::State& state, const Probe* probe) {
    std::unique_ptr<MapWatch> watch = MapWatch::open();
    std::vector<double> peaks;
    for (auto _ : state) {
        const Launch l = launch(*probe, watch.get());
        state.SetIterationTime(l.shownMs / 1000.0);
        peaks.push_back(l.shownPeakMiB);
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
    int runs = 21;
    int settleMs = 1500;
    bool onlyTable = false;
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--settle-ms") == 0 && i + 1 < argc) {
            settleMs = std::max(0, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--only-table") == 0) {
            onlyTable = true;
        } else {
            rest.push_back(argv[i]);
        }
    }
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    }
    setenv("VELTARIN_PROBE_SETTLE_MS", std::to_string(settleMs).c_str(), 1);
    std::unique_ptr<MapWatch> watch = MapWatch::open();
    printTable(runs, watch.get());
    if (onlyTable) {
        return 0;
    }
    setenv("VELTARIN_PROBE_SETTLE_MS", "0", 1);
    int restc = static_cast<int>(rest.size());
    benchmark::Initialize(&restc, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
