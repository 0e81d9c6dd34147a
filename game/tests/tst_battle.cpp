// Shot resolution, the kill rule, the end-of-game decisions and the opponent's reports, on small
// boards written as ten rows from the top: '#' a ship cell (1), '.' water (0), a digit its value.
#include "game/battle.h"
#include "game/standard_fleet.h"
#include "game/state.h"

#include <QTest>

#include <array>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <vector>

using game::Cell;
using game::GameState;
using game::Grid;
using game::ShotOutcome;

// The record keeps its declared widths: 16-bit counters and grids, float points.
static_assert(std::is_same_v<decltype(GameState::HitsOnHim), std::int16_t>);
static_assert(std::is_same_v<decltype(GameState::HitsOnMe), std::int16_t>);
static_assert(std::is_same_v<decltype(GameState::ShotCount), std::int16_t>);
static_assert(std::is_same_v<decltype(GameState::PlacedCount), std::int16_t>);
static_assert(std::is_same_v<decltype(GameState::ShotPos), std::array<float, 3>>);
static_assert(std::is_same_v<decltype(Grid::cells), std::array<std::int16_t, 100>>);

// The classic fleet: one ship of four, two of three, three of two, four of one; twenty cells.
static_assert(game::ClassicShipsByLength == std::array<int, 5>{0, 4, 3, 2, 1});
static_assert(game::FleetCells == 20);

namespace {

using Board = std::array<std::int16_t, 100>;

Board parseBoard(const QStringList& rows) {
    Board board{};
    if (rows.size() != 10) {
        qFatal("a board fixture needs ten rows");
    }
    for (int Y = 1; Y <= 10; ++Y) {
        const QString& row = rows[Y - 1];
        if (row.size() != 10) {
            qFatal("row %d of a board fixture is not ten cells long", Y);
        }
        for (int X = 1; X <= 10; ++X) {
            const QChar c = row[X - 1];
            board[Grid::index(X, Y)] = std::int16_t(c == '#'      ? 1
                                                    : c.isDigit() ? c.digitValue()
                                                                  : 0);
        }
    }
    return board;
}

// Rows 1 to 10 with the given rows first and water below.
QStringList rowsOf(QStringList top) {
    while (top.size() < 10) {
        top.append("..........");
    }
    return top;
}

// "X,Y X,Y ...": shots along row Y from column `from` to column `to`, either way.
QString alongRow(int Y, int from, int to) {
    QStringList shots;
    for (int X = from;; X += from <= to ? 1 : -1) {
        shots.append(QString("%1,%2").arg(X).arg(Y));
        if (X == to) {
            break;
        }
    }
    return shots.join(' ');
}

std::vector<Cell> parseShots(const QString& text) {
    std::vector<Cell> cells;
    for (const QString& shot : text.split(' ', Qt::SkipEmptyParts)) {
        const QStringList xy = shot.split(',');
        cells.push_back({xy[0].toInt(), xy[1].toInt()});
    }
    return cells;
}

// A state in the middle of a game, so that a function that touches what it must not shows it.
GameState playedState(const Board& board) {
    GameState state;
    game::storeOpponentBoard(state, board);
    state.MyShips(4, 4) = 1;
    state.HimShots(9, 9) = 1;
    state.ShotPos = {0.0f, 9.0f, 9.0f};
    state.PlacedCount = 20;
    state.MyBoardText = std::string(100, '0');
    state.HitsOnMe = 3;
    state.ShotCount = 1;
    return state;
}

// Every field but the ones a shot may change.
void verifyUntouchedByShot(const GameState& after, const GameState& before) {
    QCOMPARE(after.MyShips, before.MyShips);
    QCOMPARE(after.HimShots, before.HimShots);
    QCOMPARE(after.HimBoard, before.HimBoard);
    QCOMPARE(after.ShotPos, before.ShotPos);
    QCOMPARE(after.PlacedCount, before.PlacedCount);
    QCOMPARE(after.MyBoardText, before.MyBoardText);
    QCOMPARE(after.HitsOnMe, before.HitsOnMe);
    QCOMPARE(after.ShotCount, before.ShotCount);
}

} // namespace

class TestBattle : public QObject {
    Q_OBJECT

private slots:
    void initialState();

    void cellAt_data();
    void cellAt();

    void shipCells_data();
    void shipCells();
    void judgeShot_data();
    void judgeShot();

    void resolveShot_data();
    void resolveShot();
    void shotBeforeAnyBoardMisses();
    void wholeGameWinsOnce();
    void boardAgainKeepsCellsFiredAt();
    void secondBoardReplacesFirst();

    void applyIncomingReport_data();
    void applyIncomingReport();
    void endlessReportsLoseOnceAndStopCounting();

    void survivingShips();
};

void TestBattle::initialState() {
    const GameState state;
    QCOMPARE(state.LastResult, std::string("0"));
    QCOMPARE(state.HitsOnHim, std::int16_t(0));
    QCOMPARE(state.HitsOnMe, std::int16_t(0));
    QCOMPARE(state.ShotCount, std::int16_t(0));
    QCOMPARE(state.PlacedCount, std::int16_t(0));
    QVERIFY(state.MyBoardText.empty());
    QCOMPARE(state.ShotPos, (std::array<float, 3>{}));
    for (const Grid* grid : {&state.MyShips, &state.HimShots, &state.HimShips, &state.HimBoard}) {
        QCOMPARE(*grid, Grid{});
    }
}

void TestBattle::cellAt_data() {
    QTest::addColumn<float>("x");
    QTest::addColumn<float>("y");
    QTest::addColumn<int>("X");
    QTest::addColumn<int>("Y");

    QTest::newRow("top-left point") << 0.0f << 0.0f << 1 << 1;
    QTest::newRow("on the line x = 3 belongs to column 4") << 3.0f << 0.5f << 4 << 1;
    QTest::newRow("just left of x = 3") << std::nextafter(3.0f, 0.0f) << 0.5f << 3 << 1;
    QTest::newRow("on the line y = 7 belongs to row 8") << 0.5f << 7.0f << 1 << 8;
    QTest::newRow("just above y = 7") << 0.5f << std::nextafter(7.0f, 0.0f) << 1 << 7;
    QTest::newRow("bottom-right corner")
        << std::nextafter(10.0f, 0.0f) << std::nextafter(10.0f, 0.0f) << 10 << 10;
    QTest::newRow("centre of (6, 2)") << 5.5f << 1.5f << 6 << 2;
}

void TestBattle::cellAt() {
    QFETCH(float, x);
    QFETCH(float, y);
    QFETCH(int, X);
    QFETCH(int, Y);
    QCOMPARE(game::cellAt(x, y), (Cell{X, Y}));
}

void TestBattle::shipCells_data() {
    QTest::addColumn<QStringList>("board");
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("ship"); // in rows from the top

    QTest::newRow("L from its corner") << rowsOf({"##........", "#........."}) << "1,1"
                                       << "1,1 2,1 1,2";
    QTest::newRow("L from its far end") << rowsOf({"##........", "#........."}) << "1,2"
                                        << "1,1 2,1 1,2";
    QTest::newRow("a corner joins nothing")
        << rowsOf({"##........", "##........", "..##......"}) << "3,3"
        << "3,3 4,3";
    QTest::newRow("at the bottom right edge")
        << QStringList{"..........", "..........", "..........", "..........", "..........",
                       "..........", "..........", ".........#", ".........#", "........##"}
        << "10,10"
        << "10,8 10,9 9,10 10,10";
    QTest::newRow("water: the cell alone") << rowsOf({"##........"}) << "5,5"
                                           << "5,5";
}

void TestBattle::shipCells() {
    QFETCH(QStringList, board);
    QFETCH(QString, cell);
    QFETCH(QString, ship);
    Grid grid;
    grid.cells = parseBoard(board);
    const std::vector<Cell> found = game::shipCells(grid, parseShots(cell).front());
    const std::vector<Cell> expected = parseShots(ship);
    QCOMPARE(found.size(), expected.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
        QCOMPARE(found[i].X, expected[i].X);
        QCOMPARE(found[i].Y, expected[i].Y);
    }
}

void TestBattle::judgeShot_data() {
    QTest::addColumn<QStringList>("board");
    QTest::addColumn<QString>("shots");
    QTest::addColumn<QString>("letters"); // one letter per shot

    // A ship is its whole side-connected group. The straight-run rule looked only along the row
    // and the column through the hit, so it called a bent ship sunk while a cell of it off those
    // lines still floated.
    QTest::newRow("four-cell ship hit at 3, 5, 6, 4")
        << rowsOf({"..........", "..........", "..........", "..........", "..####...."})
        << "3,5 5,5 6,5 4,5"
        << "RRRY";
    QTest::newRow("L-shape, corner first (the straight run said R, Y, Y)")
        << rowsOf({"##........", "#........."}) << "1,1 2,1 1,2"
        << "RRY";
    QTest::newRow("L-shape, corner last") << rowsOf({"##........", "#........."}) << "2,1 1,2 1,1"
                                          << "RRY";
    QTest::newRow("2 x 2 block") << rowsOf({"..........", ".##.......", ".##......."})
                                 << "2,2 3,2 3,3 2,3"
                                 << "RRRY";
    QTest::newRow("T-shape, stem last")
        << rowsOf({"###.......", ".#........", ".#........"}) << "1,1 2,1 3,1 2,2 2,3"
        << "RRRRY";
    QTest::newRow("ring around water, each straight side sunk in turn")
        << rowsOf({"###.......", "#.#.......", "###......."}) << "1,1 2,1 3,1 3,2 3,3 2,3 1,3 1,2"
        << "RRRRRRRY";
    QTest::newRow("snake along the border, far end afloat")
        << rowsOf({"#########.", "........##"}) << "9,2 10,2 " + alongRow(1, 9, 1) << "RRRRRRRRRRY";
    // Each cell of the block has one diagonal neighbour in the other block: two ships.
    QTest::newRow("two blocks meeting at a corner")
        << rowsOf({"##........", "##........", "..##......", "..##......"})
        << "1,1 2,1 1,2 2,2 3,3 4,3 3,4 4,4"
        << "RRRYRRRY";
    QTest::newRow("second shot at a sunk cell is a miss") << rowsOf({"#........."}) << "1,1 1,1"
                                                          << "YN";
}

void TestBattle::judgeShot() {
    QFETCH(QStringList, board);
    QFETCH(QString, shots);
    QFETCH(QString, letters);

    const std::vector<Cell> cells = parseShots(shots);
    QCOMPARE(qsizetype(cells.size()), letters.size());

    Grid fleet;
    fleet.cells = parseBoard(board);
    Grid intact = fleet;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const Cell cell = cells[i];
        Grid expectedIntact = intact;
        expectedIntact(cell.X, cell.Y) = 0;

        const ShotOutcome outcome = game::judgeShot(fleet, intact, cell);

        const QByteArray where =
            QString("shot %1 at (%2,%3)").arg(i + 1).arg(cell.X).arg(cell.Y).toLatin1();
        QVERIFY2(game::letterOf(outcome) == letters[qsizetype(i)].toLatin1(), where);
        // Only the cell fired at can change, and only from intact to hit.
        QVERIFY2(intact == expectedIntact, where);
    }
}

void TestBattle::resolveShot_data() {
    QTest::addColumn<QStringList>("board");
    QTest::addColumn<QString>("shots");
    // One letter per shot; 'W' is a "Y" that wins the game.
    QTest::addColumn<QString>("letters");

    // The 3 x 3 rule answered "R", "R", "Y", "Y" here: column 4 was still afloat when column 6
    // was reported sunk.
    QTest::newRow("four-cell ship hit at 3, 5, 6, 4")
        << rowsOf({"..........", "..........", "..........", "..........", "..####...."})
        << "3,5 5,5 6,5 4,5"
        << "RRRY";
    QTest::newRow("four-cell ship upright, same order")
        << rowsOf(
               {"..........", "..........", "....#.....", "....#.....", "....#.....", "....#....."})
        << "5,3 5,5 5,6 5,4"
        << "RRRY";
    QTest::newRow("four-cell ship from one end")
        << rowsOf({"..........", "..........", "..........", "..........", "..####...."})
        << alongRow(5, 3, 6) << "RRRY";
    QTest::newRow("ship along the whole top row, ends first")
        << rowsOf({"##########"}) << "1,1 10,1 " + alongRow(1, 2, 9) << "RRRRRRRRRY";
    QTest::newRow("ship down the whole right column")
        << rowsOf({".........#", ".........#", ".........#", ".........#", ".........#",
                   ".........#", ".........#", ".........#", ".........#", ".........#"})
        << "10,5 10,10 10,1 10,2 10,3 10,4 10,6 10,7 10,8 10,9"
        << "RRRRRRRRRY";
    QTest::newRow("single-cell ship in the top-left corner") << rowsOf({"#........."}) << "1,1"
                                                             << "Y";
    QTest::newRow("single-cell ship in the bottom-right corner")
        << rowsOf({"..........", "..........", "..........", "..........", "..........",
                   "..........", "..........", "..........", "..........", ".........#"})
        << "10,10"
        << "Y";
    QTest::newRow("corner hit, intact cell to the right") << rowsOf({"##........"}) << "1,1 2,1"
                                                          << "RY";
    QTest::newRow("corner hit, intact cell below")
        << rowsOf({"#.........", "#........."}) << "1,1 1,2"
        << "RY";
    // A cell that touches the hit only at a corner is no part of its ship, so it cannot keep it
    // afloat. A fleet placed under the corner rule never has one; only a peer's board can.
    QTest::newRow("corner hit, intact cell diagonal")
        << rowsOf({"#.........", ".#........"}) << "1,1 2,2"
        << "YY";
    QTest::newRow("inside hit, all four diagonals intact")
        << rowsOf(
               {"..........", "..........", "..........", "...#.#....", "....#.....", "...#.#...."})
        << "5,5"
        << "Y";
    QTest::newRow("ship beyond one water cell is another ship")
        << rowsOf({"..........", "..........", "..........", "..........", "..#.#....."}) << "3,5"
        << "Y";
    QTest::newRow("misses between hits")
        << rowsOf({"..........", "..........", "..........", "..........", "..##......"})
        << "1,5 3,5 2,5 5,5 4,5"
        << "NRNNY";
    QTest::newRow("a cell already hit is a miss") << rowsOf({"..##......"}) << "3,1 3,1 4,1"
                                                  << "RNY";
    QTest::newRow("a 2 is neither a target nor part of a ship")
        << rowsOf({"..#2#....."}) << "4,1 3,1 5,1"
        << "NYY";
    QTest::newRow("digits other than 1 are misses")
        << rowsOf({"023456789."}) << alongRow(1, 1, 10) << "NNNNNNNNNN";

    // The win goes by the count alone: a kill that makes HitsOnHim exactly 20.
    const QStringList twenty = rowsOf({"##########", "..........", "##########"});
    QTest::newRow("twenty cells, twentieth hit wins")
        << twenty << alongRow(1, 1, 10) + " " + alongRow(3, 10, 1) << "RRRRRRRRRYRRRRRRRRRW";
    QTest::newRow("twenty cells, misses do not count")
        << twenty << "5,5 " + alongRow(1, 1, 10) + " 2,2 " + alongRow(3, 10, 1) + " 9,9"
        << "NRRRRRRRRRYNRRRRRRRRRWN";
    QTest::newRow("twenty-one cells, twentieth hit sinks and wins with a cell afloat")
        << rowsOf({"##########", "..........", "##########", "..........", "#........."})
        << alongRow(1, 1, 10) + " " + alongRow(3, 1, 10) + " 1,5"
        << "RRRRRRRRRYRRRRRRRRRWY";
    QTest::newRow("twenty-two cells, twentieth hit wounds and nothing later wins")
        << rowsOf({"##########", "..........", "##########", "..........", "##........"})
        << alongRow(1, 1, 10) + " " + alongRow(3, 1, 9) + " 1,5 10,3 2,5"
        << "RRRRRRRRRYRRRRRRRRRRYY";
    QTest::newRow("nineteen cells never win")
        << rowsOf({"##########", "..........", "#########."})
        << alongRow(1, 1, 10) + " " + alongRow(3, 1, 9) << "RRRRRRRRRYRRRRRRRRY";
}

void TestBattle::resolveShot() {
    QFETCH(QStringList, board);
    QFETCH(QString, shots);
    QFETCH(QString, letters);

    const std::vector<Cell> cells = parseShots(shots);
    QCOMPARE(qsizetype(cells.size()), letters.size());

    GameState state = playedState(parseBoard(board));
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const auto [X, Y] = cells[i];
        const char expected = letters[qsizetype(i)].toLatin1();
        const bool wins = expected == 'W';
        const char letter = wins ? 'Y' : expected;
        const GameState before = state;

        const game::ShotResolution result = game::resolveShot(state, X, Y);

        const QByteArray where = QString("shot %1 at (%2,%3)").arg(i + 1).arg(X).arg(Y).toLatin1();
        QVERIFY2(game::letterOf(result.outcome) == letter, where);
        QVERIFY2(result.won == wins, where);
        QCOMPARE(state.LastResult, std::string(1, letter));
        verifyUntouchedByShot(state, before);
        if (QTest::currentTestFailed()) {
            qWarning("after %s", where.constData());
            return;
        }
        if (letter == 'N') {
            QCOMPARE(state.HimShips, before.HimShips);
            QCOMPARE(state.HitsOnHim, before.HitsOnHim);
        } else {
            Grid expectedShips = before.HimShips;
            expectedShips(X, Y) = 0;
            QCOMPARE(state.HimShips, expectedShips);
            QCOMPARE(state.HitsOnHim, std::int16_t(before.HitsOnHim + 1));
        }
    }
}

void TestBattle::shotBeforeAnyBoardMisses() {
    GameState state;
    for (int Y = 1; Y <= 10; ++Y) {
        for (int X = 1; X <= 10; ++X) {
            const game::ShotResolution result = game::resolveShot(state, X, Y);
            QCOMPARE(result.outcome, ShotOutcome::Miss);
            QVERIFY(!result.won);
        }
    }
    QCOMPARE(state.LastResult, std::string("N"));
    QCOMPARE(state.HitsOnHim, std::int16_t(0));
    QCOMPARE(state.HimShips, Grid{});
}

void TestBattle::wholeGameWinsOnce() {
    // A legal fleet of ten ships fired at over every cell in a scrambled order: each ship sinks on
    // the shot at its last cell, and the game is won on the twentieth hit, never before or after.
    const Board board =
        parseBoard({"####.....#", ".........#", ".....#...#", "#....#....", "#.#..#....",
                    "..#....#..", ".......#..", "..#.......", "#........#", "....#....."});
    GameState state;
    game::storeOpponentBoard(state, board);
    Grid afloat = state.HimShips;
    int wins = 0;
    int kills = 0;
    for (int i = 0; i < 100; ++i) {
        const int index = i * 37 % 100; // 37 is prime to 100, so this visits every cell once
        const int X = index % 10 + 1;
        const int Y = index / 10 + 1;
        const bool wasShip = afloat(X, Y) == 1;
        afloat(X, Y) = 0;
        const game::ShotResolution result = game::resolveShot(state, X, Y);
        QCOMPARE(result.outcome != ShotOutcome::Miss, wasShip);
        kills += result.outcome == ShotOutcome::Kill ? 1 : 0;
        if (result.won) {
            ++wins;
            QCOMPARE(state.HitsOnHim, game::FleetCells);
            QCOMPARE(result.outcome, ShotOutcome::Kill);
        }
    }
    QCOMPARE(wins, 1);
    QCOMPARE(kills, 10);
    QCOMPARE(state.HitsOnHim, game::FleetCells);
    QVERIFY(game::survivingShips(state).empty());
    QCOMPARE(state.HimBoard.cells, board);
}

// A server connected to again sends its board again. The cells fired at keep their judgement, or
// a ship wounded before would read as intact there and never sink: the player could not win.
void TestBattle::boardAgainKeepsCellsFiredAt() {
    GameState state;
    const Board board = parseBoard(rowsOf({"###.......", "..........", "#........."}));
    game::storeOpponentBoard(state, board);
    const auto fire = [&](int X, int Y) {
        const ShotOutcome outcome = game::resolveShot(state, X, Y).outcome;
        state.HimShots(X, Y) = 1;
        return outcome;
    };
    QCOMPARE(fire(1, 1), ShotOutcome::Hit);
    QCOMPARE(fire(5, 5), ShotOutcome::Miss);

    game::storeOpponentBoard(state, board);
    QCOMPARE(state.HimShips(1, 1), std::int16_t(0));
    QCOMPARE(state.HimShips(2, 1), std::int16_t(1));
    QCOMPARE(state.HimBoard.cells, board);
    QCOMPARE(fire(2, 1), ShotOutcome::Hit);
    QCOMPARE(fire(3, 1), ShotOutcome::Kill);
    QCOMPARE(fire(1, 3), ShotOutcome::Kill);
    QCOMPARE(state.HitsOnHim, std::int16_t(4));
    QVERIFY(game::survivingShips(state).empty());
}

void TestBattle::secondBoardReplacesFirst() {
    GameState state;
    game::storeOpponentBoard(state, parseBoard(rowsOf({"..####....", "#........."})));
    QCOMPARE(game::resolveShot(state, 3, 1).outcome, ShotOutcome::Hit);
    QCOMPARE(game::resolveShot(state, 4, 1).outcome, ShotOutcome::Hit);

    // Every cell not fired at is replaced, the ones hit here included (resolveShot marks nothing
    // fired at); the count goes on.
    const Board second = parseBoard(rowsOf({"..#..#....", "..........", "....#....."}));
    game::storeOpponentBoard(state, second);
    QCOMPARE(state.HimShips.cells, second);
    QCOMPARE(state.HimBoard.cells, second);
    QCOMPARE(state.HitsOnHim, std::int16_t(2));

    // The kill rule follows the new board: on the first one (3, 1) and (6, 1) were one ship.
    QCOMPARE(game::resolveShot(state, 3, 1).outcome, ShotOutcome::Kill);
    QCOMPARE(game::resolveShot(state, 4, 1).outcome, ShotOutcome::Miss);
    QCOMPARE(game::resolveShot(state, 1, 2).outcome, ShotOutcome::Miss);
    QCOMPARE(game::resolveShot(state, 6, 1).outcome, ShotOutcome::Kill);
    QCOMPARE(state.HitsOnHim, std::int16_t(4));
}

void TestBattle::applyIncomingReport_data() {
    QTest::addColumn<int>("before");
    QTest::addColumn<char>("letter");
    QTest::addColumn<int>("after");
    // -1: no outcome, the letter is none of N, R and Y.
    QTest::addColumn<int>("outcome");
    QTest::addColumn<bool>("lost");

    QTest::newRow("N") << 0 << 'N' << 0 << int(ShotOutcome::Miss) << false;
    QTest::newRow("N at 19") << 19 << 'N' << 19 << int(ShotOutcome::Miss) << false;
    QTest::newRow("R") << 0 << 'R' << 1 << int(ShotOutcome::Hit) << false;
    QTest::newRow("Y") << 0 << 'Y' << 1 << int(ShotOutcome::Kill) << false;
    QTest::newRow("R making 20 does not lose") << 19 << 'R' << 20 << int(ShotOutcome::Hit) << false;
    QTest::newRow("Y making 20 loses") << 19 << 'Y' << 20 << int(ShotOutcome::Kill) << true;
    QTest::newRow("Y after the loss") << 20 << 'Y' << 21 << int(ShotOutcome::Kill) << false;
    QTest::newRow("lower-case n") << 5 << 'n' << 5 << -1 << false;
    QTest::newRow("lower-case r") << 5 << 'r' << 5 << -1 << false;
    QTest::newRow("lower-case y at 19") << 19 << 'y' << 19 << -1 << false;
    QTest::newRow("digit") << 5 << '1' << 5 << -1 << false;
    QTest::newRow("blank") << 5 << ' ' << 5 << -1 << false;
    QTest::newRow("NUL") << 5 << '\0' << 5 << -1 << false;
    QTest::newRow("byte above ASCII") << 5 << char(0xD0) << 5 << -1 << false;
    QTest::newRow("Y reaching the maximum")
        << 32766 << 'Y' << 32767 << int(ShotOutcome::Kill) << false;
    QTest::newRow("R at the maximum stays")
        << 32767 << 'R' << 32767 << int(ShotOutcome::Hit) << false;
    QTest::newRow("Y at the maximum stays")
        << 32767 << 'Y' << 32767 << int(ShotOutcome::Kill) << false;
}

void TestBattle::applyIncomingReport() {
    QFETCH(int, before);
    QFETCH(char, letter);
    QFETCH(int, after);
    QFETCH(int, outcome);
    QFETCH(bool, lost);

    GameState state = playedState(parseBoard(rowsOf({"#........."})));
    state.HitsOnMe = std::int16_t(before);
    const GameState old = state;

    const game::IncomingResolution result = game::applyIncomingReport(state, letter);

    QCOMPARE(result.outcome ? int(*result.outcome) : -1, outcome);
    QCOMPARE(result.lost, lost);
    QCOMPARE(state.HitsOnMe, std::int16_t(after));
    QCOMPARE(state.LastResult, std::string(1, letter));
    // Nothing but the letter and the count changes.
    QCOMPARE(state.HimShips, old.HimShips);
    QCOMPARE(state.HitsOnHim, old.HitsOnHim);
    state.HitsOnMe = old.HitsOnMe;
    verifyUntouchedByShot(state, old);
}

void TestBattle::endlessReportsLoseOnceAndStopCounting() {
    // A peer may repeat kill reports without end; the loss comes once and the count never wraps.
    GameState state;
    int losses = 0;
    for (int i = 0; i < 40000; ++i) {
        const game::IncomingResolution result = game::applyIncomingReport(state, 'Y');
        if (result.lost) {
            ++losses;
            QCOMPARE(i, 19);
        }
        QVERIFY(state.HitsOnMe > 0);
    }
    QCOMPARE(losses, 1);
    QCOMPARE(state.HitsOnMe, std::int16_t(32767));
}

void TestBattle::survivingShips() {
    GameState state;
    QVERIFY(game::survivingShips(state).empty()); // no board received

    game::storeOpponentBoard(
        state, parseBoard({"....#....2", ".#......#.", "..........", "2.........", "..........",
                           "..........", "..........", "....##....", "..........", "#........#"}));
    game::resolveShot(state, 5, 8); // a hit cell is no longer a survivor
    game::resolveShot(state, 3, 3); // nor is a miss anything

    const std::vector<Cell> expected = {{5, 1}, {2, 2}, {9, 2}, {6, 8}, {1, 10}, {10, 10}};
    QCOMPARE(game::survivingShips(state), expected);
}

QTEST_GUILESS_MAIN(TestBattle)
#include "tst_battle.moc"
