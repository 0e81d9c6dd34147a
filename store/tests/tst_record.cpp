// The record of finished games in a real SQLite file: what is written is what the sqlite3 program
// reads back, row for row; a record that cannot be written says why in one line and writes
// nothing; the summary of a level counts the client's games against it alone; and the summary
// file beside the record says what the record says, or is passed over for the record itself.
#include "store/record.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <vector>

namespace {

using Role = store::FinishedGame::Role;

store::FinishedGame game(const char* when, Role role, const char* opponent,
                         std::optional<int> level, bool won, int shots, int theirShots) {
    store::FinishedGame g;
    g.finishedAt = QDateTime::fromString(QString::fromLatin1(when), Qt::ISODate);
    g.role = role;
    g.opponent = QString::fromUtf8(opponent);
    g.level = level;
    g.won = won;
    g.shots = shots;
    g.theirShots = theirShots;
    return g;
}

// What the sqlite3 program prints for `sql` on the database at `path`; nothing when it cannot run.
std::optional<QByteArray> runSqlite3(const QString& path, const QString& sql) {
    QProcess program;
    program.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), path, sql});
    if (!program.waitForFinished(30'000) || program.exitStatus() != QProcess::NormalExit) {
        return std::nullopt;
    }
    return program.readAllStandardOutput() + program.readAllStandardError();
}
QByteArray sqlite3(const QString& path, const QString& sql) {
    return runSqlite3(path, sql).value_or("(sqlite3 did not run)");
}

// Three games against level 1 (two won, the best in 61 shots), a loss at level 2, and two games
// that are not against a level of the computer: a host's, a friend's.
std::vector<store::FinishedGame> levelGames() {
    return {
        game("2026-12-31T01:00:00Z", Role::Client, "127.0.0.1", 1, true, 70, 50),
        game("2026-12-31T02:00:00Z", Role::Client, "127.0.0.1", 1, false, 90, 60),
        game("2026-12-31T03:00:00Z", Role::Client, "127.0.0.1", 1, true, 61, 50),
        game("2026-12-31T04:00:00Z", Role::Client, "127.0.0.1", 2, false, 80, 60),
        game("2026-12-31T05:00:00Z", Role::Host, "127.0.0.1", 1, true, 40, 50),
        game("2026-12-31T06:00:00Z", Role::Client, "10.0.0.2", std::nullopt, true, 30, 20),
    };
}

// Records levelGames() at `path`: the first error, or none.
QString recordLevelGames(const QString& path) {
    for (const store::FinishedGame& g : levelGames()) {
        if (QString error = store::recordGame(g, path); !error.isEmpty()) {
            return error;
        }
    }
    return {};
}

// The levels as "games wins best" each, best "-" before a win: "3 2 61|1 0 -|0 0 -|0 0 -".
QString levelsText(const store::LevelSummaries& levels) {
    QStringList words;
    for (const store::LevelSummary& level : levels) {
        words << QStringLiteral("%1 %2 %3")
                     .arg(level.games)
                     .arg(level.wins)
                     .arg(level.bestWin ? QString::number(*level.bestWin) : QStringLiteral("-"));
    }
    return words.join(QLatin1Char('|'));
}

QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void replaceContent(const QString& path, const QByteArray& content) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), content.size());
}

} // namespace

class TestRecord : public QObject {
    Q_OBJECT

private slots:
    void init() { QVERIFY(m_dir.isValid()); }

    // Each game is a row that sqlite3 reads: the time in UTC as ISO 8601 whatever zone it was
    // given in, the role's word, the level or NULL, and the counts; the folder is made.
    void gamesAreRowsThatSqliteReads() {
        if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty()) {
            QSKIP("the sqlite3 program is not installed");
        }
        const QString path = m_dir.filePath("new/folder/games.sqlite");
        QCOMPARE(store::recordGame(
                     game("2026-12-31T08:07:10+03:00", Role::Client, "127.0.0.1", 3, true, 57, 49),
                     path),
                 QString());
        QCOMPARE(store::recordGame(game("2026-12-31T06:00:00Z", Role::Host,
                                        "Вельтарин: Анна на kitchen", std::nullopt, false, 80, 61),
                                   path),
                 QString());
        QCOMPARE(sqlite3(path, "SELECT finished_at, role, opponent, quote(level), won, shots, "
                               "their_shots FROM games ORDER BY rowid"),
                 QByteArray("2026-12-31T05:07:10Z|client|127.0.0.1|3|1|57|49\n"
                            "2026-12-31T06:00:00Z|host|Вельтарин: Анна на kitchen|NULL|0|80|61\n"));
        QCOMPARE(sqlite3(path, "PRAGMA integrity_check"), QByteArray("ok\n"));
    }

    // What is written is read back, oldest first, with every field.
    void gamesAreReadBackInOrder() {
        const QString path = m_dir.filePath("order.sqlite");
        const store::FinishedGame later =
            game("2026-12-31T10:00:00Z", Role::Client, "10.0.0.2", std::nullopt, false, 70, 40);
        const store::FinishedGame earlier =
            game("2026-12-30T10:00:00Z", Role::Host, "10.0.0.3", 1, true, 66, 90);
        QCOMPARE(store::recordGame(later, path), QString());
        QCOMPARE(store::recordGame(earlier, path), QString());
        QString error;
        const std::vector<store::FinishedGame> games = store::readGames(path, &error);
        QCOMPARE(error, QString());
        QCOMPARE(games.size(), std::size_t(2));
        const store::FinishedGame& first = games[0];
        QCOMPARE(first.finishedAt, QDateTime::fromString("2026-12-30T10:00:00Z", Qt::ISODate));
        QCOMPARE(first.role, Role::Host);
        QCOMPARE(first.opponent, QString("10.0.0.3"));
        QCOMPARE(first.level, std::optional<int>(1));
        QCOMPARE(first.won, true);
        QCOMPARE(first.shots, 66);
        QCOMPARE(first.theirShots, 90);
        QCOMPARE(games[1].level, std::optional<int>());
        QCOMPARE(games[1].won, false);
    }

    // A record not yet made holds no games, and is no error.
    void noRecordIsNoGames() {
        QString error;
        QVERIFY(store::readGames(m_dir.filePath("none.sqlite"), &error).empty());
        QCOMPARE(error, QString());
    }

    // A record that cannot be written: the reason in one line naming the file, and no row.
    void unwritableRecordSaysWhy_data() {
        QTest::addColumn<QByteArray>("content"); // of the file in the record's folder's place
        QTest::addColumn<QString>("relative");   // the record's path under the temporary folder
        QTest::addRow("its folder is a file") << QByteArray("x") << "blocker/games.sqlite";
        QTest::addRow("not a database") << QByteArray(4096, 'z') << "blocker";
    }
    void unwritableRecordSaysWhy() {
        QFETCH(QByteArray, content);
        QFETCH(QString, relative);
        QFile blocker(m_dir.filePath("blocker"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.write(content);
        blocker.close();
        const QString path = m_dir.filePath(relative);
        const QString error = store::recordGame(
            game("2026-12-31T06:00:00Z", Role::Client, "127.0.0.1", 2, true, 60, 50), path);
        QVERIFY(!error.isEmpty());
        QVERIFY2(!error.contains('\n') && error.contains(path), qPrintable(error));
        QString readError;
        QVERIFY(store::readGames(path, &readError).empty());
        QFile after(m_dir.filePath("blocker"));
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), content);
        blocker.remove();
    }

    // A table called games of another shape takes no row, and the record is left as it was.
    void foreignTableTakesNoRow() {
        const QString path = m_dir.filePath("foreign.sqlite");
        if (!runSqlite3(path, "CREATE TABLE games (name TEXT NOT NULL); "
                              "INSERT INTO games VALUES ('kept')")) {
            QSKIP("the sqlite3 program is not installed");
        }
        const QString error = store::recordGame(
            game("2026-12-31T06:00:00Z", Role::Client, "127.0.0.1", 2, true, 60, 50), path);
        QVERIFY(!error.isEmpty());
        QCOMPARE(sqlite3(path, "SELECT * FROM games"), QByteArray("kept\n"));
    }

    // Two programs ending games at the same moment, as a client and a host window on one
    // computer may: each waits for the other's transaction, and every game is a row.
    void writersAtOnceLoseNoGame() {
        const QString path = m_dir.filePath("shared.sqlite");
        QProcess first;
        QProcess second;
        first.start(VELTARIN_RECORD_WRITER_PATH, {path, "60"});
        second.start(VELTARIN_RECORD_WRITER_PATH, {path, "60"});
        QVERIFY(first.waitForFinished(60'000) && second.waitForFinished(60'000));
        QCOMPARE(first.exitCode(), 0);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(store::readGames(path).size(), std::size_t(120));
    }

    // The default place follows XDG_DATA_HOME.
    void recordLivesInTheDataHome() {
        const QByteArray saved = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", m_dir.path().toUtf8());
        const QString path = store::defaultRecordPath();
        qputenv("XDG_DATA_HOME", saved);
        QCOMPARE(path, m_dir.path() + "/veltarin/games.sqlite");
    }

    // A level's line counts the client's games at that level only, its wins, and its fewest
    // shots of a win (none before a win).
    void levelSummary_data() {
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("games");
        QTest::addColumn<int>("wins");
        QTest::addColumn<int>("best"); // 0: no win yet
        QTest::addRow("wins and a loss") << 1 << 3 << 2 << 61;
        QTest::addRow("losses only") << 2 << 1 << 0 << 0;
        QTest::addRow("never played") << 4 << 0 << 0 << 0;
    }
    void levelSummary() {
        QFETCH(int, level);
        const store::LevelSummary summary = store::summarize(levelGames(), level);
        QTEST(summary.games, "games");
        QTEST(summary.wins, "wins");
        QTEST(summary.bestWin.value_or(0), "best");
    }

    // Each game recorded writes the summary beside the record, and it says what the record says:
    // the same counts as reading every row, without opening the database.
    void summaryIsWrittenWithTheRow() {
        const QString path = m_dir.filePath("summed/games.sqlite");
        QCOMPARE(store::summaryPath(path), m_dir.filePath("summed/games.summary"));
        QCOMPARE(recordLevelGames(path), QString());
        QVERIFY(QFileInfo::exists(m_dir.filePath("summed/games.summary")));
        const std::optional<store::LevelSummaries> levels = store::readSummary(path);
        QVERIFY(levels);
        QCOMPARE(levelsText(*levels), QString("3 2 61|1 0 -|0 0 -|0 0 -"));
        const std::vector<store::FinishedGame> games = store::readGames(path);
        for (int level = 1; level <= 4; ++level) {
            const store::LevelSummary fromRows = store::summarize(games, level);
            const store::LevelSummary& fromFile = (*levels)[static_cast<std::size_t>(level - 1)];
            QCOMPARE(fromFile.games, fromRows.games);
            QCOMPARE(fromFile.wins, fromRows.wins);
            QCOMPARE(fromFile.bestWin, fromRows.bestWin);
        }
        // The next game counts at once.
        QCOMPARE(
            store::recordGame(
                game("2026-12-31T07:00:00Z", Role::Client, "127.0.0.1", 4, true, 55, 60), path),
            QString());
        QCOMPARE(levelsText(store::readSummary(path).value()),
                 QString("3 2 61|1 0 -|0 0 -|1 1 55"));
    }

    // No record yet: no games at any level, from no file at all, and none is made.
    void noRecordIsNoSummary() {
        const QString path = m_dir.filePath("never/games.sqlite");
        const std::optional<store::LevelSummaries> levels = store::readSummary(path);
        QVERIFY(levels);
        QCOMPARE(levelsText(*levels), QString("0 0 -|0 0 -|0 0 -|0 0 -"));
        QString error;
        QCOMPARE(levelsText(store::levelSummaries(path, &error)),
                 QString("0 0 -|0 0 -|0 0 -|0 0 -"));
        QCOMPARE(error, QString());
        QVERIFY(!QFileInfo::exists(m_dir.filePath("never")));
    }

    // A summary that is gone, not whole, or not of this record is passed over: the record itself
    // is read, and the summary written again to match it.
    void brokenSummaryFallsBack_data() {
        QTest::addColumn<QByteArray>("content"); // written over the summary; empty: removed
        QTest::addRow("missing") << QByteArray();
        QTest::addRow("empty") << QByteArray("\n");
        QTest::addRow("not text") << QByteArray(64, '\xff');
        QTest::addRow("cut short") << QByteArray("cut");
        QTest::addRow("of another record")
            << QByteArray("veltarin games summary 1\nstamp 1:1 8192 1.0 -\nlevel 1 9 9 20\n"
                          "level 2 0 0 -\nlevel 3 0 0 -\nlevel 4 0 0 -\n");
        QTest::addRow("endless") << QByteArray(100'000, '\n');
    }
    void brokenSummaryFallsBack() {
        QFETCH(QByteArray, content);
        const QString path =
            m_dir.filePath(QStringLiteral("broken-%1.sqlite").arg(QTest::currentDataTag()));
        QCOMPARE(recordLevelGames(path), QString());
        const QString summary = store::summaryPath(path);
        if (content.isEmpty()) {
            QVERIFY(QFile::remove(summary));
        } else {
            replaceContent(summary, content);
        }
        QVERIFY(!store::readSummary(path));
        QString error;
        QCOMPARE(levelsText(store::levelSummaries(path, &error)),
                 QString("3 2 61|1 0 -|0 0 -|0 0 -"));
        QCOMPARE(error, QString());
        QCOMPARE(levelsText(store::readSummary(path).value()), QString("3 2 61|1 0 -|0 0 -|0 0 -"));
    }

    // Each part of a summary whole in form but wrong in what it says: its lines changed one at a
    // time in a good summary of this very record.
    void inconsistentSummaryFallsBack_data() {
        QTest::addColumn<int>("line");
        QTest::addColumn<QByteArray>("replacement");
        QTest::addRow("another heading") << 0 << QByteArray("veltarin games summary 2");
        QTest::addRow("more wins than games") << 2 << QByteArray("level 1 3 4 61");
        QTest::addRow("a best without a win") << 3 << QByteArray("level 2 1 0 80");
        QTest::addRow("wins without a best") << 2 << QByteArray("level 1 3 2 -");
        QTest::addRow("levels out of order") << 2 << QByteArray("level 2 3 2 61");
        QTest::addRow("a negative count") << 4 << QByteArray("level 3 -1 0 -");
        QTest::addRow("a word too many") << 5 << QByteArray("level 4 0 0 - 0");
    }
    void inconsistentSummaryFallsBack() {
        QFETCH(int, line);
        QFETCH(QByteArray, replacement);
        const QString path =
            m_dir.filePath(QStringLiteral("odd-%1.sqlite").arg(QTest::currentDataTag()));
        QCOMPARE(recordLevelGames(path), QString());
        const QString summary = store::summaryPath(path);
        QList<QByteArray> lines = contentOf(summary).split('\n');
        QVERIFY(lines.size() > line);
        lines[line] = replacement;
        replaceContent(summary, lines.join('\n'));
        QVERIFY(!store::readSummary(path));
        QCOMPARE(levelsText(store::levelSummaries(path)), QString("3 2 61|1 0 -|0 0 -|0 0 -"));
    }

    // The record changed by another program, as a player's sqlite3: the summary's stamp no longer
    // matches, and the record itself is what the levels say.
    void changedRecordFallsBack_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("levels");
        QTest::addRow("a game added")
            << "INSERT INTO games (finished_at, role, opponent, level, won, shots, their_shots) "
               "VALUES ('2026-12-31T08:00:00Z', 'client', '127.0.0.1', 1, 1, 58, 40)"
            << "4 3 58|1 0 -|0 0 -|0 0 -";
        QTest::addRow("the best win deleted") << "DELETE FROM games WHERE shots = 61"
                                              << "2 1 70|1 0 -|0 0 -|0 0 -";
        QTest::addRow("a loss made a win") << "UPDATE games SET won = 1 WHERE level = 2"
                                           << "3 2 61|1 1 80|0 0 -|0 0 -";
        QTest::addRow("turned to a write-ahead log")
            << "PRAGMA journal_mode = WAL; INSERT INTO games (finished_at, role, opponent, level, "
               "won, shots, their_shots) VALUES ('2026-12-31T08:00:00Z', 'client', '127.0.0.1', 3, "
               "0, 99, 40)"
            << "3 2 61|1 0 -|1 0 -|0 0 -";
    }
    void changedRecordFallsBack() {
        QFETCH(QString, sql);
        QFETCH(QString, levels);
        const QString path =
            m_dir.filePath(QStringLiteral("changed-%1.sqlite").arg(QTest::currentDataTag()));
        QCOMPARE(recordLevelGames(path), QString());
        if (!runSqlite3(path, sql)) {
            QSKIP("the sqlite3 program is not installed");
        }
        QVERIFY(!store::readSummary(path));
        QString error;
        QCOMPARE(levelsText(store::levelSummaries(path, &error)), levels);
        QCOMPARE(error, QString());
        QCOMPARE(levelsText(store::readSummary(path).value()), levels);
    }

    // A summary that cannot be written costs one line, never the game: the row is in the record,
    // and the levels are read from it.
    void unwritableSummaryKeepsTheGame() {
        const QString path = m_dir.filePath("blocked.sqlite");
        QVERIFY(QDir().mkpath(store::summaryPath(path) + "/taken")); // a folder in its place
        const QString error = store::recordGame(
            game("2026-12-31T06:00:00Z", Role::Client, "127.0.0.1", 2, true, 60, 50), path);
        QVERIFY2(!error.isEmpty() && !error.contains('\n') &&
                     error.contains(store::summaryPath(path)),
                 qPrintable(error));
        QCOMPARE(store::readGames(path).size(), std::size_t(1));
        QVERIFY(!store::readSummary(path));
        QString readError;
        QCOMPARE(levelsText(store::levelSummaries(path, &readError)),
                 QString("0 0 -|1 1 60|0 0 -|0 0 -"));
        QVERIFY(!readError.isEmpty());
    }

private:
    QTemporaryDir m_dir;
};

QTEST_MAIN(TestRecord)
#include "tst_record.moc"
