// The record of finished games: one SQLite database per user, a table `games` with a row for each
// game that ended, which the client and the host window add to and the window for playing the
// computer reads. Any program that reads SQLite reads it too:
//   sqlite3 ~/.local/share/veltarin/games.sqlite 'SELECT * FROM games'
//
// The library is loaded, and the database opened, only when a game ends or the record is shown,
// so that a window's start pays nothing for it. A missing, locked or broken database never stops
// a game: the caller gets the reason in one line and goes on.
#pragma once

#include <QDateTime>
#include <QString>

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

// Adds `game` as one row, in one transaction, making the folder and the table when missing. An
// empty string when written, else why not, in one line.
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

} // namespace store
