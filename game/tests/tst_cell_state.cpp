// The record of what a player knows of each cell: shots recorded as they were judged, and a kill
// that sinks exactly the hit cells of its ship. Boards are ten rows from the top: '.' the side's
// start state, 's' own ship, 'o' miss, 'x' hit, '#' sunk, 'v' a ship shown after a loss.
#include "game/cell_state.h"

#include <QTest>

#include <limits>

using game::Cell;
using game::CellState;
using game::CellStates;

namespace {

CellState stateOfLetter(char letter, const CellStates& record) {
    switch (letter) {
    case 's':
        return CellState::OwnShip;
    case 'o':
        return CellState::Miss;
    case 'x':
        return CellState::Hit;
    case '#':
        return CellState::Sunk;
    case 'v':
        return CellState::ShipShown;
    default:
        return record.startState();
    }
}

char letterOfState(CellState state) {
    switch (state) {
    case CellState::OwnShip:
        return 's';
    case CellState::Miss:
        return 'o';
    case CellState::Hit:
        return 'x';
    case CellState::Sunk:
        return '#';
    case CellState::ShipShown:
        return 'v';
    case CellState::Water:
    case CellState::NotFiredAt:
        break;
    }
    return '.';
}

CellStates parse(game::BoardSide side, const QStringList& rows) {
    CellStates record(side);
    if (rows.size() != 10) {
        qFatal("a record fixture needs ten rows");
    }
    for (int Y = 1; Y <= 10; ++Y) {
        for (int X = 1; X <= 10; ++X) {
            record.set({X, Y}, stateOfLetter(rows[Y - 1].at(X - 1).toLatin1(), record));
        }
    }
    return record;
}

QStringList rowsOf(const CellStates& record) {
    QStringList rows;
    for (int Y = 1; Y <= 10; ++Y) {
        QString row;
        for (int X = 1; X <= 10; ++X) {
            row += QLatin1Char(letterOfState(record.at({X, Y})));
        }
        rows << row;
    }
    return rows;
}

} // namespace

Q_DECLARE_METATYPE(game::CellState)
Q_DECLARE_METATYPE(game::BoardSide)

class TestCellState : public QObject {
    Q_OBJECT

private slots:
    void startsInTheSidesOwnState();
    void recordShot_data();
    void recordShot();
    void offTheBoardChangesNothing();
    void outcomesGiveTheirStates();
    void wholeCellOf_data();
    void wholeCellOf();
};

void TestCellState::startsInTheSidesOwnState() {
    CellStates own(game::BoardSide::Own);
    CellStates theirs(game::BoardSide::Opponent);
    QCOMPARE(own.at({1, 1}), CellState::Water);
    QCOMPARE(theirs.at({10, 10}), CellState::NotFiredAt);
    theirs.set({3, 4}, CellState::Miss);
    theirs.clear();
    QCOMPARE(theirs.at({3, 4}), CellState::NotFiredAt);
}

void TestCellState::recordShot_data() {
    QTest::addColumn<game::BoardSide>("side");
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<int>("X");
    QTest::addColumn<int>("Y");
    QTest::addColumn<game::CellState>("judged");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<int>("changed");

    const QStringList empty(10, QStringLiteral(".........."));
    QStringList missed = empty;
    missed[4] = QStringLiteral("....o.....");
    QTest::newRow("a miss marks its cell")
        << game::BoardSide::Opponent << empty << 5 << 5 << CellState::Miss << missed << 1;
    QTest::newRow("the same miss again changes nothing")
        << game::BoardSide::Opponent << missed << 5 << 5 << CellState::Miss << missed << 0;

    QStringList wounded = empty;
    wounded[1] = QStringLiteral(".xx.......");
    QStringList sunkFour = empty;
    sunkFour[1] = QStringLiteral(".####.....");
    QStringList sunkThree = empty;
    sunkThree[1] = QStringLiteral(".###......");
    QTest::newRow("a kill sinks the hits joined to it in its row")
        << game::BoardSide::Opponent << wounded << 4 << 2 << CellState::Sunk << sunkThree << 3;
    wounded[1] = QStringLiteral(".xx.x.....");
    QTest::newRow("a kill in the middle joins both sides")
        << game::BoardSide::Opponent << wounded << 4 << 2 << CellState::Sunk << sunkFour << 4;

    QStringList column = empty;
    column[0] = QStringLiteral("x.........");
    column[1] = QStringLiteral("x.x.......");
    column[3] = QStringLiteral(".x........");
    QStringList columnSunk = column;
    columnSunk[0] = QStringLiteral("#.........");
    columnSunk[1] = QStringLiteral("#.x.......");
    columnSunk[2] = QStringLiteral("#.........");
    QTest::newRow("hits touching only at a corner belong to other ships")
        << game::BoardSide::Opponent << column << 1 << 3 << CellState::Sunk << columnSunk << 3;

    QStringList own = empty;
    own[9] = QStringLiteral("ssx.....s.");
    QStringList ownAfter = own;
    ownAfter[9] = QStringLiteral("ss#.....s.");
    QTest::newRow("own ship cells not hit stay afloat beside a kill")
        << game::BoardSide::Own << own << 3 << 10 << CellState::Sunk << ownAfter << 1;

    QStringList single = empty;
    single[9] = QStringLiteral(".........#");
    QTest::newRow("a single sinks alone in the corner")
        << game::BoardSide::Opponent << empty << 10 << 10 << CellState::Sunk << single << 1;
}

void TestCellState::recordShot() {
    QFETCH(game::BoardSide, side);
    QFETCH(QStringList, before);
    QFETCH(int, X);
    QFETCH(int, Y);
    QFETCH(game::CellState, judged);
    QFETCH(QStringList, after);
    QFETCH(int, changed);
    CellStates record = parse(side, before);
    const std::vector<Cell> cells = record.recordShot({X, Y}, judged);
    QCOMPARE(rowsOf(record), after);
    QCOMPARE(int(cells.size()), changed);
    for (const Cell c : cells) {
        QCOMPARE(record.at(c), judged);
    }
}

void TestCellState::offTheBoardChangesNothing() {
    CellStates record(game::BoardSide::Opponent);
    const QStringList start = rowsOf(record);
    for (const Cell c : {Cell{0, 5}, Cell{11, 5}, Cell{5, 0}, Cell{5, 11}, Cell{-40000, 3}}) {
        QVERIFY(record.recordShot(c, CellState::Sunk).empty());
        record.set(c, CellState::Hit);
        QCOMPARE(record.at(c), CellState::NotFiredAt);
    }
    QCOMPARE(rowsOf(record), start);
}

void TestCellState::outcomesGiveTheirStates() {
    QCOMPARE(game::stateAfter(game::ShotOutcome::Miss), CellState::Miss);
    QCOMPARE(game::stateAfter(game::ShotOutcome::Hit), CellState::Hit);
    QCOMPARE(game::stateAfter(game::ShotOutcome::Kill), CellState::Sunk);
}

void TestCellState::wholeCellOf_data() {
    QTest::addColumn<float>("X");
    QTest::addColumn<float>("Y");
    QTest::addColumn<int>("cellX"); // 0: none
    QTest::addColumn<int>("cellY");
    constexpr float Inf = std::numeric_limits<float>::infinity();
    constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
    QTest::newRow("a whole cell") << 2.0f << 5.0f << 2 << 5;
    QTest::newRow("the last cell") << 10.0f << 10.0f << 10 << 10;
    QTest::newRow("fractional") << 2.5f << 5.0f << 0 << 0;
    QTest::newRow("column zero") << 0.0f << 5.0f << 0 << 0;
    QTest::newRow("past the edge") << 11.0f << 5.0f << 0 << 0;
    QTest::newRow("negative") << -3.0f << 5.0f << 0 << 0;
    QTest::newRow("infinite") << Inf << 5.0f << 0 << 0;
    QTest::newRow("not a number") << 3.0f << NaN << 0 << 0;
}

void TestCellState::wholeCellOf() {
    QFETCH(float, X);
    QFETCH(float, Y);
    QFETCH(int, cellX);
    QFETCH(int, cellY);
    const std::optional<Cell> cell = game::wholeCellOf(X, Y);
    QCOMPARE(cell.has_value(), cellX != 0);
    if (cell) {
        QCOMPARE(cell->X, cellX);
        QCOMPARE(cell->Y, cellY);
    }
}

QTEST_APPLESS_MAIN(TestCellState)
#include "tst_cell_state.moc"
