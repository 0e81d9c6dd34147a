// The built veltarin-opponent program: whole games over loopback and its line on standard output,
// the command line, a clean stop on a signal, and the one-line error with exit status 2 when it
// cannot listen.
#include "opponent/tests/socket_client.h"
#include "tests/support/fleets.h"
#include "tests/support/opponent_process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

using testing::OpponentProcess;
using testing::ScriptedClient;

Q_DECLARE_METATYPE(ScriptedClient::Plan)

namespace {

constexpr int Patience = 30'000;

// No thinking pause. The writes keep the program's own gap: these clients read one message a
// read, and a shorter gap lets a loaded machine join two writes in one.
const QStringList Quick{"--think-ms", "0"};

QByteArray runToEnd(const QStringList& args, int* exitCode, QByteArray* err = nullptr) {
    QProcess p;
    p.start(testing::opponentPath(), args);
    if (!p.waitForFinished(Patience)) {
        p.kill();
        p.waitForFinished();
    }
    *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    if (err) {
        *err = p.readAllStandardError();
    }
    return p.readAllStandardOutput();
}

// The shots in the one game file of `directory`: the client's reports and ours.
struct SavedCounts {
    int theirs = -1;
    int ours = -1;
};
SavedCounts savedCounts(const QString& directory) {
    const QStringList files = QDir(directory).entryList({"*.game"}, QDir::Files);
    if (files.size() != 1) {
        return {};
    }
    QFile file(QDir(directory).filePath(files.front()));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    SavedCounts counts{0, 0};
    for (const QByteArray& line : file.readAll().split('\n')) {
        counts.theirs += line.startsWith("theirs ") ? 1 : 0;
        counts.ours += line.startsWith("ours ") ? 1 : 0;
    }
    return counts;
}

int unprivilegedPortStart() {
    QFile f("/proc/sys/net/ipv4/ip_unprivileged_port_start");
    if (!f.open(QIODevice::ReadOnly)) {
        return 1024;
    }
    return f.readAll().trimmed().toInt();
}

} // namespace

class TestOpponentProcess : public QObject {
    Q_OBJECT

private slots:
    // A whole game to a win and to a loss: the program's one line names this client, the result
    // and the shots both sides counted; nothing else on standard output; SIGTERM stops it with 0.
    void wholeGame_data() {
        QTest::addColumn<ScriptedClient::Plan>("plan");
        QTest::addColumn<QString>("seed");
        QTest::addColumn<QString>("result");
        QTest::newRow("the opponent loses") << ScriptedClient::Plan::Win << "1"
                                            << "lost";
        QTest::newRow("the opponent wins") << ScriptedClient::Plan::Lose << "2"
                                           << "won";
        QTest::newRow("a random client") << ScriptedClient::Plan::Random << "3"
                                         << "";
    }
    void wholeGame() {
        QFETCH(ScriptedClient::Plan, plan);
        QFETCH(QString, seed);
        QFETCH(QString, result);
        OpponentProcess opponent;
        QVERIFY(opponent.start(Quick + QStringList{"--seed", seed}));
        auto c = testing::connectedClient(opponent.port,
                                          ScriptedClient(testing::classicFleet(), plan, 9));
        QVERIFY(c);
        QTRY_VERIFY_WITH_TIMEOUT(c->model.over(), Patience);
        QTRY_VERIFY_WITH_TIMEOUT(opponent.output().endsWith('\n'), Patience);

        if (result.isEmpty()) {
            result = c->model.won ? "lost" : "won";
        }
        QCOMPARE(c->model.won, result == "lost");
        QCOMPARE(c->model.wrongReports, 0);
        const QString expected = QStringLiteral("%1 %2: opponent %3 shots, client %4 shots\n")
                                     .arg(c->name(), result)
                                     .arg(c->model.opponentShots)
                                     .arg(c->model.shots);
        QCOMPARE(QString::fromLocal8Bit(opponent.output()), expected);

        ::kill(pid_t(opponent.process.processId()), SIGTERM);
        QVERIFY(opponent.process.waitForFinished(Patience));
        QCOMPARE(opponent.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(opponent.process.exitCode(), 0);
        QCOMPARE(QString::fromLocal8Bit(opponent.output()), expected);
        QCOMPARE(opponent.errors(), QByteArray());
    }

    // By default it listens on every IPv4 and IPv6 address: a client on either loopback plays,
    // and each line names its peer in its own family.
    void listensOnBothFamilies() {
        OpponentProcess opponent;
        QVERIFY(opponent.start(Quick, QString()));
        const ScriptedClient model(testing::classicFleet(), ScriptedClient::Plan::Win, 1);
        auto v4 = testing::connectedClient(opponent.port, model, QHostAddress::LocalHost);
        QVERIFY(v4);
        auto v6 = testing::connectedClient(opponent.port, model, QHostAddress::LocalHostIPv6);
        if (!v6) {
            QSKIP("no IPv6 loopback here");
        }
        QTRY_COMPARE_WITH_TIMEOUT(opponent.output().count('\n'), 2, Patience);
        const QString out = QString::fromLocal8Bit(opponent.output());
        QVERIFY2(out.contains(v4->name() + " lost: "), qPrintable(out));
        QVERIFY2(out.contains(v6->name() + " lost: "), qPrintable(out));
        QVERIFY(v6->name().startsWith("[::1]:"));
    }

    // --seed makes the whole game the same, byte for byte.
    void seedRepeats() {
        QByteArray first;
        for (int run = 0; run < 2; ++run) {
            OpponentProcess opponent;
            QVERIFY(opponent.start(Quick + QStringList{"--seed", "77"}));
            auto c = testing::connectedClient(
                opponent.port,
                ScriptedClient(testing::classicFleet(), ScriptedClient::Plan::Random, 4));
            QVERIFY(c);
            QTRY_VERIFY_WITH_TIMEOUT(c->model.over(), Patience);
            if (run == 0) {
                first = c->received;
            } else {
                QCOMPARE(c->received, first);
            }
        }
    }

    // SIGINT in the middle of a game stops the program cleanly; an unfinished game has no line.
    void interruptMidGame() {
        OpponentProcess opponent;
        QVERIFY(opponent.start(QStringList{"--think-ms", "60000"}));
        auto c = testing::connectedClient(
            opponent.port, ScriptedClient(testing::classicFleet(), ScriptedClient::Plan::Lose, 1));
        QVERIFY(c);
        QTRY_VERIFY_WITH_TIMEOUT(c->model.shots >= 1, Patience);
        ::kill(pid_t(opponent.process.processId()), SIGINT);
        QVERIFY(opponent.process.waitForFinished(Patience));
        QCOMPARE(opponent.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(opponent.process.exitCode(), 0);
        QCOMPARE(opponent.output(), QByteArray());
        QTRY_COMPARE_WITH_TIMEOUT(c->socket.state(), QAbstractSocket::UnconnectedState, Patience);
    }

    // Stopped (SIGTERM) or killed (SIGKILL) in the middle of a game and started again on the
    // same state folder, the program takes the returning client back into that game: it fires at
    // none of the cells it fired at before, its reports stay right, and the game's line counts
    // every shot of both sides, from before the stop and after.
    void resumesAfterARestart_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("stopped") << SIGTERM;
        QTest::newRow("killed") << SIGKILL;
    }
    void resumesAfterARestart() {
        QFETCH(int, signal);
        QTemporaryDir state;
        QVERIFY(state.isValid());
        const QStringList keep{"--state-dir", state.filePath("opponent"), "--seed", "11"};
        std::unique_ptr<testing::SocketClient> first;
        // The signal lands while the computer thinks, with both sides' shots so far in its
        // file; should one of its shots have been under way all the same (saved, not yet read
        // by the client), the run is tried again.
        for (int attempt = 0; attempt < 3; ++attempt) {
            OpponentProcess opponent;
            QVERIFY(opponent.start(keep + QStringList{"--think-ms", "1500"}));
            first = testing::connectedClient(
                opponent.port,
                ScriptedClient(testing::classicFleet(), ScriptedClient::Plan::Mixed, 5));
            QVERIFY(first);
            const auto savedAsSeen = [&] {
                const SavedCounts saved = savedCounts(state.filePath("opponent"));
                return saved.theirs == first->model.shots &&
                       saved.ours == first->model.opponentShots;
            };
            QTRY_VERIFY_WITH_TIMEOUT(first->model.opponentShots >= 3 && savedAsSeen(), Patience);
            ::kill(pid_t(opponent.process.processId()), signal);
            QVERIFY(opponent.process.waitForFinished(Patience));
            QCOMPARE(opponent.process.exitStatus(),
                     signal == SIGKILL ? QProcess::CrashExit : QProcess::NormalExit);
            QTRY_COMPARE_WITH_TIMEOUT(first->socket.state(), QAbstractSocket::UnconnectedState,
                                      Patience);
            QCOMPARE(opponent.output(), QByteArray()); // no game ended
            if (savedAsSeen()) {
                break;
            }
            first.reset();
        }
        QVERIFY(first);
        QVERIFY(!first->model.over());

        OpponentProcess again;
        QVERIFY(again.start(keep + Quick));
        auto back = testing::connectedClient(again.port, first->model);
        QVERIFY(back);
        QTRY_VERIFY_WITH_TIMEOUT(back->model.over(), Patience);
        QTRY_VERIFY_WITH_TIMEOUT(again.output().endsWith('\n'), Patience);
        QCOMPARE(back->model.readies, 2);
        QCOMPARE(back->model.repeatedCells, 0);
        QCOMPARE(back->model.wrongReports, 0);
        QVERIFY(back->model.opponentShots > first->model.opponentShots);
        const QString expected = QStringLiteral("%1 %2: opponent %3 shots, client %4 shots\n")
                                     .arg(back->name(), back->model.won ? "lost" : "won")
                                     .arg(back->model.opponentShots)
                                     .arg(back->model.shots);
        QCOMPARE(QString::fromLocal8Bit(again.output()), expected);
        QVERIFY(again.stop());
        QCOMPARE(again.errors(), QByteArray());
        QCOMPARE(QDir(state.filePath("opponent")).entryList(QDir::Files), QStringList());
    }

    // Killed at any instant while games are saved, shot after shot, the program leaves each game
    // whole: started again, it reads every file without a word, and no cut-off write remains.
    void killedWhileSavingLeavesWholeGames() {
        QTemporaryDir state;
        QVERIFY(state.isValid());
        const QStringList keep{"--state-dir", state.filePath("opponent")};
        for (int kill = 0; kill < 10; ++kill) {
            OpponentProcess opponent;
            QVERIFY(opponent.start(keep + QStringList{"--think-ms", "0", "--gap-ms", "1"}));
            std::vector<std::unique_ptr<testing::SocketClient>> clients;
            for (std::uint64_t seed = 1; seed <= 4; ++seed) {
                clients.push_back(testing::connectedClient(
                    opponent.port,
                    ScriptedClient(testing::classicFleet(), ScriptedClient::Plan::Random, seed)));
                QVERIFY(clients.back());
            }
            QTest::qWait(static_cast<int>(QRandomGenerator::global()->bounded(20, 200)));
            opponent.process.kill();
            QVERIFY(opponent.process.waitForFinished(Patience));
            clients.clear();

            OpponentProcess again;
            QVERIFY(again.start(keep));
            QVERIFY(again.stop());
            QVERIFY2(again.errors().isEmpty(), again.errors().constData());
            const QStringList left = QDir(state.filePath("opponent")).entryList(QDir::Files);
            for (const QString& name : left) {
                QVERIFY2(name.endsWith(".game"), qPrintable(name));
            }
        }
    }

    // --verbose logs to standard error; standard output keeps only the game's line.
    void verbose() {
        OpponentProcess opponent;
        QVERIFY(opponent.start(Quick + QStringList{"--verbose", "--seed", "3"}));
        auto c = testing::connectedClient(
            opponent.port, ScriptedClient(testing::classicFleet(), ScriptedClient::Plan::Win, 1));
        QVERIFY(c);
        QTRY_VERIFY_WITH_TIMEOUT(opponent.output().endsWith('\n'), Patience);
        QCOMPARE(opponent.output().count('\n'), 1);
        opponent.process.terminate();
        QVERIFY(opponent.process.waitForFinished(Patience));
        const QByteArray log = opponent.errors();
        QVERIFY2(log.contains("> Ready"), log.constData());
        // The client's shots come in a burst, read in whatever pieces the timing gives: a kill
        // report anywhere in a line of what came in.
        QVERIFY2(QString::fromLatin1(log).contains(QRegularExpression("< [^\n]*Y \\d+, \\d+")),
                 log.constData());
    }

    void helpAndVersion() {
        int code = -1;
        const QByteArray help = runToEnd({"--help"}, &code);
        QCOMPARE(code, 0);
        for (const char* option : {"--port", "--listen", "--seed", "--level", "--think-ms",
                                   "--gap-ms", "--max-games", "--verbose", "--version", "--help"}) {
            QVERIFY2(help.contains(option), option);
        }
        const QByteArray version = runToEnd({"--version"}, &code);
        QCOMPARE(code, 0);
        QCOMPARE(version, QByteArray("veltarin-opponent " VELTARIN_VERSION "\n"));
    }

    void badCommandLine_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("port not a number") << QStringList{"--port", "abc"};
        QTest::newRow("port too large") << QStringList{"--port", "65536"};
        QTest::newRow("address not an address") << QStringList{"--listen", "localhost:1"};
        QTest::newRow("negative think time") << QStringList{"--think-ms", "-5"};
        QTest::newRow("no such level") << QStringList{"--level", "5"};
        QTest::newRow("a stray argument") << QStringList{"extra"};
    }
    void badCommandLine() {
        QFETCH(QStringList, args);
        int code = -1;
        QByteArray err;
        QCOMPARE(runToEnd(args, &code, &err), QByteArray());
        QCOMPARE(code, 1);
        QCOMPARE(err.count('\n'), 1);
    }

    // A port it cannot listen on: one line that names the cause, exit status 2.
    void cannotListen_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("cause");
        QTest::newRow("port in use") << "127.0.0.1"
                                     << "in use by another program";
        QTest::newRow("no such address") << "192.0.2.1"
                                         << "no such address";
    }
    void cannotListen() {
        QFETCH(QString, address);
        QFETCH(QString, cause);
        QTcpServer holder; // keeps the port taken for the "in use" case
        QVERIFY(holder.listen(QHostAddress::LocalHost, 0));
        int code = -1;
        QByteArray err;
        const QByteArray out = runToEnd(
            {"--listen", address, "--port", QString::number(holder.serverPort())}, &code, &err);
        QCOMPARE(code, 2);
        QCOMPARE(out, QByteArray());
        QCOMPARE(err.count('\n'), 1);
        QVERIFY2(err.contains(cause.toUtf8()), err.constData());
        QVERIFY(err.contains(QByteArray::number(holder.serverPort())));
    }

    // Port 1000 without the right to bind it: the line says how to grant the capability. Run as
    // an ordinary user (dropping root with setpriv when the tests run as root).
    void privilegedPort() {
        if (unprivilegedPortStart() <= 1000) {
            QSKIP("this system lets anyone bind port 1000");
        }
        // `sudo ./run` grants the build tree's opponent the right, so the test runs a copy: a
        // copied file carries no capability.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString copy = dir.filePath(QStringLiteral("veltarin-opponent"));
        QVERIFY(QFile::copy(testing::opponentPath(), copy));
        QVERIFY(::getxattr(QFile::encodeName(copy).constData(), "security.capability", nullptr, 0) <
                0);
        QFile::setPermissions(copy, QFile::permissions(copy) | QFileDevice::ExeOther |
                                        QFileDevice::ReadOther);
        QFile::setPermissions(dir.path(), QFile::permissions(dir.path()) | QFileDevice::ExeOther |
                                              QFileDevice::ReadOther);
        QStringList args{"--listen", "127.0.0.1", "--port", "1000"};
        QString program = copy;
        if (::geteuid() == 0) {
            args = QStringList{"--reuid=65534", "--regid=65534", "--clear-groups",
                               "--inh-caps=-all", copy} +
                   args;
            program = "setpriv";
        }
        QProcess p;
        p.start(program, args);
        QVERIFY(p.waitForFinished(Patience));
        const QByteArray err = p.readAllStandardError();
        if (p.exitCode() != 2 && err.contains("setpriv")) {
            QSKIP(qPrintable("cannot drop root here: " + err));
        }
        QCOMPARE(p.exitCode(), 2);
        QCOMPARE(err.count('\n'), 1);
        QVERIFY2(err.contains("permission denied"), err.constData());
        QVERIFY(err.contains("sudo setcap cap_net_bind_service=+ep " +
                             QFileInfo(copy).absoluteFilePath().toLocal8Bit()));
    }
};

QTEST_GUILESS_MAIN(TestOpponentProcess)
#include "tst_opponent_process.moc"
