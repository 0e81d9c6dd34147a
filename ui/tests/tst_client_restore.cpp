// The client's game outlives the client: a real client window (keeping_player) killed with
// SIGKILL in the middle of a game against the real opponent program is started again, restores
// the game, connects, and wins with every shot counted, from before the kill and after; the record
// of games holds that game, as the sqlite3 program reads it, and the game file is cleared.
#include "tests/support/opponent_process.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

namespace {

constexpr int LongWaitMs = 60'000;

// The client's reports in the opponent's one game file in `directory`; -1 without one.
int theirShotsKept(const QString& directory) {
    const QStringList files = QDir(directory).entryList({"*.game"}, QDir::Files);
    QFile file(QDir(directory).filePath(files.value(0)));
    if (files.size() != 1 || !file.open(QIODevice::ReadOnly)) {
        return -1;
    }
    return int(file.readAll().count("\ntheirs "));
}

} // namespace

class TestClientRestore : public QObject {
    Q_OBJECT

private slots:
    // The opponent goes on meanwhile, or goes too, as at a logout (its pipe's end: a stop) or in
    // a crash (a kill), and is started again on its state folder.
    void killedClientRestoresAndWins_data() {
        QTest::addColumn<int>("opponentEnd"); // 0: it goes on
        QTest::newRow("the opponent goes on") << 0;
        QTest::newRow("the opponent stopped too") << int(SIGTERM);
        QTest::newRow("the opponent killed too") << int(SIGKILL);
    }
    void killedClientRestoresAndWins() {
        QFETCH(int, opponentEnd);
        if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty()) {
            QSKIP("the sqlite3 program is not installed");
        }
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME"}) {
            environment.insert(name, dir.filePath(name));
        }
        const QString gameFile = dir.filePath("XDG_STATE_HOME/veltarin/client.game");
        const QString record = dir.filePath("XDG_DATA_HOME/veltarin/games.sqlite");

        const QString opponentState = dir.filePath("opponent");
        const QStringList opponentArguments{"--think-ms", "0",  "--gap-ms",    "10",
                                            "--seed",     "24", "--state-dir", opponentState};
        auto opponent = std::make_unique<testing::OpponentProcess>();
        QVERIFY(opponent->start(opponentArguments));
        QStringList arguments{QString::number(opponent->port)};

        QProcess first;
        first.setProcessEnvironment(environment);
        first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        first.start(VELTARIN_KEEPING_PLAYER_PATH, arguments);
        QByteArray said;
        QVERIFY(QTest::qWaitFor(
            [&] {
                said += first.readAllStandardOutput();
                return said.contains("fired 9\n") || first.state() == QProcess::NotRunning;
            },
            LongWaitMs));
        QVERIFY2(said.contains("fired 9\n"), said.constData());
        first.kill(); // in the middle of the game: a crash, a kill -9, a power cut
        QVERIFY(first.waitForFinished(LongWaitMs));
        QVERIFY(QFile::exists(gameFile));
        if (opponentEnd != 0) {
            // Once the opponent has kept the client's ninth shot, which it read after the client
            // saved it.
            QVERIFY(
                QTest::qWaitFor([&] { return theirShotsKept(opponentState) == 9; }, LongWaitMs));
            ::kill(pid_t(opponent->process.processId()), opponentEnd);
            QVERIFY(opponent->process.waitForFinished(LongWaitMs));
            opponent = std::make_unique<testing::OpponentProcess>();
            QVERIFY(opponent->start(opponentArguments));
            arguments = QStringList{QString::number(opponent->port)};
        }

        QProcess again;
        again.setProcessEnvironment(environment);
        again.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        again.start(VELTARIN_KEEPING_PLAYER_PATH, arguments);
        QVERIFY(again.waitForFinished(LongWaitMs));
        const QByteArray ended = again.readAllStandardOutput();
        QCOMPARE(again.exitCode(), 0);
        // One miss and twenty hits, nine of them before the kill.
        QCOMPARE(QString::fromUtf8(ended), QString("restored\n"
                                                   "result Вы выиграли с  21 выстрела!!!\n"
                                                   "shots 21\n"));
        // And the opponent played the same game to its end: it lost at its twentieth ship cell
        // hit, every shot of the client's counted.
        QVERIFY(QTest::qWaitFor([&] { return opponent->output().endsWith('\n'); }, LongWaitMs));
        const QString line = QString::fromLocal8Bit(opponent->output());
        QVERIFY2(line.contains(" lost: opponent ") && line.endsWith(", client 21 shots\n"),
                 qPrintable(line));

        QProcess sqlite3;
        sqlite3.start("sqlite3", {"-batch", record,
                                  "SELECT role, opponent, quote(level), won, shots, "
                                  "their_shots > 0, finished_at LIKE '____-__-__T__:__:__Z' "
                                  "FROM games"});
        QVERIFY(sqlite3.waitForFinished(LongWaitMs));
        QCOMPARE(sqlite3.readAllStandardOutput(), QByteArray("client|127.0.0.1|NULL|1|21|1|1\n"));
        QVERIFY(!QFile::exists(gameFile)); // the game that ended is cleared
    }

    // A state folder that cannot be made: the game goes on, shot after shot, and the window says
    // so once on standard error, not after every save.
    void unwritableStateCostsOneLine() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile blocker(dir.filePath("state-is-a-file"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_DATA_HOME", dir.filePath("data"));
        environment.insert("XDG_STATE_HOME", blocker.fileName());
        environment.insert("XDG_CONFIG_HOME", dir.filePath("config"));

        testing::OpponentProcess opponent;
        QVERIFY(opponent.start({"--think-ms", "0", "--gap-ms", "10", "--seed", "24"}));
        QProcess player;
        player.setProcessEnvironment(environment);
        player.start(VELTARIN_KEEPING_PLAYER_PATH, {QString::number(opponent.port)});
        QByteArray said;
        QVERIFY(QTest::qWaitFor(
            [&] {
                said += player.readAllStandardOutput();
                return said.contains("fired 9\n") || player.state() == QProcess::NotRunning;
            },
            LongWaitMs));
        QVERIFY2(said.contains("fired 9\n"), said.constData()); // nine shots, and more saves
        player.kill();
        QVERIFY(player.waitForFinished(LongWaitMs));
        const QList<QByteArray> lines = player.readAllStandardError().split('\n');
        QStringList about;
        for (const QByteArray& line : lines) {
            if (line.contains("client.game")) {
                about << QString::fromUtf8(line);
            }
        }
        QCOMPARE(about.size(), 1);
        QVERIFY2(about.first().startsWith("veltarin-client: "), qPrintable(about.first()));
    }
};

QTEST_MAIN(TestClientRestore)
#include "tst_client_restore.moc"
