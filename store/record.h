// The record of finished games: one SQLite database per user, a table `games` with a row for each
// game that ended, which the client and the host window add to and the window for playing the
// computer reads. Any program that reads SQLite reads it too:
//   sqlite3 ~/.local/share/veltarin/games.sqlite 'SELECT * FROM games'
//
// The library is loaded, and the database opened, only when a game ends or the record is shown,
// so that a window's start pays nothing for it. A missing, locked or broken database never stops
// a game: the caller gets the reason in one line and goes on.
//
// Beside the database lies its summary (games.summary for games.sqlite), a small text file of what
// each level's line says, written whenever a game is recorded and stamped with the database file
// as it stood then. A window reads the summary without loading SQLite; a summary that is missing,
// broken or stamped with another state of the database (changed by the sqlite3 program, say) is
// made again from the database.
#pragma once

#include <QDateTime>
#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace store {

struct FinishedGame {
    enum class Role : std::uint8_t { Client, Host };
    QDateTime finishedAt; // written as ISO 8601 in UTC, to the second
    Role role = Role::Client;
    QString opponent;         // the address connected to or from, or the announced name
    std::optional<int> level; // 1 to 4 against the computer started for this game
    bool won = false;
    int shots = 0;      // ours
    int theirShots = 0; // the opponent's
};

// $XDG_DATA_HOME/veltarin/games.sqlite, by default ~/.local/share/veltarin/games.sqlite.
QString defaultRecordPath();

// Adds `game` as one row, in one transaction, making the folder and the table when missing, and
// rewrites the summary beside it. An empty string when both are written, else why not, in one
// line (a summary that could not be written leaves the row in the record).
QString recordGame(const FinishedGame& game, const QString& path = defaultRecordPath());

// Every game of the record, oldest first; empty, with `error` set, when it cannot be read (a
// record not yet made is no error: it holds no games).
std::vector<FinishedGame> readGames(const QString& path = defaultRecordPath(),
                                    QString* error = nullptr);

// What the record says of one level of the computer: the games against it (by the client), the
// wins, and the fewest shots of a win.
struct LevelSummary {
    int games = 0;
    int wins = 0;
    std::optional<int> bestWin;
};
LevelSummary summarize(const std::vector<FinishedGame>& games, int level);

// The computer's levels, 1 to 4, as the table's check has them.
constexpr int ComputerLevels = 4;
// What the record says of each level, the weakest first.
using LevelSummaries = std::array<LevelSummary, ComputerLevels>;

// The summary's file beside the record at `path`: games.summary for games.sqlite.
QString summaryPath(const QString& path = defaultRecordPath());

// The summary beside the record, when it is whole and the record is as it was stamped; no games at
// all when there is no record. Never loads SQLite; nothing when the record itself must be read.
std::optional<LevelSummaries> readSummary(const QString& path = defaultRecordPath());

// The levels as the record itself says, the summary then written again to match. No games, with
// `error` set, when the record cannot be read; `error` set too when the summary cannot be written.
LevelSummaries summarizeRecord(const QString& path = defaultRecordPath(), QString* error = nullptr);

// readSummary() when it answers, else summarizeRecord().
LevelSummaries levelSummaries(const QString& path = defaultRecordPath(), QString* error = nullptr);

} // namespace store
