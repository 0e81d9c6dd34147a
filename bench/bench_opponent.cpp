// How fast the opponent answers. BM_ReplyOverLoopback: from a client's miss report handed to the
// kernel on loopback to the opponent's next shot report read back (--think-ms 0), through the real
// Server in this process: the socket round trip, the session and one move of the computer player;
// with saving/1 its games are kept in a state folder under $TMPDIR (two saves a reply: the
// client's report and our shot), so the difference between the two is what keeping costs.
// BM_SessionShot: the same move without sockets, a Session against a scripted client in memory,
// per shot of the opponent; the difference between the two is what the network side costs.
// BM_SaveLateGame: one save of a late game's file (its text made, the file replaced whole:
// written, synced, renamed), as after each shot; BM_LateGameText: the text alone.
#include "bench/qt_benchmark_main.h"
#include "game/standard_fleet.h"
#include "opponent/game_files.h"
#include "opponent/server.h"
#include "opponent/session.h"
#include "protocol/decoder.h"
#include "tests/support/scripted_client.h" // the tests' client: plays by the client's rules

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

// Spins the event loop (the server lives in this thread) until `done` holds.
template <typename Done> void spinUntil(Done done) {
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

// One game seen from the client's side: the opponent's messages decoded as they arrive.
struct Game {
    explicit Game(quint16 port) {
        socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [this] {
            const QByteArray data = socket.readAll();
            std::vector<std::string> messages =
                decoder.feed(std::string_view(data.constData(), std::size_t(data.size())));
            decoder.flush(messages); // each write of the opponent is one message
            for (const std::string& m : messages) {
                if (protocol::classify(m) == protocol::MessageKind::Shot) {
                    reports.push_back(m);
                } else if (protocol::classify(m) == protocol::MessageKind::Board) {
                    boardIn = true;
                }
            }
        });
        socket.connectToHost(QHostAddress::LocalHost, port);
        spinUntil([this] { return boardIn; });
        send(protocol::BoardMessage(testing::classicFleet()));
    }

    void send(const std::string& bytes) {
        socket.write(bytes.data(), qint64(bytes.size()));
        socket.flush();
    }

    QTcpSocket socket;
    protocol::StreamDecoder decoder;
    std::vector<std::string> reports;
    std::size_t seen = 0; // reports looked at
    bool boardIn = false;
    int hits = 0;
};

void BM_ReplyOverLoopback(benchmark::State& state) {
    opponent::ServerOptions options;
    options.address = net::IpAddress::loopbackV4();
    options.port = 0;
    options.seed = 1;
    options.think = std::chrono::milliseconds(0);
    options.gap = std::chrono::milliseconds(0);
    // Every game is a new one from the same address and fleet: none is kept to be taken up.
    options.maxKept = 0;
    QTemporaryDir stateDir;
    if (state.range(0) != 0) {
        options.stateDir = stateDir.filePath(QStringLiteral("opponent"));
    }
    opponent::Server server(options);
    if (!server.listen()) {
        state.SkipWithError("cannot listen on loopback");
        return;
    }
    auto game = std::make_unique<Game>(server.port());
    int cell = 0;
    for (auto _ : state) {
        // The client reports a miss (the opponent never checks one) and waits for the answer.
        const auto start = Clock::now();
        game->send(protocol::ShotMessage('N', cell % 10 + 1, cell / 10 % 10 + 1));
        spinUntil([&] { return game->reports.size() > game->seen; });
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());

        // Outside the clock: the opponent's hits keep its move, so wait for its miss; start a
        // new game once it has sunk the whole fleet.
        state.PauseTiming();
        ++cell;
        bool over = false;
        for (;;) {
            spinUntil([&] { return game->reports.size() > game->seen; });
            const std::string& report = game->reports[game->seen++];
            if (report.front() == 'N') {
                break;
            }
            over = ++game->hits == game::FleetCells;
            if (over) {
                break;
            }
        }
        if (over) {
            game.reset();
            game = std::make_unique<Game>(server.port());
        }
        state.ResumeTiming();
    }
}

void BM_SessionShot(benchmark::State& state) {
    std::uint64_t seed = 1;
    std::int64_t shots = 0;
    for (auto _ : state) {
        opponent::Session session(seed);
        testing::ScriptedClient client(testing::classicFleet(), testing::ScriptedClient::Plan::Lose,
                                       seed);
        ++seed;
        // Every write of one side goes whole to the other, and the session's answers back again:
        // its board answers the client's, and only then does the client fire.
        const std::function<void(const std::string&)> deliver = [&](const std::string& bytes) {
            if (bytes.empty()) {
                return;
            }
            for (const std::string& reply : client.receive(bytes)) {
                for (const std::string& answer : session.receive(reply)) {
                    deliver(answer);
                }
            }
        };
        for (const std::string& write : session.open()) {
            deliver(write);
        }
        while (session.pending() != opponent::Wake::None) {
            deliver(session.wake());
        }
        shots += session.game().shotsFired();
    }
    state.counters["shot"] = benchmark::Counter(double(shots), benchmark::Counter::kIsRate |
                                                                   benchmark::Counter::kInvert);
    state.counters["shots/game"] = double(shots) / double(state.iterations());
}

// A game well on: the client's miss after each of our misses, until our 50th shot (level 1, which
// has sunk less than the whole fleet by then).
std::unique_ptr<opponent::Session> lateGame() {
    auto session = std::make_unique<opponent::Session>(7, ai::forLevel(1), 1);
    session->open();
    session->receive(protocol::BoardMessage(testing::classicFleet()));
    int cell = 0;
    while (session->game().shotsFired() < 50 && session->result() == opponent::Result::Playing) {
        session->receive(protocol::ShotMessage('N', cell % 10 + 1, cell / 10 + 1));
        ++cell;
        while (session->pending() == opponent::Wake::Think && session->game().shotsFired() < 50) {
            session->wake();
        }
    }
    session->setNumber(1);
    return session;
}

void BM_SaveLateGame(benchmark::State& state) {
    QTemporaryDir dir;
    opponent::GameFiles files(dir.filePath(QStringLiteral("opponent")));
    const std::unique_ptr<opponent::Session> game = lateGame();
    // Each save writes: a shot always changes the text, and the same text is not written again.
    bool other = false;
    for (auto _ : state) {
        other = !other;
        files.save(*game, net::IpAddress::v4(other ? 0x7f000002 : 0x7f000001));
    }
    state.counters["bytes"] = double(game->saved().size());
}

void BM_LateGameText(benchmark::State& state) {
    const std::unique_ptr<opponent::Session> game = lateGame();
    for (auto _ : state) {
        benchmark::DoNotOptimize(game->saved());
    }
}

} // namespace

BENCHMARK(BM_ReplyOverLoopback)
    ->ArgName("saving")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(2.0);
BENCHMARK(BM_SaveLateGame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LateGameText)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SessionShot)->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char** argv) {
    return bench::runBenchmarksIn<QCoreApplication>(argc, argv);
}
