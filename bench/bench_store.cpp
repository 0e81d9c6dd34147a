// What keeping a game costs, in a temporary folder on the disk that $TMPDIR names (by default
// /tmp; the user's state folder lives on the home's disk, so run it with TMPDIR there for that
// disk's figure):
//   BM_SaveGameAfterShot  the client's game saved after one shot of a late game (its text made
//                         and the file replaced whole: written, synced, renamed)
//   BM_GameTextAfterShot  the text alone, without the file
//   BM_SaveHostGameAfterShot  the host's game saved after one shot of a late game, as its window
//                         saves it (the text made with the player's address, the file replaced
//                         whole through store::KeptText)
//   BM_HostGameTextAfterShot  the host's text alone
//   BM_RecordGame         one finished game added to the record (SQLite, one transaction),
//                         into a record that holds as many rows as games timed before
//   BM_ReadRecord         the whole record of 1,000 games read, as the solo window does at start
#include "protocol/client_game.h"
#include "protocol/server_game.h"
#include "store/atomic_file.h"
#include "store/kept_text.h"
#include "store/record.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <string>

namespace {

// A fleet of twenty cells, for both sides.
std::string aFleet() {
    std::string fleet(100, '0');
    for (int i : {0, 1, 2, 3, 5, 6, 7, 20, 21, 22, 24, 25, 27, 28, 40, 42, 44, 46, 48, 60}) {
        fleet[static_cast<std::size_t>(i)] = '1';
    }
    return fleet;
}

// The board message's bytes as a saved game keeps them.
std::string hexBoard(const std::string& fleet) {
    std::string hex;
    for (const char c : fleet) {
        hex += c == '1' ? "31" : "30";
    }
    return hex;
}

// A game with the boards exchanged and 60 shots each way fired: its text is as long as a late
// game's.
protocol::ClientGame lateGame() {
    const std::string fleet = aFleet();
    std::string text =
        "veltarin client game 1\nfleet " + fleet + "\nboard " + hexBoard(fleet) + '\n';
    // Our shots at water only, so that the game never ends; a report of theirs after each.
    int fired = 0;
    for (int cell = 0; cell < 100 && fired < 60; ++cell) {
        if (fleet[static_cast<std::size_t>(cell)] == '0') {
            text += "ours " + std::to_string(cell % 10 + 1) + ' ' + std::to_string(cell / 10 + 1) +
                    "\ntheirs 4e20332c2037\n"; // "N 3, 7"
            ++fired;
        }
    }
    return *protocol::ClientGame::restored(text);
}

void BM_SaveGameAfterShot(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("client.game"));
    const protocol::ClientGame game = lateGame();
    for (auto _ : state) {
        const std::string text = game.saved();
        const QString error =
            store::writeAtomically(path, QByteArray::fromStdString(text + "address 127.0.0.1\n"));
        benchmark::DoNotOptimize(error);
    }
}
BENCHMARK(BM_SaveGameAfterShot)->Unit(benchmark::kMicrosecond);

void BM_GameTextAfterShot(benchmark::State& state) {
    const protocol::ClientGame game = lateGame();
    for (auto _ : state) {
        benchmark::DoNotOptimize(game.saved());
    }
}
BENCHMARK(BM_GameTextAfterShot)->Unit(benchmark::kMicrosecond);

// The host's side of such a game: the player's report (a miss) gives the host the move, and the
// host misses the player's water, 60 times each.
protocol::ServerGame lateHostGame() {
    const std::string fleet = aFleet();
    std::string text =
        "veltarin server game 1\nfleet " + fleet + "\nboard " + hexBoard(fleet) + '\n';
    int fired = 0;
    for (int cell = 0; cell < 100 && fired < 60; ++cell) {
        if (fleet[static_cast<std::size_t>(cell)] == '0') {
            text += "theirs 4e20332c2037\nours " + std::to_string(cell % 10 + 1) + ' ' +
                    std::to_string(cell / 10 + 1) + '\n'; // "N 3, 7"
            ++fired;
        }
    }
    return *protocol::ServerGame::restored(text);
}

void BM_SaveHostGameAfterShot(benchmark::State& state) {
    QTemporaryDir dir;
    store::KeptText file(QStringLiteral("bench_store"));
    file.setPath(dir.filePath(QStringLiteral("host.game")));
    const protocol::ServerGame game = lateHostGame();
    // Each save writes: a shot always changes the text, and the same text is not written again.
    bool other = false;
    for (auto _ : state) {
        other = !other;
        file.keep(game.saved() + (other ? "address 127.0.0.2\n" : "address 127.0.0.1\n"));
    }
}
BENCHMARK(BM_SaveHostGameAfterShot)->Unit(benchmark::kMicrosecond);

void BM_HostGameTextAfterShot(benchmark::State& state) {
    const protocol::ServerGame game = lateHostGame();
    for (auto _ : state) {
        benchmark::DoNotOptimize(game.saved());
    }
}
BENCHMARK(BM_HostGameTextAfterShot)->Unit(benchmark::kMicrosecond);

store::FinishedGame aGame() {
    store::FinishedGame game;
    game.finishedAt = QDateTime::currentDateTimeUtc();
    game.opponent = QStringLiteral("127.0.0.1");
    game.level = 3;
    game.won = true;
    game.shots = 61;
    game.theirShots = 55;
    return game;
}

void BM_RecordGame(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("games.sqlite"));
    const store::FinishedGame game = aGame();
    for (auto _ : state) {
        benchmark::DoNotOptimize(store::recordGame(game, path));
    }
}
BENCHMARK(BM_RecordGame)->Unit(benchmark::kMillisecond);

void BM_ReadRecord(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("games.sqlite"));
    for (int i = 0; i < 1000; ++i) {
        store::recordGame(aGame(), path);
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(store::readGames(path));
    }
}
BENCHMARK(BM_ReadRecord)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
