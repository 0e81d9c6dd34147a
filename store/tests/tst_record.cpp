// The record of finished games in a real SQLite file: what is written is what the sqlite3 program
// reads back, row for row; a record that cannot be written says why in one line and writes
// nothing; and the summary of a level counts the client's games against it alone.
#include "store/record.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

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
        const std::vector<store::FinishedGame> games{
            game("2026-12-31T01:00:00Z", Role::Client, "127.0.0.1", 1, true, 70, 50),
            game("2026-12-31T02:00:00Z", Role::Client, "127.0.0.1", 1, false, 90, 60),
            game("2026-12-31T03:00:00Z", Role::Client, "127.0.0.1", 1, true, 61, 50),
            game("2026-12-31T04:00:00Z", Role::Client, "127.0.0.1", 2, false, 80, 60),
            // Not games against a level of the computer: a host's, a friend's.
            game("2026-12-31T05:00:00Z", Role::Host, "127.0.0.1", 1, true, 40, 50),
            game("2026-12-31T06:00:00Z", Role::Client, "10.0.0.2", std::nullopt, true, 30, 20),
        };
        const store::LevelSummary summary = store::summarize(games, level);
        QTEST(summary.games, "games");
        QTEST(summary.wins, "wins");
        QTEST(summary.bestWin.value_or(0), "best");
    }

private:
    QTemporaryDir m_dir;
};

QTEST_MAIN(TestRecord)
#include "tst_record.moc"
