// The opponent's game logic without sockets: the exchange it writes, how it reads each client
// message, its judgement of its own shots, and that every game ends whatever board it is given.
#include "opponent/session.h"
#include "protocol/decoder.h"
#include "tests/support/fleets.h"
#include "tests/support/scripted_client.h"

#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

using opponent::Result;
using opponent::Session;
using opponent::Wake;
using testing::ScriptedClient;

Q_DECLARE_METATYPE(ScriptedClient::Plan)
Q_DECLARE_METATYPE(opponent::Wake)
Q_DECLARE_METATYPE(opponent::Result)

namespace {

// The session and a client joined without a wire: every write of one side goes whole to the
// other, until neither has anything left to do.
struct Duel {
    Duel(std::uint64_t seed, ScriptedClient c, const ai::PlayerOptions& player = {})
        : session(seed, player), client(std::move(c)) {}

    void toClient(const protocol::ServerGame::Writes& writes) {
        for (const std::string& w : writes) {
            toClient(w);
        }
    }
    void toClient(const std::string& bytes) {
        if (bytes.empty()) {
            return;
        }
        written.push_back(bytes);
        for (const std::string& reply : client.receive(bytes)) {
            toClient(session.receive(reply)); // our board answers the client's
        }
    }

    void play() {
        toClient(session.open());
        run();
    }

    // Wakes the session until it waits for the client, or until `stop` holds.
    template <typename Stop> void run(Stop stop) {
        for (int steps = 0; session.pending() != Wake::None && !stop() && steps < 10'000; ++steps) {
            toClient(session.wake());
        }
    }
    void run() {
        run([] { return false; });
    }

    // The client's connection goes and a new one comes: the same client, which keeps its state,
    // or `restarted`, a client started anew. Returns the index of the first write on the new one.
    std::size_t leaveAndReturn(std::optional<ScriptedClient> restarted = std::nullopt) {
        session.close();
        if (restarted) {
            client = std::move(*restarted);
        }
        const std::size_t first = written.size();
        toClient(session.open());
        return first;
    }

    // Our shot reports, in order.
    std::vector<std::string> shots() const {
        std::vector<std::string> reports;
        for (const std::string& w : written) {
            if (protocol::classify(w) == protocol::MessageKind::Shot) {
                reports.push_back(w);
            }
        }
        return reports;
    }

    Session session;
    ScriptedClient client;
    std::vector<std::string> written; // the session's writes, each as one write
};

// The session after its opening, holding `board` from the client.
Session openedWith(std::uint64_t seed, const std::string& board) {
    Session session(seed);
    session.open();
    if (!board.empty()) {
        session.receive(board);
    }
    return session;
}

const std::string ClassicBoard(testing::ClassicBoard);
const std::string OtherBoard(testing::OtherBoard);

// As the server plays a seeded game: the time cap raised past any move, so that a busy machine (a
// sanitizer build on two cores) cannot cut one game's sampling short.
ai::PlayerOptions seededPlayer() {
    ai::PlayerOptions seeded;
    seeded.timeCapMicros = 2'000'000;
    return seeded;
}
const QRegularExpression ShotForm(QStringLiteral("^[NRY] ([1-9]|10), ([1-9]|10)$"));

} // namespace

class TestSession : public QObject {
    Q_OBJECT

private slots:
    // The opening: "Ready" at once (our fleet is always placed, so never "Wait"), our board in
    // answer to the client's, the board a classic fleet, and nothing fired before the client has
    // moved.
    void opening() {
        Session session(7);
        QCOMPARE(session.pending(), Wake::None); // nobody to write to yet
        QCOMPARE(session.open(), protocol::ServerGame::Writes{"Ready"});
        const protocol::ServerGame::Writes answer = session.receive(ClassicBoard);
        QCOMPARE(answer.size(), std::size_t(1));
        const std::string board = answer.front();
        QCOMPARE(board.size(), protocol::BoardLength);
        QCOMPARE(board, protocol::BoardMessage(session.fleet()));
        QCOMPARE(testing::shipCells(session.fleet()), 20);
        QVERIFY(board.find_first_not_of("01") == std::string::npos);
        QVERIFY(session.resumable());
        QCOMPARE(session.pending(), Wake::None); // the client has the first move
        QCOMPARE(session.wake(), std::string());
    }

    void sameSeedSameGame() {
        const ai::PlayerOptions seeded = seededPlayer();
        Duel a(42, ScriptedClient(testing::classicFleet(), ScriptedClient::Plan::Random, 3),
               seeded);
        Duel b(42, ScriptedClient(testing::classicFleet(), ScriptedClient::Plan::Random, 3),
               seeded);
        a.play();
        b.play();
        QCOMPARE(a.written, b.written);
        Duel c(43, ScriptedClient(testing::classicFleet(), ScriptedClient::Plan::Random, 3));
        c.play();
        QVERIFY(c.written != a.written);
    }

    // Whole games: both sides agree on the winner and on every shot, each of our reports is right
    // by the client's own fleet (a ship is sunk only when all of it is hit), and no cell is
    // fired at twice.
    void wholeGame_data() {
        QTest::addColumn<ScriptedClient::Plan>("plan");
        QTest::addColumn<quint64>("seed");
        QTest::addColumn<Result>("expected");
        QTest::newRow("client wins without a miss")
            << ScriptedClient::Plan::Win << quint64(1) << Result::Lost;
        QTest::newRow("client only misses")
            << ScriptedClient::Plan::Lose << quint64(2) << Result::Won;
        QTest::newRow("client only misses, other seed")
            << ScriptedClient::Plan::Lose << quint64(3) << Result::Won;
        for (quint64 seed = 10; seed < 20; ++seed) {
            QTest::addRow("random client %d", int(seed))
                << ScriptedClient::Plan::Random << seed << Result::Playing;
        }
    }
    void wholeGame() {
        QFETCH(ScriptedClient::Plan, plan);
        QFETCH(quint64, seed);
        QFETCH(Result, expected);
        Duel duel(seed, ScriptedClient(testing::classicFleet(), plan, seed));
        duel.play();
        const Session& s = duel.session;
        const ScriptedClient& c = duel.client;

        QVERIFY(s.result() != Result::Playing);
        if (expected != Result::Playing) {
            QCOMPARE(s.result(), expected);
        }
        QCOMPARE(c.won, s.result() == Result::Lost);
        QCOMPARE(c.lost, s.result() == Result::Won);
        QCOMPARE(c.wrongReports, 0);
        QCOMPARE(c.repeatedCells, 0);
        QCOMPARE(s.game().shotsFired(), c.opponentShots);
        QCOMPARE(s.game().playerShots(), c.shots);
        if (s.result() == Result::Won) {
            QCOMPARE(s.game().hitsOnPlayer(), 20);
            QCOMPARE(duel.written.back().front(), 'Y');
        }
        QCOMPARE(s.pending(), Wake::None);

        QVERIFY(!c.sawWait);
        QCOMPARE(c.readies, 1);
        QCOMPARE(c.boards, 1);
        // Each write is exactly one message, and the shots are written as the client writes its.
        QVERIFY(duel.written.size() >= 2);
        QCOMPARE(duel.written[0], std::string("Ready"));
        QCOMPARE(duel.written[1].size(), protocol::BoardLength);
        for (std::size_t i = 2; i < duel.written.size(); ++i) {
            QVERIFY2(ShotForm.match(QString::fromStdString(duel.written[i])).hasMatch(),
                     duel.written[i].c_str());
        }
        QCOMPARE(duel.written.size() - 2, std::size_t(s.game().shotsFired()));
    }

    // How each client message moves the game, from the opening with the client's classic board.
    void clientMessages_data() {
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<Wake>("pending");
        QTest::addColumn<int>("clientShots");
        QTest::addColumn<int>("clientHits");
        QTest::addColumn<Result>("result");

        QTest::newRow("a miss passes us the move")
            << QStringList{"N 3, 7"} << Wake::Think << 1 << 0 << Result::Playing;
        QTest::newRow("without blanks")
            << QStringList{"N3,7"} << Wake::Think << 1 << 0 << Result::Playing;
        QTest::newRow("a hit keeps the client's move")
            << QStringList{"R 3, 7"} << Wake::None << 1 << 1 << Result::Playing;
        QTest::newRow("a kill keeps the client's move")
            << QStringList{"Y 10, 10"} << Wake::None << 1 << 1 << Result::Playing;
        // The client reports only its own shots, and only with the move: a hit out of turn counts
        // but cannot take back a move it gave away.
        QTest::newRow("a hit after a miss leaves us the move")
            << QStringList{"N 1, 1", "R 2, 2"} << Wake::Think << 2 << 1 << Result::Playing;
        QTest::newRow("a lower-case letter is no report")
            << QStringList{"n 3, 7"} << Wake::None << 0 << 0 << Result::Playing;
        QTest::newRow("an unknown letter is no report")
            << QStringList{"Q 3, 7"} << Wake::None << 0 << 0 << Result::Playing;
        QTest::newRow("off the board still counts")
            << QStringList{"R 11, 0", "N 0, 4"} << Wake::Think << 2 << 1 << Result::Playing;
        QTest::newRow("our own words change nothing")
            << QStringList{"Ready", "Wait"} << Wake::None << 0 << 0 << Result::Playing;

        // The loss is counted by our board: reports that name our ship cells.
        QStringList nineteen;
        game::Cell last;
        for (const game::Cell& c : testing::cellsOf(testing::textOf(Session(5).fleet()))) {
            const QString report = QStringLiteral("R %1, %2").arg(c.X).arg(c.Y);
            if (nineteen.size() < 19) {
                nineteen << report;
            }
            last = c;
        }
        const QString twentieth = QStringLiteral("Y %1, %2").arg(last.X).arg(last.Y);
        QTest::newRow("every ship cell hit: we lost")
            << (nineteen + QStringList{twentieth}) << Wake::None << 20 << 20 << Result::Lost;
        QTest::newRow("nineteen ship cells and a hit on the first again: no loss")
            << (nineteen + QStringList{nineteen.front()}) << Wake::None << 20 << 20
            << Result::Playing;
        QTest::newRow("nothing counts after the end")
            << (nineteen + QStringList{twentieth, "N 1, 1", "R 1, 1"}) << Wake::None << 20 << 20
            << Result::Lost;
    }
    void clientMessages() {
        QFETCH(QStringList, messages);
        QFETCH(Wake, pending);
        QFETCH(int, clientShots);
        QFETCH(int, clientHits);
        QFETCH(Result, result);
        Session session = openedWith(5, ClassicBoard);
        for (const QString& m : messages) {
            session.receive(m.toStdString());
        }
        QCOMPARE(session.pending(), pending);
        QCOMPARE(session.game().playerShots(), clientShots);
        QCOMPARE(session.game().playerHits(), clientHits);
        QCOMPARE(session.result(), result);
        QCOMPARE(session.game().shotsFired(), 0);
    }

    // The record of our hit cells takes only our ship cells, named by whole coordinates.
    void hitsOnFleet() {
        Session session = openedWith(5, ClassicBoard);
        const std::vector<game::Cell> ours = testing::cellsOf(testing::textOf(session.fleet()));
        std::vector<std::string> reports;
        for (const game::Cell& c : {ours[0], ours[1]}) {
            reports.push_back(protocol::ShotMessage('R', c.X, c.Y));
        }
        game::Cell water{1, 1};
        while (session.fleet()(water.X, water.Y) == 1) {
            ++water.X;
        }
        reports.push_back(protocol::ShotMessage('R', water.X, water.Y));
        for (const char* m : {"R 11, 1", "R 0, 5", "R 1, -1"}) {
            reports.emplace_back(m);
        }
        for (const std::string& m : reports) {
            session.receive(m);
        }
        game::Grid expected;
        expected(ours[0].X, ours[0].Y) = 1;
        expected(ours[1].X, ours[1].Y) = 1;
        QCOMPARE(session.game().hitsOnFleet(), expected);
        QCOMPARE(session.game().fleetCellsHit(), 2);
        QCOMPARE(session.game().playerHits(), 6); // as reported
    }

    // The battle begins with the client's board: a report before it counts for nothing, and we
    // fire only once the client has passed us the move after it.
    void noShotWithoutBoard() {
        Session session = openedWith(5, "");
        session.receive("N 1, 1");
        QVERIFY(!session.game().ourMove());
        QCOMPARE(session.game().playerShots(), 0);
        QCOMPARE(session.pending(), Wake::None);
        QCOMPARE(session.wake(), std::string());
        session.receive(ClassicBoard);
        QCOMPARE(session.pending(), Wake::None);
        session.receive("N 1, 1");
        QCOMPARE(session.pending(), Wake::Think);
        QVERIFY(ShotForm.match(QString::fromStdString(session.wake())).hasMatch());
    }

    // A miss keeps the move until it is fired: repeating "N" does not buy a second shot.
    void oneShotPerMiss() {
        Session session = openedWith(5, std::string(100, '0'));
        session.receive("N 1, 1");
        session.receive("N 2, 1");
        session.receive("N 3, 1");
        QCOMPARE(session.wake().front(), 'N');
        QCOMPARE(session.pending(), Wake::None);
        QCOMPARE(session.game().shotsFired(), 1);
    }

    // Boards that are not a classic fleet are still played, and our shooting always ends: we
    // stop once every cell has been fired at.
    void anyBoardEnds_data() {
        QTest::addColumn<QString>("board");
        QTest::addColumn<int>("ships");
        QTest::newRow("no ships") << QString(100, '0') << 0;
        QTest::newRow("every cell a ship") << QString(100, '1') << 100;
        QString digits = QString::fromStdString(ClassicBoard);
        digits.replace('0', '2');
        QTest::newRow("other digits are water") << digits << 20;
        QString letters = QString::fromStdString(ClassicBoard);
        letters.replace('0', 'x');
        letters[0] = '#'; // the four-cell ship is now three cells
        QTest::newRow("other characters are water") << letters << 19;
        QString extra = QString::fromStdString(ClassicBoard);
        extra[99] = '1';
        extra[97] = '1';
        QTest::newRow("twenty-two cells") << extra << 22;
        QString eleven(100, '0');
        for (int i = 0; i < 100; i += 9) {
            eleven[i] = '1';
        }
        QTest::newRow("twelve cells") << eleven << 12;
    }
    void anyBoardEnds() {
        QFETCH(QString, board);
        QFETCH(int, ships);
        ScriptedClient client(board.toStdString(), ScriptedClient::Plan::Pass, 1);
        QCOMPARE(testing::shipCells(client.state().MyShips), ships);
        Duel duel(9, std::move(client));
        duel.play();
        QCOMPARE(duel.session.pending(), Wake::None);
        QVERIFY(duel.session.game().shotsFired() <= 100);
        QCOMPARE(duel.client.repeatedCells, 0);
        QCOMPARE(duel.session.game().shotsFired(), duel.client.opponentShots);
        if (ships < 20) {
            QVERIFY(duel.session.result() != Result::Won);
            QCOMPARE(duel.session.game().hitsOnPlayer(), ships);
        }
        if (ships == 20) {
            QCOMPARE(duel.session.result(), Result::Won);
            QCOMPARE(duel.client.wrongReports, 0);
        }
        if (duel.session.result() == Result::Playing) {
            // Nothing left for us to do: every cell fired at, or the client has the move for good.
            QVERIFY(duel.session.game().shotsFired() == 100 || !duel.session.game().ourMove());
        }
    }

    // A second board replaces the first for the cells not fired at; a cell fired at keeps its
    // judgement, so a hit counted before is never counted again.
    void secondBoard() {
        Session session = openedWith(5, std::string(100, '0'));
        session.receive("N 1, 1");
        const std::string first = session.wake();
        QCOMPARE(first.front(), 'N');
        const protocol::ShotReport missed = protocol::readShotReport(first);
        session.receive(std::string(100, '1'));
        session.receive("N 1, 2");
        int shots = 0;
        for (; session.pending() == Wake::Think && shots < 200; ++shots) {
            const std::string report = session.wake();
            QVERIFY2(report.front() != 'N', report.c_str());
            const protocol::ShotReport r = protocol::readShotReport(report);
            QVERIFY(!(r.X == missed.X && r.Y == missed.Y));
        }
        // Every shot hits, so we keep the move until every cell is fired at (or a kill at our
        // twentieth hit wins on the way).
        QVERIFY(shots == 99 || session.result() == Result::Won);
        QCOMPARE(session.game().hitsOnPlayer(), shots);
        QCOMPARE(session.pending(), Wake::None);
    }

    // Bytes in any cutting read the same as whole messages; junk between them is skipped.
    void cutting_data() {
        QTest::addColumn<int>("chunk");
        QTest::newRow("byte by byte") << 1;
        QTest::newRow("seven bytes") << 7;
        QTest::newRow("all at once") << 1'000'000;
    }
    void cutting() {
        QFETCH(int, chunk);
        const std::string stream = ClassicBoard + "R 1, 1" + "Y 2, 1" + "N 3, 7";
        Session session = openedWith(5, "");
        protocol::StreamDecoder decoder; // as the seat runs it
        std::vector<std::string> messages;
        for (std::size_t i = 0; i < stream.size(); i += std::size_t(chunk)) {
            decoder.feed(std::string_view(stream).substr(i, std::size_t(chunk)), messages);
            session.receive(std::exchange(messages, {}));
        }
        decoder.flush(messages);
        session.receive(messages);
        QVERIFY(session.game().boardsExchanged());
        QCOMPARE(session.game().playerShots(), 3);
        QCOMPARE(session.game().playerHits(), 2);
        QCOMPARE(session.pending(), Wake::Think);
    }

    // A flood of bytes that are no message keeps nothing and leaves the game playable.
    void junk() {
        Session session = openedWith(5, ClassicBoard);
        std::string junk;
        // Bytes above ASCII: no message can hold them.
        for (int i = 0; i < 1 << 20; ++i) {
            junk += char(0x80 | ((i * 7919) & 0x7f));
        }
        protocol::StreamDecoder decoder; // as the seat runs it
        session.receive(decoder.feed(junk));
        QVERIFY(decoder.unfinished().size() <= protocol::StreamDecoder::MaxUnfinished);
        QCOMPARE(session.game().playerShots(), 0);
        session.receive("N 4, 4");
        QCOMPARE(session.game().playerShots(), 1);
        QCOMPARE(session.pending(), Wake::Think);
    }

    // A client that comes back with the board the game holds takes the game up where it stood:
    // the computer keeps what it learnt, so its shots are those of the game never left. The
    // client leaves while the move is ours and, on its return, has the move.
    void returnKeepsTheComputersKnowledge() {
        const ScriptedClient client(testing::classicFleet(), ScriptedClient::Plan::Lose, 1);
        Duel whole(21, client, seededPlayer());
        whole.play();
        QCOMPARE(whole.session.result(), Result::Won);

        Duel left(21, client, seededPlayer());
        left.toClient(left.session.open());
        left.run([&] { return left.session.game().shotsFired() == 7; });
        QCOMPARE(left.session.pending(), Wake::Think);
        QVERIFY(left.session.resumable());
        const int clientShots = left.session.game().playerShots();
        const std::size_t back = left.leaveAndReturn();
        QCOMPARE(left.written.size(), back + 2);
        QCOMPARE(left.written[back], std::string("Ready"));
        QCOMPARE(left.written[back + 1], protocol::BoardMessage(left.session.fleet()));
        // The client answered "Ready" with its board and a shot at once.
        QCOMPARE(left.session.game().shotsFired(), 7);
        QCOMPARE(left.session.game().playerShots(), clientShots + 1);
        left.run();

        QCOMPARE(left.session.result(), Result::Won);
        QCOMPARE(left.shots(), whole.shots());
        QCOMPARE(left.client.repeatedCells, 0);
        QCOMPARE(left.client.wrongReports, 0);
        QCOMPARE(left.session.game().shotsFired(), left.client.opponentShots);
        QCOMPARE(left.session.game().playerShots(), left.client.shots);
        QCOMPARE(left.client.readies, 2);
        QVERIFY(left.session.takeEnd());
        QVERIFY(!left.session.takeEnd());
    }

    // What the board that follows "Ready" on a return makes of a game left mid-game: the board
    // the game holds takes it up, another begins a new game against the same fleet.
    void returnWithBoard_data() {
        QTest::addColumn<bool>("sameBoard");
        QTest::newRow("the same board") << true;
        QTest::newRow("another board") << false;
    }
    void returnWithBoard() {
        QFETCH(bool, sameBoard);
        Duel duel(31, ScriptedClient(testing::classicFleet(), ScriptedClient::Plan::Lose, 1));
        duel.toClient(duel.session.open());
        duel.run([&] { return duel.session.game().shotsFired() == 5; });
        QCOMPARE(duel.session.result(), Result::Playing);
        const int shotsBefore = duel.session.game().shotsFired();
        const std::string ourBoard = protocol::BoardMessage(duel.session.fleet());

        std::optional<ScriptedClient> restarted;
        if (!sameBoard) {
            restarted.emplace(OtherBoard, ScriptedClient::Plan::Lose, 2);
        }
        const std::size_t back = duel.leaveAndReturn(std::move(restarted));
        duel.run();
        const std::vector<std::string> onReturn(duel.written.begin() + std::ptrdiff_t(back),
                                                duel.written.end());
        QVERIFY(onReturn.size() >= 2);
        QCOMPARE(onReturn[0], std::string("Ready"));
        QCOMPARE(onReturn[1], ourBoard); // the same fleet in every case
        const protocol::ServerGame& game = duel.session.game();

        // The game plays to its end, and both sides agree on it.
        QCOMPARE(duel.session.result(), Result::Won);
        QVERIFY(duel.session.takeEnd());
        QCOMPARE(duel.client.wrongReports, 0);
        QCOMPARE(duel.client.repeatedCells, 0);
        QCOMPARE(game.shotsFired(), duel.client.opponentShots);
        QCOMPARE(game.playerShots(), duel.client.shots);
        QCOMPARE(game.playerBoard(), testing::gridOf(sameBoard ? ClassicBoard : OtherBoard));
        if (sameBoard) {
            QVERIFY(game.shotsFired() > shotsBefore); // its shots so far, and more
        } else {
            // A new game: only the restarted client's shots and ours since count.
            QCOMPARE(duel.client.readies, 1);
        }
    }

    // On a return nothing is fired before the client's board has come, even when the game left
    // had the move with us; and a client that leaves before its board leaves nothing to take up.
    void returnWaitsForTheBoard() {
        Session session = openedWith(5, ClassicBoard);
        session.receive("N 1, 1");
        QCOMPARE(session.pending(), Wake::Think);
        session.close();
        QCOMPARE(session.pending(), Wake::None);
        QCOMPARE(session.open(), protocol::ServerGame::Writes{"Ready"});
        // A report before the board counts in no game: the board has yet to say which one.
        session.receive("N 2, 1");
        QCOMPARE(session.pending(), Wake::None);
        QCOMPARE(session.wake(), std::string());
        QCOMPARE(session.game().playerShots(), 1);
        QCOMPARE(session.receive(ClassicBoard),
                 protocol::ServerGame::Writes{protocol::BoardMessage(session.fleet())});
        QCOMPARE(session.pending(), Wake::None); // the client has the move after "Ready"
        session.receive("N 2, 1");
        QCOMPARE(session.pending(), Wake::Think);
        QCOMPARE(session.game().playerShots(), 2);
        QCOMPARE(session.game().shotsFired(), 0);

        Session early(6);
        QCOMPARE(early.open(), protocol::ServerGame::Writes{"Ready"});
        early.close();
        QVERIFY(!early.resumable());
    }

    // Every level chooses from what its own shots revealed, never from the client's board that
    // came in the clear: against two boards, two games of one seed fire at the same cells until
    // the first shot that the two boards answer differently.
    void choosesOnlyFromWhatItsShotsRevealed_data() {
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("other"); // the second client's board; the first has ClassicBoard
        // ClassicBoard with its single at (10, 5) moved down to (10, 8): a long shared start.
        std::string moved = ClassicBoard;
        moved[game::Grid::index(10, 5)] = '0';
        moved[game::Grid::index(10, 8)] = '1';
        // And with its ship of two at (8, 3) and (9, 3) moved to (7, 9) and (8, 9).
        std::string shifted = ClassicBoard;
        shifted[game::Grid::index(8, 3)] = shifted[game::Grid::index(9, 3)] = '0';
        shifted[game::Grid::index(7, 9)] = shifted[game::Grid::index(8, 9)] = '1';
        for (int level = ai::MinLevel; level <= ai::MaxLevel; ++level) {
            QTest::addRow("level %d, a ship of two moved", level)
                << level << QString::fromStdString(shifted);
            QTest::addRow("level %d, one single moved", level)
                << level << QString::fromStdString(moved);
            QTest::addRow("level %d, another fleet", level)
                << level << QString::fromStdString(OtherBoard);
        }
    }
    void choosesOnlyFromWhatItsShotsRevealed() {
        QFETCH(int, level);
        QFETCH(QString, other);
        ai::PlayerOptions player = ai::forLevel(level);
        player.timeCapMicros = seededPlayer().timeCapMicros;
        player.samples = 500; // the rule does not depend on the number; the sanitizers are slow
        const auto playAgainst = [&player](const std::string& board) {
            Duel duel(31, ScriptedClient(board, ScriptedClient::Plan::Lose, 1), player);
            duel.play();
            return duel.shots();
        };
        const std::vector<std::string> a = playAgainst(ClassicBoard);
        const std::vector<std::string> b = playAgainst(other.toStdString());
        std::size_t shared = 0;
        for (; shared < std::min(a.size(), b.size()); ++shared) {
            // A report is the answer's letter, then the cell: "R 3, 7".
            QCOMPARE(QString::fromStdString(b[shared].substr(1)),
                     QString::fromStdString(a[shared].substr(1)));
            if (a[shared][0] != b[shared][0]) {
                break;
            }
        }
        QVERIFY2(shared < std::min(a.size(), b.size()), "the two boards never answered apart");
        qInfo("the same %zu shots before the first different answer", shared + 1);
    }

    // A game saved and restored goes on as the computer left it: its counts, and what its own
    // shots taught it. Saved just after a hit on a ship still afloat, the restored computer goes
    // after that ship at its next shot (levels 2 and 3 fire beside it until it sinks), and none
    // fires at a cell known to be water (a corner of a hit) or twice at a cell; a computer that
    // forgot its shots would search the open water instead.
    void restoredKeepsTheComputersKnowledge_data() {
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("followsTheHit");
        QTest::newRow("level 2") << 2 << true;
        QTest::newRow("level 3") << 3 << true;
        QTest::newRow("level 4") << 4 << false; // may judge a cell elsewhere likelier
    }
    void restoredKeepsTheComputersKnowledge() {
        QFETCH(int, level);
        QFETCH(bool, followsTheHit);
        const auto optionsFor = [](int l) {
            ai::PlayerOptions player = ai::forLevel(l);
            player.timeCapMicros = seededPlayer().timeCapMicros;
            return player;
        };
        Duel duel(44, ScriptedClient(testing::classicFleet(), ScriptedClient::Plan::Lose, 1),
                  optionsFor(level));
        duel.session = Session(44, optionsFor(level), level);
        duel.toClient(duel.session.open());
        // Past the first ship sunk, at a hit that leaves its ship afloat.
        const auto woundedNow = [&] {
            const std::vector<std::string> shots = duel.shots();
            return std::count_if(shots.begin(), shots.end(),
                                 [](const std::string& r) { return r[0] == 'Y'; }) > 0 &&
                   shots.back()[0] == 'R';
        };
        duel.run(woundedNow);
        QVERIFY(woundedNow());
        const std::string text = duel.session.saved();
        QVERIFY(!text.empty());

        std::unique_ptr<Session> back = Session::restored(text, optionsFor);
        QVERIFY(back);
        QCOMPARE(back->level(), level);
        QCOMPARE(back->seed(), std::uint64_t(44));
        QCOMPARE(back->saved(), text);
        QCOMPARE(back->game().shotsFired(), duel.session.game().shotsFired());
        QCOMPARE(back->game().playerShots(), duel.session.game().playerShots());
        QCOMPARE(back->fleet(), duel.session.fleet());

        // The cells fired at, the hits among them, and the hits on ships still afloat.
        std::set<std::pair<int, int>> fired;
        std::set<std::pair<int, int>> hits;
        for (const std::string& report : duel.shots()) {
            const protocol::ShotReport r = protocol::readShotReport(report);
            fired.insert({int(r.X), int(r.Y)});
            if (r.letter != 'N') {
                hits.insert({int(r.X), int(r.Y)});
            }
        }
        const std::pair<int, int> lastHit = [&] {
            const protocol::ShotReport r = protocol::readShotReport(duel.shots().back());
            return std::pair{int(r.X), int(r.Y)};
        }();
        const std::size_t before = duel.shots().size();

        duel.session.close();
        duel.session = std::move(*back);
        duel.toClient(duel.session.open());
        duel.run();
        QCOMPARE(duel.session.result(), Result::Won);
        QCOMPARE(duel.client.repeatedCells, 0);
        QCOMPARE(duel.client.wrongReports, 0);
        QCOMPARE(duel.session.game().shotsFired(), duel.client.opponentShots);
        QCOMPARE(duel.session.game().playerShots(), duel.client.shots);
        const std::vector<std::string> all = duel.shots();
        const std::vector<std::string> after(all.begin() + std::ptrdiff_t(before), all.end());
        for (const std::string& report : after) {
            const protocol::ShotReport r = protocol::readShotReport(report);
            for (const auto& [hx, hy] : hits) {
                QVERIFY2(std::abs(int(r.X) - hx) != 1 || std::abs(int(r.Y) - hy) != 1,
                         report.c_str()); // a corner of a hit is water
            }
        }
        if (followsTheHit) {
            const protocol::ShotReport next = protocol::readShotReport(after.front());
            QVERIFY2(
                std::abs(int(next.X) - lastHit.first) + std::abs(int(next.Y) - lastHit.second) <= 3,
                after.front().c_str()); // beside the wounded ship, along its line
            QVERIFY(fired.count({int(next.X), int(next.Y)}) == 0);
        }
    }

    // Text that holds no game to go on with gives no session: a part missing or out of range.
    void restoredRefusesBrokenText_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("no seed") << "seed 9\n"
                                 << "";
        QTest::newRow("no level") << "level 4\n"
                                  << "";
        QTest::newRow("no count of games") << "games 0\n"
                                           << "";
        QTest::newRow("a level above the best") << "level 4\n"
                                                << "level 5\n";
        QTest::newRow("level 0") << "level 4\n"
                                 << "level 0\n";
        QTest::newRow("a seed that is no number") << "seed 9\n"
                                                  << "seed nine\n";
        QTest::newRow("a negative seed") << "seed 9\n"
                                         << "seed -9\n";
        QTest::newRow("another header") << "veltarin server game 1"
                                        << "veltarin server game 2";
        QTest::newRow("our shot at a cell fired at") << "games 0\n"
                                                     << "ours 1 1\nours 1 1\n";
    }
    void restoredRefusesBrokenText() {
        QFETCH(QString, from);
        QFETCH(QString, to);
        Session session = openedWith(9, ClassicBoard);
        session.receive("N 1, 1");
        const std::string text = session.saved();
        QVERIFY(Session::restored(text, ai::forLevel));
        const std::size_t at = text.find(from.toStdString());
        QVERIFY(at != std::string::npos);
        const std::string broken =
            std::string(text).replace(at, std::size_t(from.size()), to.toStdString());
        QVERIFY(!Session::restored(broken, ai::forLevel));
    }

    // Nothing to keep before the boards are exchanged and after the end.
    void savedOnlyWhileResumable() {
        Session fresh(3);
        fresh.open();
        QCOMPARE(fresh.saved(), std::string());
        Duel duel(3, ScriptedClient(testing::classicFleet(), ScriptedClient::Plan::Win, 1));
        duel.play();
        QVERIFY(duel.client.won);
        QCOMPARE(duel.session.saved(), std::string());
    }

    // The pause before a shot varies around the one asked for, by at most a fifth, and the same
    // seed gives the same pauses; a pause too short to vary stays exact.
    void thinkPaceVaries() {
        opponent::ThinkPace a(5);
        opponent::ThinkPace b(5);
        opponent::ThinkPace c(6);
        std::set<long long> seen;
        bool otherSeedDiffers = false;
        for (int i = 0; i < 200; ++i) {
            const std::chrono::milliseconds pause = a.next(std::chrono::milliseconds(700));
            QCOMPARE(b.next(std::chrono::milliseconds(700)), pause);
            otherSeedDiffers = otherSeedDiffers || c.next(std::chrono::milliseconds(700)) != pause;
            QVERIFY(pause.count() >= 560 && pause.count() <= 840);
            seen.insert(pause.count());
        }
        QVERIFY(otherSeedDiffers);
        QVERIFY2(seen.size() > 50, "the pause hardly varies");
        QVERIFY(*seen.begin() < 600 && *seen.rbegin() > 800);
        QCOMPARE(a.next(std::chrono::milliseconds(0)), std::chrono::milliseconds(0));
        QCOMPARE(a.next(std::chrono::milliseconds(4)), std::chrono::milliseconds(4));
    }
};

QTEST_GUILESS_MAIN(TestSession)
#include "tst_session.moc"
