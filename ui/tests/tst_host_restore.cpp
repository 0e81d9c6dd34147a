// The host's game outlives the host: a real host window (keeping_host) killed with SIGKILL in the
// middle of a game against a scripted client is started again, shows the restored line, takes
// its player back by address and board, and loses exactly at its twentieth ship cell hit, the
// hits from before the kill counted and no cell fired at twice; the record of games holds that
// game, as the sqlite3 program reads it, and the game file is cleared. A broken game file costs
// one line on standard error, and the game starts at placement.
#include "tests/support/fleets.h"
#include "tests/support/loopback.h"
#include "tests/support/scripted_client.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

constexpr int LongWaitMs = 60'000;

// The host window of keeping_host, in a process of its own, with a user's folders of its own.
class KeepingHost {
public:
    explicit KeepingHost(const QProcessEnvironment& environment) {
        process.setProcessEnvironment(environment);
    }
    KeepingHost(const KeepingHost&) = delete;
    KeepingHost& operator=(const KeepingHost&) = delete;
    ~KeepingHost() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }

    // Starts it on `port` and waits until it listens; false when it does not (status 2: the port
    // was taken).
    bool start(quint16 port, int stop) {
        process.start(VELTARIN_KEEPING_HOST_PATH, {QString::number(port), QString::number(stop)});
        return waitFor("listening\n");
    }
    bool waitFor(const QByteArray& line) {
        return QTest::qWaitFor(
                   [&] {
                       output += process.readAllStandardOutput();
                       return output.contains(line) || process.state() == QProcess::NotRunning;
                   },
                   LongWaitMs) &&
               (output += process.readAllStandardOutput()).contains(line);
    }
    // The lines it wrote on standard error that name `file`.
    QList<QByteArray> complaintsAbout(const QByteArray& file) {
        QList<QByteArray> lines;
        for (const QByteArray& line : process.readAllStandardError().split('\n')) {
            if (line.contains(file)) {
                lines << line;
            }
        }
        return lines;
    }

    QProcess process;
    QByteArray output;
};

// The scripted client's side of one connection: each arrival is one message, as a conforming
// client reads it, and each of its answers a write of its own.
class Link {
public:
    Link(quint16 port, testing::ScriptedClient& model) : m_model(model) {
        socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [this] {
            const QByteArray data = socket.readAll();
            for (const std::string& message :
                 m_model.receive(std::string_view(data.constData(), std::size_t(data.size())))) {
                socket.write(message.data(), qint64(message.size()));
            }
            socket.flush();
        });
        socket.connectToHost(QHostAddress::LocalHost, port);
    }

    QTcpSocket socket;

private:
    testing::ScriptedClient& m_model;
};

QProcessEnvironment userOf(const QTemporaryDir& dir) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME"}) {
        environment.insert(name, dir.filePath(name));
    }
    return environment;
}

} // namespace

class TestHostRestore : public QObject {
    Q_OBJECT

private slots:
    void killedHostRestoresAndLosesAtTheTwentiethCell() {
        if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty()) {
            QSKIP("the sqlite3 program is not installed");
        }
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QProcessEnvironment environment = userOf(dir);
        const QString gameFile = dir.filePath("XDG_STATE_HOME/veltarin/host.game");
        const QString record = dir.filePath("XDG_DATA_HOME/veltarin/games.sqlite");

        // Hits two times in three, so that both sides move; its own judgement of every report.
        testing::ScriptedClient player(testing::gridOf(testing::OtherBoard),
                                       testing::ScriptedClient::Plan::Mixed, 24);
        quint16 port = 0;
        auto first = std::make_unique<KeepingHost>(environment);
        for (int attempt = 0; attempt < 5 && port == 0; ++attempt) {
            port = testing::freePort();
            if (!first->start(port, 3)) {
                port = 0;
                first = std::make_unique<KeepingHost>(environment);
            }
        }
        QVERIFY2(port != 0, first->output.constData());
        auto link = std::make_unique<Link>(port, player);
        // The host's third move: it fired twice, and holds everything the player sent.
        QVERIFY2(first->waitFor("move 3\n"), first->output.constData());
        const int hitsBefore = player.state().HitsOnHim;
        QVERIFY2(hitsBefore > 0 && hitsBefore < 20, qPrintable(QString::number(hitsBefore)));
        QCOMPARE(player.opponentShots, 2);
        QVERIFY(first->complaintsAbout("host.game").isEmpty()); // none yet: nothing to say
        first->process.kill(); // in the middle of the game: a crash, a kill -9, a power cut
        QVERIFY(first->process.waitForFinished(LongWaitMs));
        QVERIFY(QFile::exists(gameFile));
        QVERIFY(QTest::qWaitFor(
            [&] { return link->socket.state() == QAbstractSocket::UnconnectedState; }, LongWaitMs));
        link.reset();

        KeepingHost again(environment);
        QVERIFY2(again.start(port, 0), again.output.constData());
        QVERIFY2(again.waitFor("line Прерванная игра восстановлена. Ждём игрока\n"),
                 again.output.constData());
        link = std::make_unique<Link>(port, player); // with the same board, from the same address
        QVERIFY2(again.waitFor("theirs "), again.output.constData());
        // It may have ended already, while its last lines were read.
        QVERIFY(again.process.state() == QProcess::NotRunning ||
                again.process.waitForFinished(LongWaitMs));
        QCOMPARE(again.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(again.process.exitCode(), 0);

        // The player sank the whole fleet, and the host lost with the player's last report: every
        // one of them counted, before the kill and after, none after the end.
        QVERIFY(player.won);
        QCOMPARE(int(player.state().HitsOnHim), 20);
        QVERIFY(player.state().HitsOnHim > hitsBefore);
        QCOMPARE(player.repeatedCells, 0); // a cell the host fired at stays fired at
        QCOMPARE(player.wrongReports, 0);
        QVERIFY(player.opponentShots > 2);
        const QByteArray end = QStringLiteral("result Вы проиграли!\n"
                                              "shots %1\n"
                                              "theirs %2\n")
                                   .arg(player.opponentShots)
                                   .arg(player.shots)
                                   .toUtf8();
        QVERIFY2(again.output.endsWith(end), again.output.constData());

        QProcess sqlite3;
        sqlite3.start("sqlite3", {"-batch", record,
                                  "SELECT role, opponent, quote(level), won, shots, "
                                  "their_shots FROM games"});
        QVERIFY(sqlite3.waitForFinished(LongWaitMs));
        QCOMPARE(
            QString::fromUtf8(sqlite3.readAllStandardOutput()),
            QString("host|127.0.0.1|NULL|0|%1|%2\n").arg(player.opponentShots).arg(player.shots));
        QVERIFY(!QFile::exists(gameFile)); // the game that ended is cleared
    }

    // A game file that holds no game: one line on standard error, naming it, and the window at
    // placement; the new game replaces it.
    void brokenGameFileCostsOneLine() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString gameFile = dir.filePath("XDG_STATE_HOME/veltarin/host.game");
        QVERIFY(QDir().mkpath(QFileInfo(gameFile).absolutePath()));
        QFile broken(gameFile);
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("veltarin server game 1\nfleet 0101\n");
        broken.close();

        KeepingHost host(userOf(dir));
        bool listening = false;
        for (int attempt = 0; attempt < 5 && !listening; ++attempt) {
            listening = host.start(testing::freePort(), 0);
        }
        QVERIFY2(listening, host.output.constData());
        QVERIFY2(host.waitFor("line Располагайте корабли\n"), host.output.constData());
        QVERIFY(QTest::qWaitFor(
            [&] {
                QFile file(gameFile);
                return file.open(QIODevice::ReadOnly) &&
                       file.readAll().startsWith("veltarin server game 1\nfleet 1111011100");
            },
            LongWaitMs));
        host.process.kill();
        QVERIFY(host.process.waitForFinished(LongWaitMs));
        const QList<QByteArray> lines = host.complaintsAbout("host.game");
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines[0].startsWith("veltarin-server: "), lines[0].constData());
    }
};

QTEST_MAIN(TestHostRestore)
#include "tst_host_restore.moc"
