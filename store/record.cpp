#include "store/record.h"

#include "store/atomic_file.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QStandardPaths>

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

namespace store {
namespace {

// SQLite's C API, loaded on first use instead of at the program's start: the windows' start-up is
// held within a few percent of a bare Qt window's, and mapping and relocating the library there
// would cost as much as that margin. The functions keep their own names and types.
struct Sqlite {
    decltype(&sqlite3_open_v2) open_v2 = nullptr;
    decltype(&sqlite3_close_v2) close_v2 = nullptr;
    decltype(&sqlite3_errmsg) errmsg = nullptr;
    decltype(&sqlite3_exec) exec = nullptr;
    decltype(&sqlite3_busy_timeout) busy_timeout = nullptr;
    decltype(&sqlite3_prepare_v2) prepare_v2 = nullptr;
    decltype(&sqlite3_bind_text) bind_text = nullptr;
    decltype(&sqlite3_bind_int) bind_int = nullptr;
    decltype(&sqlite3_bind_null) bind_null = nullptr;
    decltype(&sqlite3_step) step = nullptr;
    decltype(&sqlite3_column_text) column_text = nullptr;
    decltype(&sqlite3_column_int) column_int = nullptr;
    decltype(&sqlite3_column_type) column_type = nullptr;
    decltype(&sqlite3_finalize) finalize = nullptr;
    QString loadError;
};

template <typename F> void resolve(QLibrary& library, F& function, const char* name, bool& ok) {
    function = reinterpret_cast<F>(library.resolve(name));
    ok = ok && function != nullptr;
}

// Once per process; the library stays loaded to its end.
const Sqlite& sqlite() {
    static const Sqlite api = [] {
        Sqlite s;
        QLibrary library(QStringLiteral("sqlite3"), 0); // libsqlite3.so.0, Debian's libsqlite3-0
        if (!library.load()) {
            s.loadError = library.errorString();
            return s;
        }
        bool ok = true;
        resolve(library, s.open_v2, "sqlite3_open_v2", ok);
        resolve(library, s.close_v2, "sqlite3_close_v2", ok);
        resolve(library, s.errmsg, "sqlite3_errmsg", ok);
        resolve(library, s.exec, "sqlite3_exec", ok);
        resolve(library, s.busy_timeout, "sqlite3_busy_timeout", ok);
        resolve(library, s.prepare_v2, "sqlite3_prepare_v2", ok);
        resolve(library, s.bind_text, "sqlite3_bind_text", ok);
        resolve(library, s.bind_int, "sqlite3_bind_int", ok);
        resolve(library, s.bind_null, "sqlite3_bind_null", ok);
        resolve(library, s.step, "sqlite3_step", ok);
        resolve(library, s.column_text, "sqlite3_column_text", ok);
        resolve(library, s.column_int, "sqlite3_column_int", ok);
        resolve(library, s.column_type, "sqlite3_column_type", ok);
        resolve(library, s.finalize, "sqlite3_finalize", ok);
        if (!ok) {
            s.loadError = library.errorString();
        }
        return s;
    }();
    return api;
}

// A game blocked by another writer waits this long before it gives up its row.
constexpr int BusyMs = 2000;

constexpr const char* Schema = "CREATE TABLE IF NOT EXISTS games ("
                               " id INTEGER PRIMARY KEY,"
                               " finished_at TEXT NOT NULL,"
                               " role TEXT NOT NULL CHECK (role IN ('client', 'host')),"
                               " opponent TEXT NOT NULL,"
                               " level INTEGER CHECK (level BETWEEN 1 AND 4),"
                               " won INTEGER NOT NULL CHECK (won IN (0, 1)),"
                               " shots INTEGER NOT NULL,"
                               " their_shots INTEGER NOT NULL)";

struct CloseDatabase {
    void operator()(sqlite3* db) const { sqlite().close_v2(db); }
};
using Database = std::unique_ptr<sqlite3, CloseDatabase>;

struct FinalizeStatement {
    void operator()(sqlite3_stmt* statement) const { sqlite().finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

QString failure(const QString& path, const QString& why) {
    return QStringLiteral("the record of games, %1: %2").arg(path, why);
}

QString failure(const QString& path, sqlite3* db) {
    return failure(path, QString::fromUtf8(sqlite().errmsg(db)));
}

// The database at `path`, or why not. `create`: make it (and its folder) when missing.
Database openRecord(const QString& path, bool create, QString& error) {
    const Sqlite& api = sqlite();
    if (!api.loadError.isEmpty()) {
        error = failure(path, api.loadError);
        return {};
    }
    if (create && !QDir().mkpath(QFileInfo(path).absolutePath())) {
        error = failure(path, QStringLiteral("cannot make its folder"));
        return {};
    }
    sqlite3* raw = nullptr;
    const int flags = create ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY;
    const int status = api.open_v2(QFile::encodeName(path).constData(), &raw, flags, nullptr);
    Database db(raw);
    if (status != SQLITE_OK) {
        error =
            raw != nullptr ? failure(path, raw) : failure(path, QStringLiteral("out of memory"));
        return {};
    }
    api.busy_timeout(raw, BusyMs);
    return db;
}

const char* roleName(FinishedGame::Role role) {
    return role == FinishedGame::Role::Host ? "host" : "client";
}

// The summary's first line, which a later shape of it would change.
constexpr const char* SummaryHeading = "veltarin games summary 1";
// Far above what four levels' lines take: a longer file is no summary.
constexpr qint64 SummaryMaxBytes = 4096;

// The file at `path` as the file system tells it without opening it (a descriptor of the database
// closed here would drop SQLite's locks on it): which file it is, its size and the time of its last
// change, to the nanosecond; "-" when there is none.
QByteArray fileStamp(const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) {
        return QByteArrayLiteral("-");
    }
    return QByteArray::number(static_cast<quint64>(status.st_dev)) + ':' +
           QByteArray::number(static_cast<quint64>(status.st_ino)) + ' ' +
           QByteArray::number(static_cast<qint64>(status.st_size)) + ' ' +
           QByteArray::number(static_cast<qint64>(status.st_mtim.tv_sec)) + '.' +
           QByteArray::number(static_cast<qint64>(status.st_mtim.tv_nsec));
}

// The state of the database that a summary is good for: the file's stamp, and that of a
// write-ahead log beside it, which the sqlite3 program may have turned the record to. Empty when
// there is no database.
QByteArray databaseStamp(const QString& path) {
    const QByteArray database = fileStamp(path);
    if (database == "-") {
        return {};
    }
    return database + ' ' + fileStamp(path + QStringLiteral("-wal"));
}

QByteArray summaryText(const QByteArray& stamp, const LevelSummaries& levels) {
    QByteArray text = QByteArray(SummaryHeading) + '\n' + "stamp " + stamp + '\n';
    for (int level = 1; level <= ComputerLevels; ++level) {
        const LevelSummary& summary = levels[static_cast<std::size_t>(level - 1)];
        text += "level " + QByteArray::number(level) + ' ' + QByteArray::number(summary.games) +
                ' ' + QByteArray::number(summary.wins) + ' ' +
                (summary.bestWin ? QByteArray::number(*summary.bestWin) : QByteArray("-")) + '\n';
    }
    return text;
}

// The levels of a summary made for the database's `stamp`; nothing when it is of another stamp or
// not whole.
std::optional<LevelSummaries> parseSummary(const QByteArray& text, const QByteArray& stamp) {
    const QList<QByteArray> lines = text.split('\n');
    if (lines.size() != 2 + ComputerLevels + 1 || !lines.last().isEmpty() ||
        lines[0] != SummaryHeading || lines[1] != "stamp " + stamp) {
        return std::nullopt;
    }
    LevelSummaries levels;
    for (int level = 1; level <= ComputerLevels; ++level) {
        const QList<QByteArray> words = lines[1 + level].split(' ');
        if (words.size() != 5 || words[0] != "level" || words[1] != QByteArray::number(level)) {
            return std::nullopt;
        }
        bool gamesOk = false;
        bool winsOk = false;
        LevelSummary& summary = levels[static_cast<std::size_t>(level - 1)];
        summary.games = words[2].toInt(&gamesOk);
        summary.wins = words[3].toInt(&winsOk);
        if (!gamesOk || !winsOk || summary.games < 0 || summary.wins < 0 ||
            summary.wins > summary.games) {
            return std::nullopt;
        }
        if (words[4] == "-") {
            if (summary.wins != 0) {
                return std::nullopt;
            }
            continue;
        }
        bool bestOk = false;
        const int best = words[4].toInt(&bestOk);
        if (!bestOk || best < 0 || summary.wins == 0) {
            return std::nullopt;
        }
        summary.bestWin = best;
    }
    return levels;
}

// Counts the client's games against each level, then writes the summary stamped with the database
// as it is. All within one read transaction: no commit can come between the counts and the stamp,
// nor a summary of an older state be written after a newer one. An empty string when written.
QString writeSummary(sqlite3* db, const QString& path, LevelSummaries& levels) {
    const Sqlite& api = sqlite();
    levels = {};
    if (api.exec(db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) {
        return failure(path, db);
    }
    const auto end = [&] { api.exec(db, "COMMIT", nullptr, nullptr, nullptr); };
    sqlite3_stmt* raw = nullptr;
    api.prepare_v2(db,
                   "SELECT level, COUNT(*), SUM(won), MIN(CASE WHEN won = 1 THEN shots END) "
                   "FROM games WHERE role = 'client' AND level BETWEEN 1 AND 4 GROUP BY level",
                   -1, &raw, nullptr);
    Statement count(raw);
    if (!count) {
        const QString why = failure(path, db);
        end();
        return why;
    }
    int status = SQLITE_ROW;
    while ((status = api.step(raw)) == SQLITE_ROW) {
        const int level = api.column_int(raw, 0);
        if (level < 1 || level > ComputerLevels) {
            continue;
        }
        LevelSummary& summary = levels[static_cast<std::size_t>(level - 1)];
        summary.games = api.column_int(raw, 1);
        summary.wins = api.column_int(raw, 2);
        if (api.column_type(raw, 3) != SQLITE_NULL) {
            summary.bestWin = api.column_int(raw, 3);
        }
    }
    if (status != SQLITE_DONE) {
        const QString why = failure(path, db);
        levels = {};
        end();
        return why;
    }
    count.reset();
    const QString why =
        writeAtomically(summaryPath(path), summaryText(databaseStamp(path), levels));
    end();
    return why.isEmpty() ? QString() : QStringLiteral("the summary of games, %1").arg(why);
}

} // namespace

QString defaultRecordPath() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("veltarin/games.sqlite"));
}

QString recordGame(const FinishedGame& game, const QString& path) {
    QString error;
    const Database db = openRecord(path, true, error);
    if (!db) {
        return error;
    }
    const Sqlite& api = sqlite();
    // The table and the row in one transaction: a crash leaves the record with or without the
    // game, never half of it. IMMEDIATE takes the write lock first, so two windows ending at once
    // wait for each other instead of failing.
    if (api.exec(db.get(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK ||
        api.exec(db.get(), Schema, nullptr, nullptr, nullptr) != SQLITE_OK) {
        return failure(path, db.get());
    }
    sqlite3_stmt* raw = nullptr;
    api.prepare_v2(db.get(),
                   "INSERT INTO games (finished_at, role, opponent, level, won, shots, "
                   "their_shots) VALUES (?, ?, ?, ?, ?, ?, ?)",
                   -1, &raw, nullptr);
    Statement insert(raw);
    if (!insert) {
        return failure(path, db.get());
    }
    const QByteArray finishedAt =
        game.finishedAt.toUTC().toString(Qt::ISODate).toUtf8(); // 2026-12-31T05:07:10Z
    const QByteArray opponent = game.opponent.toUtf8();
    api.bind_text(raw, 1, finishedAt.constData(), -1, SQLITE_TRANSIENT);
    api.bind_text(raw, 2, roleName(game.role), -1, SQLITE_STATIC);
    api.bind_text(raw, 3, opponent.constData(), -1, SQLITE_TRANSIENT);
    if (game.level) {
        api.bind_int(raw, 4, *game.level);
    } else {
        api.bind_null(raw, 4);
    }
    api.bind_int(raw, 5, game.won ? 1 : 0);
    api.bind_int(raw, 6, game.shots);
    api.bind_int(raw, 7, game.theirShots);
    if (api.step(raw) != SQLITE_DONE) {
        const QString why = failure(path, db.get());
        api.exec(db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
        return why;
    }
    insert.reset();
    if (api.exec(db.get(), "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        const QString why = failure(path, db.get());
        api.exec(db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
        return why;
    }
    LevelSummaries levels;
    return writeSummary(db.get(), path, levels);
}

std::vector<FinishedGame> readGames(const QString& path, QString* error) {
    std::vector<FinishedGame> games;
    if (!QFileInfo::exists(path)) {
        return games; // no game has ended yet
    }
    QString why;
    const auto fail = [&](const QString& reason) {
        if (error != nullptr) {
            *error = reason;
        }
        return std::vector<FinishedGame>{};
    };
    const Database db = openRecord(path, false, why);
    if (!db) {
        return fail(why);
    }
    const Sqlite& api = sqlite();
    sqlite3_stmt* raw = nullptr;
    api.prepare_v2(db.get(),
                   "SELECT finished_at, role, opponent, level, won, shots, their_shots "
                   "FROM games ORDER BY finished_at, id",
                   -1, &raw, nullptr);
    const Statement select(raw);
    if (!select) {
        return fail(failure(path, db.get()));
    }
    const auto text = [&](int column) {
        return QString::fromUtf8(reinterpret_cast<const char*>(api.column_text(raw, column)));
    };
    int status = SQLITE_ROW;
    while ((status = api.step(raw)) == SQLITE_ROW) {
        FinishedGame game;
        game.finishedAt = QDateTime::fromString(text(0), Qt::ISODate);
        game.role = text(1) == QLatin1String("host") ? FinishedGame::Role::Host
                                                     : FinishedGame::Role::Client;
        game.opponent = text(2);
        if (api.column_type(raw, 3) != SQLITE_NULL) {
            game.level = api.column_int(raw, 3);
        }
        game.won = api.column_int(raw, 4) != 0;
        game.shots = api.column_int(raw, 5);
        game.theirShots = api.column_int(raw, 6);
        games.push_back(game);
    }
    if (status != SQLITE_DONE) {
        return fail(failure(path, db.get()));
    }
    return games;
}

LevelSummary summarize(const std::vector<FinishedGame>& games, int level) {
    LevelSummary summary;
    for (const FinishedGame& game : games) {
        if (game.role != FinishedGame::Role::Client || game.level != level) {
            continue;
        }
        ++summary.games;
        if (game.won) {
            ++summary.wins;
            summary.bestWin = std::min(summary.bestWin.value_or(game.shots), game.shots);
        }
    }
    return summary;
}

QString summaryPath(const QString& path) {
    const QFileInfo record(path);
    return record.dir().filePath(record.completeBaseName() + QStringLiteral(".summary"));
}

std::optional<LevelSummaries> readSummary(const QString& path) {
    const QByteArray stamp = databaseStamp(path);
    if (stamp.isEmpty()) {
        return LevelSummaries{}; // no game has ended yet, or the player started afresh
    }
    QFile file(summaryPath(path));
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray text = file.read(SummaryMaxBytes + 1);
    if (text.size() > SummaryMaxBytes) {
        return std::nullopt;
    }
    return parseSummary(text, stamp);
}

LevelSummaries summarizeRecord(const QString& path, QString* error) {
    LevelSummaries levels;
    if (!QFileInfo::exists(path)) {
        return levels;
    }
    QString why;
    const Database db = openRecord(path, false, why);
    if (db) {
        why = writeSummary(db.get(), path, levels);
    }
    if (error != nullptr) {
        *error = why;
    }
    return levels;
}

LevelSummaries levelSummaries(const QString& path, QString* error) {
    if (std::optional<LevelSummaries> levels = readSummary(path)) {
        return *levels;
    }
    return summarizeRecord(path, error);
}

} // namespace store
