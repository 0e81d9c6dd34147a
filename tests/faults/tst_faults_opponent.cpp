// Faults injected against the real veltarin-opponent process: a test-side client that cuts its
// messages byte by byte, writes a whole game at once, closes or resets mid-message, never speaks,
// never reads, floods junk, or comes as a thousand connections at once, and a program that runs
// out of open files. After each, nothing the honest clients said may be lost, the program must
// still play, and its memory and open files must stay bounded.
#include "tests/faults/faults_support.h"

#include "game/battle.h"
#include "game/standard_fleet.h"
#include "protocol/decoder.h"
#include "tests/support/fleets.h"
#include "tests/support/opponent_process.h"
#include "tests/support/process_status.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

using faults::Fd;

// How many bytes of junk the flood sends; VELTARIN_FLOOD_MB raises it to the full figure.
std::size_t floodBytes() {
    const QByteArray env = qgetenv("VELTARIN_FLOOD_MB");
    const long mb = env.isEmpty() ? 100 : env.toLong();
    return static_cast<std::size_t>(mb) * 1024 * 1024;
}

// The real program, listening on a free loopback port, shooting without a thinking pause.
class Opponent {
public:
    bool start() {
        // VELTARIN_FAULTS_OPPONENT_ARGS=--verbose shows what the program saw.
        m_program.process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // In the sanitizer build freed memory waits in AddressSanitizer's quarantine (256 MB by
        // default) before reuse; a small one keeps the figures about the program's own memory
        // while still catching a use after free of anything recent.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString asan = env.value("ASAN_OPTIONS");
        env.insert("ASAN_OPTIONS", (asan.isEmpty() ? "" : asan + ':') + "quarantine_size_mb=16");
        m_program.process.setProcessEnvironment(env);
        return m_program.start(QStringList{"--think-ms", "0", "--gap-ms", "10", "--seed", "7"} +
                               qEnvironmentVariable("VELTARIN_FAULTS_OPPONENT_ARGS")
                                   .split(QLatin1Char(' '), Qt::SkipEmptyParts));
    }

    // Stops it the way a user would (SIGTERM); a clean exit also means the sanitizers, leak
    // checking included, found nothing on the way out.
    bool stop() { return m_program.stop(20000); }

    quint16 port() const { return m_program.port; }
    bool running() const { return m_program.process.state() == QProcess::Running; }
    QString pid() const { return QString::number(m_program.process.processId()); }
    long rssKb() const { return testing::statusKb(pid(), "VmRSS"); }
    long peakKb() const { return testing::statusKb(pid(), "VmHWM"); }
    int openFiles() const { return faults::openFiles(pid().toStdString()); }

    // The line the program prints when the game of the client at local port `clientPort` ends.
    QString finishedLine(quint16 clientPort, int timeoutMs = 10000) {
        const QString who = QStringLiteral("127.0.0.1:%1 ").arg(clientPort);
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            for (const QString& line : QString::fromLocal8Bit(m_program.output()).split('\n'))
                if (line.startsWith(who))
                    return line;
            if (timer.elapsed() > timeoutMs)
                return {};
            m_program.process.waitForReadyRead(100);
        }
    }

private:
    testing::OpponentProcess m_program;
};

quint16 localPort(int fd) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
}

enum class Cut { Whole, Bytes, OneWrite };

// An honest client playing one whole game with the fleet of `board`, judging its own shots like
// the window does and checking every report of the opponent against its fleet.
class Player {
public:
    Player(quint16 port, Cut cut, std::string_view board)
        : m_fd(faults::connectLoopback(port)), m_cut(cut), m_board(board),
          m_fleet(testing::gridOf(board)) {}

    bool connected() const { return m_fd.valid(); }
    quint16 localPort() const { return ::localPort(m_fd.get()); }

    // The next message from the opponent; empty on a timeout or a close.
    std::string next(int timeoutMs = 5000) {
        QElapsedTimer timer;
        timer.start();
        while (m_inbox.empty()) {
            const int left = timeoutMs - int(timer.elapsed());
            bool closed = false;
            const std::string bytes = faults::receiveSome(m_fd.get(), left > 0 ? left : 0, &closed);
            if (bytes.empty())
                return {};
            m_decoder.feed(bytes, m_inbox);
            m_decoder.flush(m_inbox); // each write of the server is one message
        }
        std::string m = std::move(m_inbox.front());
        m_inbox.erase(m_inbox.begin());
        return m;
    }

    void send(std::string_view message) {
        if (m_cut != Cut::Bytes) {
            faults::sendAll(m_fd.get(), message);
            return;
        }
        for (char c : message) {
            faults::sendAll(m_fd.get(), std::string_view(&c, 1));
            faults::sleepMs(1); // each byte a segment and an arrival of its own
        }
    }

    enum class End { Won, Lost, Broken };

    // Plays to the end; `problem` says what went wrong when it returns Broken.
    End play(QString& problem) {
        // "Wait" opens a new game; a game that an earlier client from this address left opens
        // with "Ready" alone, and a board other than the one it holds makes it a new game.
        std::string first = next();
        if (first == protocol::WaitMessage)
            first = next();
        if (first != protocol::ReadyMessage) {
            problem = "no Ready: \"" + QString::fromStdString(first) + '"';
            return End::Broken;
        }
        if (m_cut != Cut::OneWrite)
            send(m_board);
        const std::string board = next();
        if (protocol::classify(board) != protocol::MessageKind::Board) {
            problem = "no board: \"" + QString::fromStdString(board) + '"';
            return End::Broken;
        }
        game::storeOpponentBoard(m_state, protocol::readBoard(board));
        if (m_cut == Cut::OneWrite)
            return playInOneWrite(problem);

        int cursor = 0;
        for (;;) {
            for (;;) { // our move: cells in order, until a miss or the win
                const int X = cursor % 10 + 1;
                const int Y = cursor / 10 + 1;
                ++cursor;
                const game::ShotResolution r = game::resolveShot(m_state, X, Y);
                ++ourShots;
                send(protocol::ShotMessage(game::letterOf(r.outcome), X, Y));
                if (r.won)
                    return End::Won;
                if (r.outcome == game::ShotOutcome::Miss)
                    break;
            }
            for (;;) { // the opponent's move
                const std::string m = next();
                if (m.empty()) {
                    problem = QStringLiteral("no report after %1 of theirs").arg(theirShots);
                    return End::Broken;
                }
                const protocol::ShotReport report = protocol::readShotReport(m);
                const int X = int(report.X);
                const int Y = int(report.Y);
                if (!report.readable || !game::Grid::onBoard(X, Y) || X != report.X ||
                    Y != report.Y || m_shotAt(X, Y) != 0) {
                    problem = "a report we cannot place: \"" + QString::fromStdString(m) + '"';
                    return End::Broken;
                }
                m_shotAt(X, Y) = 1;
                ++theirShots;
                const bool ship = m_fleet(X, Y) == 1;
                if ((report.letter == 'N') == ship) {
                    problem = "a wrong judgement: \"" + QString::fromStdString(m) + '"';
                    return End::Broken;
                }
                if (report.letter == 'N')
                    break;
                if (report.letter != 'R' && report.letter != 'Y') {
                    problem = "a letter no game has: \"" + QString::fromStdString(m) + '"';
                    return End::Broken;
                }
                if (report.letter == 'Y' && ++hitsOnUs == game::FleetCells)
                    return End::Lost;
                if (report.letter == 'R')
                    ++hitsOnUs;
            }
        }
    }

    int ourShots = 0;
    int theirShots = 0;
    int hitsOnUs = 0;

private:
    // Our board and twenty hits, each judged as the window would, in a single write: the move
    // never passes, so the whole game from our side is known before the first byte goes.
    End playInOneWrite(QString& problem) {
        std::string all(m_board);
        bool won = false;
        for (int Y = 1; Y <= 10; ++Y)
            for (int X = 1; X <= 10; ++X)
                if (m_state.HimShips(X, Y) == 1) {
                    const game::ShotResolution r = game::resolveShot(m_state, X, Y);
                    ++ourShots;
                    all += protocol::ShotMessage(game::letterOf(r.outcome), X, Y);
                    won = r.won;
                }
        faults::sendAll(m_fd.get(), all);
        if (!won)
            problem = "their board does not hold twenty ship cells";
        return won ? End::Won : End::Broken;
    }

    Fd m_fd;
    Cut m_cut;
    std::string m_board;
    game::Grid m_fleet;
    protocol::StreamDecoder m_decoder;
    std::vector<std::string> m_inbox;
    game::GameState m_state;
    game::Grid m_shotAt;
};

// Plays one honest game and checks that the opponent's count of it matches ours exactly. A game
// after another honest one from 127.0.0.1 takes up the game that one left (the opponent keeps it
// for the client's return), ended: it brings another board so that it is a new game.
void playAndAccount(Opponent& opponent, Cut cut, std::string_view board = testing::ClassicBoard) {
    Player player(opponent.port(), cut, board);
    QVERIFY(player.connected());
    QString problem;
    const Player::End end = player.play(problem);
    QVERIFY2(end != Player::End::Broken, qPrintable(problem));
    const QString line = opponent.finishedLine(player.localPort());
    const QString expected = QStringLiteral("127.0.0.1:%1 %2: opponent %3 shots, client %4 shots")
                                 .arg(player.localPort())
                                 .arg(end == Player::End::Won ? "lost" : "won")
                                 .arg(player.theirShots)
                                 .arg(player.ourShots);
    QCOMPARE(line, expected);
}

// A failed check inside the helper must end the test that called it, too.
#define PLAY_AND_ACCOUNT(...)                                                                      \
    do {                                                                                           \
        playAndAccount(__VA_ARGS__);                                                               \
        if (QTest::currentTestFailed())                                                            \
            return;                                                                                \
    } while (false)

} // namespace

class TestFaultsOpponent : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(QFile::exists(testing::opponentPath()));
        QVERIFY(faults::raiseFileLimit(4096) >= 2100);
    }

    void init() {
        m_opponent = std::make_unique<Opponent>();
        QVERIFY(m_opponent->start());
        m_startKb = m_opponent->rssKb();
    }

    void cleanup() {
        if (!m_opponent)
            return;
        qInfo("opponent memory: %ld kB at start, peak %ld kB", m_startKb, m_opponent->peakKb());
        QVERIFY(m_opponent->running());
        QVERIFY2(m_opponent->stop(), "the opponent did not exit cleanly");
        m_opponent.reset();
    }

    // Whole messages, every message cut into single bytes with pauses, and our whole side of a
    // game in one write: the opponent counts exactly the shots we sent and we get each of its.
    void wholeGame_data() {
        QTest::addColumn<int>("cut");
        QTest::newRow("whole messages") << int(Cut::Whole);
        QTest::newRow("byte by byte with pauses") << int(Cut::Bytes);
        QTest::newRow("the whole game in one write") << int(Cut::OneWrite);
    }
    void wholeGame() {
        QFETCH(int, cut);
        PLAY_AND_ACCOUNT(*m_opponent, Cut(cut));
    }

    // Clients that vanish in the middle of a message, by close or by reset, many times over; the
    // next honest game still plays and nothing of theirs lingers (open files back to the start).
    void vanishingClients_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<bool>("reset");
        const QByteArray half = QByteArray(testing::ClassicBoard.data(), 50);
        QTest::newRow("close right away") << QByteArray() << false;
        QTest::newRow("reset right away") << QByteArray() << true;
        QTest::newRow("close in the middle of the board") << half << false;
        QTest::newRow("reset in the middle of the board") << half << true;
        QTest::newRow("reset in the middle of a report")
            << QByteArray(testing::ClassicBoard.data(), 100) + "N 3" << true;
    }
    void vanishingClients() {
        QFETCH(QByteArray, before);
        QFETCH(bool, reset);
        const int filesAtStart = m_opponent->openFiles();
        constexpr int Times = 50;
        for (int i = 0; i < Times; ++i) {
            Fd fd = faults::connectLoopback(m_opponent->port());
            QVERIFY(fd.valid());
            if (!before.isEmpty()) {
                faults::receiveSome(fd.get(), 2000); // "Wait": the game has started
                faults::sendAll(fd.get(), std::string_view(before.constData(), before.size()));
            }
            if (reset)
                faults::resetClose(fd);
            else
                fd.reset();
        }
        PLAY_AND_ACCOUNT(*m_opponent, Cut::Whole);
        QTRY_VERIFY_WITH_TIMEOUT(m_opponent->openFiles() <= filesAtStart, 10000);
    }

    // A thousand connections opened at once and dropped at once (half closed, half reset): the
    // program keeps its open files bounded, gives them all back and still plays.
    void thousandConnections() {
        const int filesAtStart = m_opponent->openFiles();
        constexpr int Count = 1000;
        std::vector<Fd> clients;
        clients.reserve(Count);
        for (int i = 0; i < Count; ++i) {
            clients.push_back(faults::connectLoopback(m_opponent->port(), false));
            QVERIFY(clients.back().valid());
        }
        // Let the program see them before they go.
        faults::sleepMs(500);
        int peakFiles = m_opponent->openFiles();
        for (int i = 0; i < Count; ++i) {
            if (i % 2)
                faults::resetClose(clients[std::size_t(i)]);
            else
                clients[std::size_t(i)].reset();
        }
        peakFiles = std::max(peakFiles, m_opponent->openFiles());
        qInfo("opponent open files: %d at start, %d with the crowd", filesAtStart, peakFiles);
        QVERIFY(m_opponent->running());
        QTRY_VERIFY_WITH_TIMEOUT(m_opponent->openFiles() <= filesAtStart, 20000);
        // Once their files are given back their places are free: the next client plays at once.
        PLAY_AND_ACCOUNT(*m_opponent, Cut::Whole);
    }

    // Clients that connect and then never speak, or speak and never read: the honest game beside
    // them plays, and what the program writes to a client that does not read stays within one
    // game's worth, whatever that client keeps sending.
    void silentAndDeafClients() {
        // Every deaf client's game makes the computer player think, so fewer of those.
        constexpr int Silent = 20;
        constexpr int Deaf = 8;
        std::vector<Fd> silent;
        std::vector<Fd> deaf;
        const std::string passes = "N 1, 1";
        // Each from an address of its own: one address plays at most 8 games at once.
        const auto address = [](int group, int i) {
            return "127.0." + std::to_string(group) + '.' + std::to_string(i + 1);
        };
        for (int i = 0; i < Silent; ++i) {
            silent.push_back(
                faults::connectLoopback(m_opponent->port(), true, address(1, i).c_str()));
            QVERIFY(silent.back().valid());
        }
        for (int i = 0; i < Deaf; ++i) {
            deaf.push_back(
                faults::connectLoopback(m_opponent->port(), true, address(2, i).c_str()));
            QVERIFY(deaf.back().valid());
        }
        faults::sleepMs(200); // past the opening gaps: the board has been written
        for (Fd& fd : deaf) {
            faults::sendAll(fd.get(), testing::ClassicBoard);
        }
        // Each "N" report gives the move back to the program, which fires again at once.
        for (int round = 0; round < 200; ++round)
            for (Fd& fd : deaf)
                faults::sendAll(fd.get(), passes);
        PLAY_AND_ACCOUNT(*m_opponent, Cut::Whole);
        faults::sleepMs(300);
        constexpr std::size_t OneGame = 4 + 5 + 100 + 100 * 8;
        for (Fd& fd : deaf) {
            std::string all;
            while (true) {
                const std::string more = faults::receiveSome(fd.get(), 200);
                if (more.empty())
                    break;
                all += more;
            }
            QVERIFY2(all.size() <= OneGame, qPrintable(QString::number(all.size())));
            QVERIFY(all.size() > 100); // it did play: the opening, its board and shots
        }
    }

    // A client floods junk at full speed while an honest game plays beside it: the program
    // reads it all, its memory stays bounded and the honest game loses nothing.
    void flood() {
        const std::size_t total = floodBytes();
        std::atomic<std::size_t> sent{0};
        std::thread flooder([&] {
            Fd fd = faults::connectLoopback(m_opponent->port());
            std::uint64_t seed = 1;
            const std::string block = faults::junk(1 << 16, seed);
            while (sent < total) {
                if (!faults::sendAll(fd.get(), block))
                    break;
                sent += block.size();
            }
        });
        QElapsedTimer timer;
        timer.start();
        PLAY_AND_ACCOUNT(*m_opponent, Cut::Whole);
        flooder.join();
        const double seconds = double(timer.elapsed()) / 1000;
        const long peak = m_opponent->peakKb();
        qInfo("flood: %zu MB in %.1f s (%.0f MB/s); opponent memory %ld kB at start, peak %ld kB",
              sent.load() >> 20, seconds, double(sent.load() >> 20) / seconds, m_startKb, peak);
        QVERIFY(sent.load() >= total);
        // Bounded: the decoder keeps at most 100 bytes and the socket reads in pieces of a
        // bounded size, so nothing grows with the amount sent.
#if !defined(__SANITIZE_ADDRESS__)
        // Not in the sanitizer build: there its allocator keeps freed blocks of every size class
        // cached beside the quarantine, and the peak measures that, not what the program holds.
        QVERIFY2(peak - m_startKb < 32 * 1024, qPrintable(QString::number(peak)));
#endif
        PLAY_AND_ACCOUNT(*m_opponent, Cut::Whole, testing::OtherBoard);
    }

    // Run out of open files, as a program whose limit is below what --max-games needs: it says so
    // at start, a client beyond what it can hold is closed at once rather than left waiting in the
    // queue with every later client behind it, and once files are free again the next client
    // plays.
    void openFilesRunOut() {
        constexpr rlim_t Limit = 48;
        testing::OpponentProcess program;
        // UndefinedBehaviorSanitizer checks a call on an object with virtual functions by its
        // vtable, and when its cache misses, it first finds whether that memory can be read by
        // writing it to a pipe: with no descriptor left the pipe fails and it reports a bad vtable
        // where there is none. Only this program, out of descriptors on purpose, goes without
        // that check; a build without the sanitizers ignores the option.
        QTemporaryDir dir;
        QFile suppressions(dir.filePath("ubsan.supp"));
        QVERIFY(suppressions.open(QIODevice::WriteOnly) && suppressions.write("vptr:*\n") > 0);
        suppressions.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString ubsan = env.value("UBSAN_OPTIONS");
        env.insert("UBSAN_OPTIONS", (ubsan.isEmpty() ? "" : ubsan + ':') +
                                        "suppressions=" + suppressions.fileName());
        program.process.setProcessEnvironment(env);
        program.process.setChildProcessModifier([] {
            const rlimit limit{Limit, Limit};
            ::setrlimit(RLIMIT_NOFILE, &limit);
        });
        QVERIFY(program.start({"--think-ms", "0", "--gap-ms", "10", "--max-games", "64"}));
        QTRY_VERIFY_WITH_TIMEOUT(program.errors().contains("--max-games"), 10000);
        QVERIFY2(program.errors().contains("ulimit -n"), program.errors().constData());

        std::vector<Fd> served;
        Fd refused;
        while (!refused.valid() && served.size() < Limit) {
            // Each from an address of its own: one address plays at most 8 games at once.
            const std::string from = "127.0.3." + std::to_string(served.size() + 1);
            Fd fd = faults::connectLoopback(program.port, true, from.c_str());
            QVERIFY(fd.valid());
            bool closed = false;
            const std::string first = faults::receiveSome(fd.get(), 10000, &closed);
            if (!first.empty()) { // the opening of a game
                served.push_back(std::move(fd));
                continue;
            }
            QVERIFY2(closed && first.empty(),
                     qPrintable(QStringLiteral("the client after %1 games was neither served nor "
                                               "closed, it read \"%2\"")
                                    .arg(served.size())
                                    .arg(QString::fromStdString(first))));
            refused = std::move(fd);
        }
        QVERIFY(refused.valid());
        qInfo("%zu games at once under a limit of %d open files", served.size(), int(Limit));
        QVERIFY(served.size() >= Limit / 2);

        // Two games end; their files are free, and the next client plays.
        const QString pid = QString::number(program.process.processId());
        const int full = faults::openFiles(pid.toStdString());
        served.resize(served.size() - 2);
        QTRY_VERIFY_WITH_TIMEOUT(faults::openFiles(pid.toStdString()) <= full - 2, 10000);
        Player next(program.port, Cut::Whole, testing::ClassicBoard);
        QVERIFY2(next.connected(), program.errors().right(3000).constData());
        QString problem;
        QVERIFY2(next.play(problem) != Player::End::Broken, qPrintable(problem));
        served.clear();
        QVERIFY2(program.stop(20000), "the opponent did not exit cleanly");
    }

private:
    std::unique_ptr<Opponent> m_opponent;
    long m_startKb = 0;
};

QTEST_GUILESS_MAIN(TestFaultsOpponent)
#include "tst_faults_opponent.moc"
