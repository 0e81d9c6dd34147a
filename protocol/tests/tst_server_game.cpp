// The server's side of a game without a socket: what it writes and when, the move, the player's
// reports and our shots judged by the client's rules, the end, a player who comes back, and
// bytes from the player in any cutting.
#include "protocol/decoder.h"
#include "protocol/saved_text.h"
#include "protocol/server_game.h"
#include "tests/support/fleets.h"

#include <QTest>

#include <string>
#include <vector>

namespace {

using protocol::GameResult;
using protocol::PlayerEvent;
using protocol::Refusal;
using protocol::ServerGame;

// Our fleet is the tests' classic fleet. The player's: a four in row 1 (columns 3 to 6), a three
// down column 1 (rows 3 to 5), a three in row 3 (columns 7 to 9), three twos in row 7 and four
// singles in row 9.
const game::Grid OurFleet = testing::classicFleet();
const std::string PlayerBoard = "0011110000"
                                "0000000000"
                                "1000001110"
                                "1000000000"
                                "1000000000"
                                "0000000000"
                                "1101101100"
                                "0000000000"
                                "1010101000"
                                "0000000000";
const game::Grid PlayerFleet = testing::gridOf(PlayerBoard);

std::vector<game::Cell> shipCells(const game::Grid& grid) {
    return testing::cellsOf(testing::textOf(grid));
}

// "3,1 5,1" -> cells.
std::vector<game::Cell> cellsOf(const QString& text) {
    std::vector<game::Cell> cells;
    for (const QString& pair : text.split(' ', Qt::SkipEmptyParts)) {
        const QStringList xy = pair.split(',');
        cells.push_back({xy[0].toInt(), xy[1].toInt()});
    }
    return cells;
}

// The messages in `bytes`, cut as a seat cuts one arrival, a report at the end handed on.
std::vector<std::string> cut(std::string_view bytes) {
    protocol::StreamDecoder decoder;
    std::vector<std::string> messages;
    decoder.feed(bytes, messages);
    decoder.flush(messages);
    return messages;
}

// A game in battle: fleet placed, a player connected, its board taken. The player has the move.
ServerGame battle() {
    ServerGame g(OurFleet);
    g.connectPlayer();
    g.receive(cut(PlayerBoard));
    return g;
}

// One letter per event: B a board, the report's letter for a shot.
QString summary(const std::vector<PlayerEvent>& events) {
    QString text;
    for (const PlayerEvent& e : events) {
        text += e.kind == PlayerEvent::Kind::Board ? QChar('B') : QChar(e.letter);
    }
    return text;
}

} // namespace

class TestServerGame : public QObject {
    Q_OBJECT

private slots:
    void opening_data();
    void opening();
    void openingAnswersThePlayer();
    void playerHasTheFirstMove();
    void playerReports_data();
    void playerReports();
    void reportsArePaintedWhereTheySay();
    void ourShots_data();
    void ourShots();
    void refusals();
    void everyCellFiredAtEndsOurShots();
    void winEndsTheGame();
    void lossEndsTheGame_data();
    void lossEndsTheGame();
    void playerComesBackMidGame();
    void playerPlacedAnewOnReturn();
    void secondBoardOnOneConnectionKeepsTheGame();
    void leavingBeforeTheBoardsKeepsNothing();
    void boardCountsOnlyAfterReady();
    void bytesInAnyCutting_data();
    void bytesInAnyCutting();
    void restoredGoesOn();
    void restoredAfterAReturnWithAnotherBoard();
    void floodOfReportsLeavesNothingToSave();
    void brokenSavesAreRefused_data();
    void brokenSavesAreRefused();
};

void TestServerGame::opening_data() {
    // P our fleet complete, C a player connects, D it leaves, B it sends its board, T the board
    // wait runs out
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QStringList>("writes"); // every write of every step; B is our board
    QTest::newRow("fleet before the player") << "PCB" << QStringList{"Ready", "B"};
    QTest::newRow("player before the fleet") << "CPB" << QStringList{"Wait", "Ready", "B"};
    QTest::newRow("fleet with nobody there") << "P" << QStringList{};
    QTest::newRow("player left, fleet, next player")
        << "CDPCB" << QStringList{"Wait", "Ready", "B"};
    QTest::newRow("player left before the fleet") << "CDC" << QStringList{"Wait", "Wait"};
    QTest::newRow("second connection answered nothing") << "CC" << QStringList{"Wait"};
    QTest::newRow("fleet taken once") << "PCPB" << QStringList{"Ready", "B"};
    QTest::newRow("left after Ready, next player") << "PCDCB" << QStringList{"Ready", "Ready", "B"};
    QTest::newRow("a board before Ready is not answered") << "CBP" << QStringList{"Wait", "Ready"};
    QTest::newRow("a player that waits for ours") << "PCT" << QStringList{"Ready", "B"};
    QTest::newRow("ours once per connection") << "PCBTB" << QStringList{"Ready", "B"};
    QTest::newRow("ours again on a return") << "PCBDCB" << QStringList{"Ready", "B", "Ready", "B"};
    QTest::newRow("nothing when nobody waits") << "PT" << QStringList{};
}

void TestServerGame::opening() {
    QFETCH(QString, steps);
    QFETCH(QStringList, writes);
    ServerGame g;
    QStringList seen;
    for (const QChar step : steps) {
        ServerGame::Writes out;
        if (step == 'P') {
            out = g.placeFleet(OurFleet);
        } else if (step == 'C') {
            out = g.connectPlayer();
        } else if (step == 'B') {
            g.receive(cut(PlayerBoard));
            out = g.takeWrites();
        } else if (step == 'T') {
            out = g.sendBoard();
        } else {
            g.disconnectPlayer();
        }
        for (const std::string& w : out) {
            seen << (w == protocol::BoardMessage(OurFleet) ? QStringLiteral("B")
                                                           : QString::fromStdString(w));
        }
    }
    QCOMPARE(seen, writes);
}

// Each message of the opening answers the other side's, so the two sides' clocks never matter:
// "Ready" waits for our fleet, our board for the player's. Only then may we fire.
void TestServerGame::openingAnswersThePlayer() {
    ServerGame g(OurFleet);
    QCOMPARE(g.connectPlayer(), ServerGame::Writes{"Ready"});
    QVERIFY(g.awaitingPlayerBoard());
    QVERIFY(!g.boardSent());
    QCOMPARE(summary(g.receive(cut(PlayerBoard + "N 1, 1"))), QStringLiteral("BN"));
    QCOMPARE(g.takeWrites(), ServerGame::Writes{protocol::BoardMessage(OurFleet)});
    QVERIFY(g.takeWrites().empty());
    QVERIFY(!g.awaitingPlayerBoard());
    QVERIFY(g.canFire()); // the player's miss came after its board
}

void TestServerGame::playerHasTheFirstMove() {
    ServerGame g(OurFleet);
    g.connectPlayer();
    QVERIFY(g.opened());
    QVERIFY(!g.canFire()); // our board is out, the player's not here yet
    QCOMPARE(summary(g.receive(cut(PlayerBoard))), QStringLiteral("B"));
    QVERIFY(g.boardsExchanged());
    QVERIFY(!g.ourMove());
    QCOMPARE(g.fire({1, 1}).refusal, Refusal::NotOurMove);

    g.receive(cut("R 1, 1"));
    QVERIFY(!g.canFire()); // a hit keeps the move with the player
    g.receive(cut("N 2, 2"));
    QVERIFY(g.canFire()); // exactly its miss gives it to us
    QCOMPARE(g.fire({1, 10}).report, std::string("N 1, 10"));
    QVERIFY(!g.canFire()); // our miss passes it back
    QCOMPARE(g.shotsFired(), 1);
    QCOMPARE(g.playerShots(), 2);
}

void TestServerGame::playerReports_data() {
    QTest::addColumn<QByteArray>("report");
    QTest::addColumn<QString>("counted"); // the letter of the event, empty: nothing counted
    QTest::addColumn<int>("playerHits");
    QTest::addColumn<bool>("ourMove");
    QTest::newRow("miss") << QByteArray("N 3, 7") << "N" << 0 << true;
    QTest::newRow("hit") << QByteArray("R 1, 1") << "R" << 1 << false;
    QTest::newRow("kill") << QByteArray("Y 10, 10") << "Y" << 1 << false;
    QTest::newRow("hit on our water counts") << QByteArray("R 10, 9") << "R" << 1 << false;
    QTest::newRow("without blanks") << QByteArray("R5,6") << "R" << 1 << false;
    QTest::newRow("off the board counts") << QByteArray("Y 11, 0") << "Y" << 1 << false;
    QTest::newRow("lower-case letter") << QByteArray("n 3, 7") << "" << 0 << false;
    QTest::newRow("other letter") << QByteArray("X 3, 7") << "" << 0 << false;
    QTest::newRow("no comma") << QByteArray("N 3 7") << "" << 0 << false;
    QTest::newRow("no row") << QByteArray("N 3,") << "" << 0 << false;
    QTest::newRow("our Ready") << QByteArray("Ready") << "" << 0 << false;
    QTest::newRow("our Wait") << QByteArray("Wait") << "" << 0 << false;
}

void TestServerGame::playerReports() {
    QFETCH(QByteArray, report);
    QFETCH(QString, counted);
    QFETCH(int, playerHits);
    QFETCH(bool, ourMove);
    ServerGame g = battle();
    QCOMPARE(summary(g.receive(cut(report.toStdString()))), counted);
    QCOMPARE(g.playerHits(), playerHits);
    QCOMPARE(g.playerShots(), counted.isEmpty() ? 0 : 1);
    QCOMPARE(g.canFire(), ourMove);
    QCOMPARE(g.result(), GameResult::Playing);
}

void TestServerGame::reportsArePaintedWhereTheySay() {
    ServerGame g = battle();
    const auto events = g.receive(cut("R 2, 3"
                                      "R 0.5, 4"
                                      "Y 12, 1"));
    QCOMPARE(events.size(), std::size_t(3));
    QCOMPARE(events[0].X, 2.0);
    QCOMPARE(events[0].Y, 3.0);
    QCOMPARE(events[0].outcome, game::ShotOutcome::Hit);
    QCOMPARE(events[1].X, 0.5);
    QCOMPARE(events[2].X, 12.0);
    QCOMPARE(events[2].outcome, game::ShotOutcome::Kill);
    // Only the whole cell on the board is recorded as hit; all three count.
    QCOMPARE(g.playerHits(), 3);
    QCOMPARE(g.hitsOnFleet()(2, 3), std::int16_t(1));
    QCOMPARE(shipCells(g.hitsOnFleet()).size(), std::size_t(1));
}

void TestServerGame::ourShots_data() {
    QTest::addColumn<QString>("shots");
    QTest::addColumn<QString>("letters");
    QTest::newRow("water") << "1,10"
                           << "N";
    QTest::newRow("single") << "1,9"
                            << "Y";
    QTest::newRow("four out of order") << "3,1 5,1 6,1 4,1"
                                       << "RRRY";
    QTest::newRow("three down a column") << "1,3 1,5 1,4"
                                         << "RRY";
    QTest::newRow("a miss between two hits") << "7,3 10,10 8,3 9,3"
                                             << "RNRY";
    QTest::newRow("two ships side by side in a row") << "1,7 4,7 2,7"
                                                     << "RRY";
}

void TestServerGame::ourShots() {
    QFETCH(QString, shots);
    QFETCH(QString, letters);
    ServerGame g = battle();
    QString seen;
    for (const game::Cell cell : cellsOf(shots)) {
        if (!g.canFire()) {
            g.receive(cut("N 10, 10")); // the player misses and gives us the move
        }
        const protocol::OurShot shot = g.fire(cell);
        QCOMPARE(shot.refusal, Refusal::None);
        QCOMPARE(shot.report, protocol::ShotMessage(shot.report.front(), cell.X, cell.Y));
        QCOMPARE(shot.report.front(), game::letterOf(shot.outcome));
        seen += QChar(shot.report.front());
        QCOMPARE(g.canFire(), shot.outcome != game::ShotOutcome::Miss);
    }
    QCOMPARE(seen, letters);
    QCOMPARE(g.hitsOnPlayer(), int(letters.count('R') + letters.count('Y')));
}

void TestServerGame::refusals() {
    ServerGame g = battle();
    g.receive(cut("N 1, 1"));
    QCOMPARE(g.fire({0, 3}).refusal, Refusal::OffBoard);
    QCOMPARE(g.fire({3, 11}).refusal, Refusal::OffBoard);
    QVERIFY(g.fire({3, 1}).report == "R 3, 1");
    const protocol::OurShot again = g.fire({3, 1});
    QCOMPARE(again.refusal, Refusal::AlreadyFired);
    QVERIFY(again.report.empty());
    QCOMPARE(g.shotsFired(), 1); // refusals are not shots
    QVERIFY(g.canFire());

    g.disconnectPlayer();
    QCOMPARE(g.fire({4, 1}).refusal, Refusal::NotOurMove);
    QCOMPARE(g.shotsFired(), 1);
}

// A board of a hundred ship cells: every shot hits, the twentieth sinks nothing and so does not
// win, and once every cell is fired at the move is ours with nothing left to fire at.
void TestServerGame::everyCellFiredAtEndsOurShots() {
    ServerGame g(OurFleet);
    g.connectPlayer();
    g.receive(cut(std::string(100, '1')));
    g.receive(cut("N 1, 1"));
    for (int Y = 1; Y <= 10; ++Y) {
        for (int X = 1; X <= 10; ++X) {
            QVERIFY(g.canFire());
            QCOMPARE(g.fire({X, Y}).refusal, Refusal::None);
        }
    }
    QCOMPARE(g.hitsOnPlayer(), 100);
    QCOMPARE(g.result(), GameResult::Playing);
    QVERIFY(g.ourMove());
    QVERIFY(!g.canFire());
}

void TestServerGame::winEndsTheGame() {
    ServerGame g = battle();
    g.receive(cut("N 10, 10"));
    const std::vector<game::Cell> ships = shipCells(PlayerFleet);
    QCOMPARE(ships.size(), std::size_t(20));
    for (std::size_t i = 0; i < ships.size(); ++i) {
        const protocol::OurShot shot = g.fire(ships[i]);
        QCOMPARE(shot.won, i + 1 == ships.size());
    }
    QCOMPARE(g.result(), GameResult::Won);
    QCOMPARE(g.shotsFired(), 20);
    QCOMPARE(g.hitsOnPlayer(), 20);
    QVERIFY(g.survivingPlayerCells().empty());

    // Nothing more happens: no shot, no report counted, nothing sent to a player who comes back.
    QVERIFY(!g.canFire());
    QCOMPARE(g.fire({1, 10}).refusal, Refusal::NotOurMove);
    QVERIFY(g.receive(cut("N 2, 2")).empty());
    QCOMPARE(g.playerShots(), 1);
    g.disconnectPlayer();
    QVERIFY(g.connectPlayer().empty());
    QVERIFY(g.receive(cut(PlayerBoard + "N 2, 2")).empty());
    QCOMPARE(g.result(), GameResult::Won);
}

void TestServerGame::lossEndsTheGame_data() {
    // The player's reports, in order, and the cell each names: s the next of our ship cells, w a
    // water cell, 1 the ship cell (1, 1), o a cell off the board. An N always names water.
    QTest::addColumn<QString>("letters");
    QTest::addColumn<QString>("cells");
    QTest::addColumn<int>("lostAt"); // 1-based report that lost, 0: not lost
    QTest::newRow("every ship cell, the last a kill")
        << QString(19, 'R') + "Y" << QString(20, 's') << 20;
    QTest::newRow("every ship cell, the last a wound")
        << QString(20, 'R') << QString(20, 's') << 20;
    QTest::newRow("misses between") << "NRN" + QString(19, 'Y') << "wsw" + QString(19, 's') << 22;
    QTest::newRow("nineteen ship cells") << QString(19, 'Y') << QString(19, 's') << 0;
    QTest::newRow("twenty kills on water") << QString(20, 'Y') << QString(20, 'w') << 0;
    QTest::newRow("one ship cell twenty times") << QString(20, 'Y') << QString(20, '1') << 0;
    QTest::newRow("hits off the board and again, then every ship cell")
        << QString(25, 'R') << QString(3, 'o') + "11" + QString(20, 's') << 25;
}

void TestServerGame::lossEndsTheGame() {
    QFETCH(QString, letters);
    QFETCH(QString, cells);
    QFETCH(int, lostAt);
    ServerGame g = battle();
    const std::vector<game::Cell> ours = shipCells(OurFleet);
    std::size_t nextShip = 0;
    int lost = 0;
    for (int i = 0; i < letters.size(); ++i) {
        game::Cell at{1, 1};
        if (cells[i] == 's') {
            at = ours[nextShip++];
        } else if (cells[i] == 'w') {
            at = {i % 10 + 1, 2}; // row 2 holds no ship of ours
        } else if (cells[i] == 'o') {
            at = {11, 1};
        }
        const std::string report =
            letters[i].toLatin1() + protocol::ShotMessage('N', at.X, at.Y).substr(1);
        for (const PlayerEvent& e : g.receive(cut(report))) {
            if (e.lost) {
                QCOMPARE(lost, 0); // at most once
                lost = i + 1;
            }
        }
        if (letters[i] == 'N' && g.result() == GameResult::Playing) {
            // Our miss, so that the next report comes in the player's move.
            QCOMPARE(g.fire({i + 1, 10}).outcome, game::ShotOutcome::Miss);
        }
    }
    QCOMPARE(lost, lostAt);
    QCOMPARE(g.result(), lostAt > 0 ? GameResult::Lost : GameResult::Playing);
    QVERIFY(g.fleetCellsHit() <= 20);
    if (lostAt > 0) {
        QCOMPARE(g.fleetCellsHit(), 20);
        QVERIFY(!g.canFire());
        QVERIFY(g.receive(cut("N 1, 1")).empty());
        // What the loss shows: the player's ship cells we never hit.
        QCOMPARE(g.survivingPlayerCells().size(), std::size_t(20));
    }
}

void TestServerGame::playerComesBackMidGame() {
    ServerGame g = battle();
    g.receive(cut("N 10, 10"));
    QCOMPARE(g.fire({3, 1}).report, std::string("R 3, 1"));
    g.receive(cut("R 1, 1")); // out of turn: counted, and the move stays ours
    QVERIFY(g.canFire());

    g.disconnectPlayer(); // in our move
    QVERIFY(!g.canFire());
    QVERIFY(g.receive(cut("N 5, 5")).empty()); // nobody is connected

    const ServerGame::Writes writes = g.connectPlayer();
    QCOMPARE(writes, ServerGame::Writes{"Ready"});
    QVERIFY(!g.ourMove()); // "Ready" gives the client the move
    QVERIFY(g.boardsExchanged());
    QCOMPARE(g.shotsFired(), 1);
    QCOMPARE(g.playerShots(), 2);
    QCOMPARE(g.playerHits(), 1);

    const auto events = g.receive(cut(PlayerBoard));
    QCOMPARE(summary(events), QStringLiteral("B"));
    QVERIFY(!events[0].boardChanged);
    QVERIFY(!events[0].newGame);
    g.receive(cut("N 9, 9"));
    // (3, 1) stays hit: the ship sinks at its last intact cell, and (3, 1) cannot be fired again.
    QCOMPARE(g.fire({3, 1}).refusal, Refusal::AlreadyFired);
    QCOMPARE(g.fire({4, 1}).report, std::string("R 4, 1"));
    QCOMPARE(g.fire({5, 1}).report, std::string("R 5, 1"));
    QCOMPARE(g.fire({6, 1}).report, std::string("Y 6, 1"));
    QCOMPARE(g.hitsOnPlayer(), 4);
}

void TestServerGame::playerPlacedAnewOnReturn() {
    ServerGame g = battle();
    g.receive(cut("R 1, 1"));
    g.receive(cut("N 10, 10"));
    g.fire({3, 1});  // a hit
    g.fire({1, 10}); // a miss
    g.disconnectPlayer();
    g.connectPlayer();
    // The same fleet one row lower, from a player that started anew: a new game against our
    // same fleet, nothing fired and nothing counted, the player to move.
    const std::string lower = std::string(10, '0') + PlayerBoard.substr(0, 90);
    const auto events = g.receive(cut(lower));
    QCOMPARE(summary(events), QStringLiteral("B"));
    QVERIFY(events[0].boardChanged);
    QVERIFY(events[0].newGame);
    QCOMPARE(g.playerBoard()(3, 1), std::int16_t(0));
    QCOMPARE(g.playerBoard()(1, 10), std::int16_t(1));
    QCOMPARE(g.shotsFired(), 0);
    QCOMPARE(g.hitsOnPlayer(), 0);
    QCOMPARE(g.playerShots(), 0);
    QCOMPARE(g.playerHits(), 0);
    QCOMPARE(g.hitsOnFleet(), game::Grid{});
    QCOMPARE(g.survivingPlayerCells().size(), std::size_t(20));
    QCOMPARE(g.fleet(), OurFleet);
    QVERIFY(!g.canFire());
    g.receive(cut("N 1, 1"));
    QCOMPARE(g.fire({1, 10}).report, std::string("Y 1, 10")); // a single now, not fired at
}

// A second board on the same connection is no new game: the cells fired at keep their judgement.
void TestServerGame::secondBoardOnOneConnectionKeepsTheGame() {
    ServerGame g = battle();
    g.receive(cut("N 10, 10"));
    g.fire({3, 1});  // a hit
    g.fire({1, 10}); // a miss
    const std::string lower = std::string(10, '0') + PlayerBoard.substr(0, 90);
    const auto events = g.receive(cut(lower));
    QVERIFY(events[0].boardChanged);
    QVERIFY(!events[0].newGame);
    QCOMPARE(g.hitsOnPlayer(), 1);
    QCOMPARE(g.shotsFired(), 2);
    QCOMPARE(g.survivingPlayerCells().size(), std::size_t(19));
}

void TestServerGame::leavingBeforeTheBoardsKeepsNothing() {
    ServerGame g(OurFleet);
    QCOMPARE(g.connectPlayer().size(), std::size_t(1));
    QVERIFY(g.receive(cut("N 1, 1")).empty()); // no board yet: not a battle
    g.disconnectPlayer();
    QVERIFY(!g.boardsExchanged());
    QCOMPARE(g.playerShots(), 0);

    // The next player starts from the beginning.
    QCOMPARE(g.connectPlayer(), ServerGame::Writes{"Ready"});
    QCOMPARE(summary(g.receive(cut(PlayerBoard))), QStringLiteral("B"));
    QVERIFY(!g.canFire());
}

void TestServerGame::boardCountsOnlyAfterReady() {
    ServerGame g;
    QCOMPARE(g.connectPlayer(), ServerGame::Writes{"Wait"});
    QVERIFY(g.receive(cut(PlayerBoard + "R 1, 1")).empty());
    QVERIFY(!g.boardsExchanged());
    QCOMPARE(g.placeFleet(OurFleet), ServerGame::Writes{"Ready"});
    QCOMPARE(summary(g.receive(cut(PlayerBoard + "R 1, 1"))), QStringLiteral("BR"));
}

void TestServerGame::bytesInAnyCutting_data() {
    QTest::addColumn<QList<QByteArray>>("arrivals");
    QTest::addColumn<QString>("events");
    const QByteArray board = QByteArray::fromStdString(PlayerBoard);
    QTest::newRow("whole") << QList<QByteArray>{board, "N 1, 1"} << "BN";
    QTest::newRow("coalesced") << QList<QByteArray>{board + "R 3, 1" + "N 1, 2"} << "BRN";
    QList<QByteArray> bytes;
    for (const char c : board + "Y 10, 10") {
        bytes << QByteArray(1, c);
    }
    QTest::newRow("byte by byte") << bytes << "BY";
    QTest::newRow("cut inside the board")
        << QList<QByteArray>{board.left(37), board.mid(37) + "N 1", ", 1"} << "BN";
    QTest::newRow("junk before each")
        << QList<QByteArray>{"\x80\xfe\x01" + board, QByteArray("\x7f\x00zz", 4) + "R 2, 2"}
        << "BR";
    QTest::newRow("flood of junk") << QList<QByteArray>{QByteArray(100000, '\xff'), board} << "B";
    QTest::newRow("flood of digits") << QList<QByteArray>{QByteArray(100001, '7') + board} << "B";
    QTest::newRow("unreadable reports")
        << QList<QByteArray>{board, "n 1, 1", "N1", "Ready", "N 1, 1"} << "BN";
}

void TestServerGame::bytesInAnyCutting() {
    QFETCH(QList<QByteArray>, arrivals);
    QFETCH(QString, events);
    ServerGame g(OurFleet);
    g.connectPlayer();
    protocol::StreamDecoder decoder; // as the seat runs it
    QString seen;
    for (const QByteArray& arrival : arrivals) {
        std::vector<std::string> messages;
        decoder.feed(std::string_view(arrival.constData(), arrival.size()), messages);
        seen += summary(g.receive(messages));
        QVERIFY(decoder.unfinished().size() <= protocol::StreamDecoder::MaxUnfinished);
    }
    std::vector<std::string> held; // a report whose row no byte followed, as the seat's clock
    decoder.flush(held);           // hands it on
    seen += summary(g.receive(held));
    QCOMPARE(seen, events);
    QCOMPARE(g.playerBoard(), PlayerFleet);
}

// A game saved mid-way and restored is the game that was played: our shots stand, the player's
// hits on our fleet count, every shot is replayed in order, nobody is connected, and the player's
// return with its board goes on to our loss exactly at the twentieth ship cell hit, counting the
// hits from before.
void TestServerGame::restoredGoesOn() {
    ServerGame g = battle();
    const std::vector<game::Cell> ours = shipCells(OurFleet);
    for (std::size_t i = 0; i < 5; ++i) {
        g.receive(cut(protocol::ShotMessage('R', ours[i].X, ours[i].Y)));
    }
    g.receive(cut("N 10, 10"));
    QCOMPARE(g.fire({3, 1}).outcome, game::ShotOutcome::Hit); // the player's four in row 1
    QCOMPARE(g.fire({1, 1}).outcome, game::ShotOutcome::Miss);

    std::vector<protocol::ReplayedServerShot> replay;
    const std::optional<ServerGame> back = ServerGame::restored(g.saved(), &replay);
    QVERIFY(back);
    // Every shot again, in the order played, for the window to paint.
    QStringList replayed;
    for (const protocol::ReplayedServerShot& shot : replay) {
        const std::optional<game::ShotOutcome> outcome =
            shot.ours ? std::optional(shot.shot.outcome) : shot.report.outcome;
        const char* judged = !outcome                              ? "?"
                             : *outcome == game::ShotOutcome::Miss ? "miss"
                             : *outcome == game::ShotOutcome::Hit  ? "hit"
                                                                   : "kill";
        replayed << QStringLiteral("%1 %2,%3 %4")
                        .arg(shot.ours ? "ours" : "theirs")
                        .arg(shot.ours ? shot.cell.X : shot.report.X)
                        .arg(shot.ours ? shot.cell.Y : shot.report.Y)
                        .arg(judged);
    }
    QCOMPARE(replayed,
             (QStringList{"theirs 1,1 hit", "theirs 2,1 hit", "theirs 3,1 hit", "theirs 4,1 hit",
                          "theirs 6,1 hit", "theirs 10,10 miss", "ours 3,1 hit", "ours 1,1 miss"}));
    QVERIFY(!back->playerConnected());
    QVERIFY(back->boardsExchanged());
    QCOMPARE(back->result(), GameResult::Playing);
    QCOMPARE(back->shotsFired(), 2);
    QCOMPARE(back->hitsOnPlayer(), 1);
    QCOMPARE(back->playerShots(), 6);
    QCOMPARE(back->fleetCellsHit(), 5);
    QCOMPARE(back->hitsOnFleet(), g.hitsOnFleet());
    QCOMPARE(back->playerBoard(), PlayerFleet);
    QVERIFY(back->firedAt({3, 1}) && back->firedAt({1, 1}) && !back->firedAt({4, 1}));
    QCOMPARE(back->saved(), g.saved());

    ServerGame again = *back;
    QCOMPARE(again.connectPlayer(), ServerGame::Writes{"Ready"});
    QCOMPARE(summary(again.receive(cut(PlayerBoard))), QStringLiteral("B"));
    QCOMPARE(again.takeWrites(), ServerGame::Writes{protocol::BoardMessage(OurFleet)});
    for (std::size_t i = 5; i < ours.size(); ++i) {
        const std::vector<PlayerEvent> events =
            again.receive(cut(protocol::ShotMessage('R', ours[i].X, ours[i].Y)));
        QCOMPARE(events.size(), std::size_t(1));
        QCOMPARE(events[0].lost, i + 1 == ours.size());
    }
    QCOMPARE(again.result(), GameResult::Lost);
}

// A player that came back with another board began a game anew: what is saved is that game.
void TestServerGame::restoredAfterAReturnWithAnotherBoard() {
    ServerGame g = battle();
    g.receive(cut("R 1, 1"));
    g.disconnectPlayer();
    g.connectPlayer();
    const std::string lower = std::string(10, '0') + PlayerBoard.substr(0, 90);
    g.receive(cut(lower));
    g.takeWrites();
    g.receive(cut("N 5, 5"));
    const std::optional<ServerGame> back = ServerGame::restored(g.saved());
    QVERIFY(back);
    QCOMPARE(back->playerShots(), 1);
    QCOMPARE(back->fleetCellsHit(), 0);
    QCOMPARE(back->playerBoard(), testing::gridOf(lower));
}

// A player that floods reports far past any game's length leaves nothing to save, so the save
// neither grows nor slows without end; the game itself goes on to its end.
void TestServerGame::floodOfReportsLeavesNothingToSave() {
    ServerGame g = battle();
    QVERIFY(!g.saved().empty());
    for (int i = 0; i < 5000; ++i) {
        g.receive({"R 10, 10"});
    }
    QCOMPARE(g.saved(), std::string());
    QCOMPARE(g.playerShots(), 5000);
    for (const game::Cell cell : shipCells(OurFleet)) {
        g.receive({protocol::ShotMessage('R', cell.X, cell.Y)});
    }
    QCOMPARE(g.result(), GameResult::Lost);
}

void TestServerGame::brokenSavesAreRefused_data() {
    QTest::addColumn<QString>("text");
    const QString fleet = "fleet " + QString::fromStdString(protocol::BoardMessage(OurFleet));
    const QString board = "board " + QString::fromStdString(protocol::hexOf(PlayerBoard));
    QTest::newRow("empty") << "";
    QTest::newRow("another header") << "veltarin client game 1\n" + fleet;
    QTest::newRow("a short fleet") << "veltarin server game 1\nfleet 0101";
    QTest::newRow("a shot before the fleet") << "veltarin server game 1\nours 1 1\n" + fleet;
    QTest::newRow("our shot before the player's board")
        << "veltarin server game 1\n" + fleet + "\nours 1 1";
    QTest::newRow("our shot in the player's move")
        << "veltarin server game 1\n" + fleet + '\n' + board + "\nours 1 1";
    QTest::newRow("a board that is not hex") << "veltarin server game 1\n" + fleet + "\nboard zz";
}

void TestServerGame::brokenSavesAreRefused() {
    QFETCH(QString, text);
    QVERIFY(!ServerGame::restored(text.toStdString()));
}

QTEST_GUILESS_MAIN(TestServerGame)
#include "tst_server_game.moc"
