// The corner-contact rule, the placement click and the board capture, all read through a fake
// colour reader that paints whole cells like the real board and records every point it is asked
// about.
#include "game/colors.h"
#include "game/placement.h"
#include "game/state.h"

#include <QTest>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

using game::Bliz;
using game::ColorShip;
using game::ColorWater;
using game::GameState;

namespace {

using CellSet = std::set<std::pair<int, int>>; // (X, Y)

// A 10 x 10 picture: each cell holds one colour over its whole square, NoColor off the board.
class FakeBoard {
public:
    FakeBoard() { colours.fill(ColorWater); }
    explicit FakeBoard(const QList<QPoint>& ships) : FakeBoard() {
        for (const QPoint& p : ships) {
            paint(p.x(), p.y(), ColorShip);
        }
    }

    void paint(int X, int Y, std::int32_t colour) { colours[game::Grid::index(X, Y)] = colour; }

    std::int32_t colorAt(float x, float y) {
        reads.emplace_back(x, y);
        if (!onBoard(x, y)) {
            return game::NoColor;
        }
        return colours[game::Grid::index(cellOf(x), cellOf(y))];
    }

    game::ColorReader reader() {
        return [this](float x, float y) { return colorAt(x, y); };
    }

    static bool onBoard(float x, float y) { return x >= 0 && x < 10 && y >= 0 && y < 10; }
    static int cellOf(float v) { return static_cast<int>(std::floor(v)) + 1; }

    // The cells of every point read so far (all of them on the board, else the test fails).
    CellSet cellsRead() const {
        CellSet cells;
        for (const auto& [x, y] : reads) {
            if (!onBoard(x, y)) {
                qWarning("read off the board at (%.9g, %.9g)", double(x), double(y));
                return {{0, 0}};
            }
            cells.insert({cellOf(x), cellOf(y)});
        }
        return cells;
    }

    std::vector<std::pair<float, float>> reads;

private:
    std::array<std::int32_t, 100> colours{};
};

// The diagonal neighbours of (X, Y) that lie on the board.
CellSet diagonalsOnBoard(int X, int Y) {
    CellSet cells;
    for (int dx : {-1, 1}) {
        for (int dy : {-1, 1}) {
            if (game::Grid::onBoard(X + dx, Y + dy)) {
                cells.insert({X + dx, Y + dy});
            }
        }
    }
    return cells;
}

// Points of cell (X, Y) near its corners and at its centre, including the last float below the
// next grid line: adding 1 to those rounds onto the line for cells 1, 2, 4 and 8.
std::vector<std::pair<float, float>> pointsIn(int X, int Y) {
    const auto lowX = static_cast<float>(X - 1);
    const auto lowY = static_cast<float>(Y - 1);
    const float highX = std::nextafter(static_cast<float>(X), 0.0f);
    const float highY = std::nextafter(static_cast<float>(Y), 0.0f);
    return {{lowX, lowY},  {lowX + 0.5f, lowY + 0.5f},   {highX, highY}, {lowX, highY},
            {highX, lowY}, {lowX + 0.25f, lowY + 0.999f}};
}

const QList<QPoint> SampleFleet = {
    // A legal fleet with ships against every edge, so every position class sees some.
    {1, 1}, {2, 1}, {3, 1}, {4, 1}, {10, 1}, {10, 2}, {10, 3}, {6, 3}, {6, 4},  {6, 5},
    {1, 4}, {1, 5}, {3, 5}, {3, 6}, {8, 6},  {8, 7},  {5, 10}, {1, 9}, {10, 9}, {3, 8}};

} // namespace

class TestPlacement : public QObject {
    Q_OBJECT

private slots:
    void bliz_data();
    void bliz();
    void blizReadsExactlyTheDiagonalsOnTheBoard();
    void blizGivesOneAnswerPerCell();

    void placeShipCell_data();
    void placeShipCell();
    void placementOfAPointShowingNeitherColour();
    void dragOver_data();
    void dragOver();

    void captureBoard_data();
    void captureBoard();
    void captureBoardReadsCellCentres();
    void captureBoardAppends();
};

void TestPlacement::bliz_data() {
    QTest::addColumn<QList<QPoint>>("ships");
    QTest::addColumn<QPoint>("clicked");
    QTest::addColumn<int>("expected");

    // One representative cell of each of the nine position classes, with a single ship in each
    // of its neighbours in turn: the diagonal ones count, the side ones never do.
    const std::pair<const char*, QPoint> classes[] = {
        {"top-left", {1, 1}},     {"top", {5, 1}},      {"top-right", {10, 1}},
        {"left", {1, 5}},         {"interior", {5, 5}}, {"right", {10, 5}},
        {"bottom-left", {1, 10}}, {"bottom", {5, 10}},  {"bottom-right", {10, 10}}};
    for (const auto& [name, cell] : classes) {
        for (int dx = -1; dx <= 1; ++dx) {
            for (int dy = -1; dy <= 1; ++dy) {
                const QPoint ship = cell + QPoint(dx, dy);
                if ((dx == 0 && dy == 0) || !game::Grid::onBoard(ship.x(), ship.y())) {
                    continue;
                }
                const bool diagonal = dx != 0 && dy != 0;
                QTest::addRow("%s (%d,%d), %s ship at (%d,%d)", name, cell.x(), cell.y(),
                              diagonal ? "diagonal" : "side", ship.x(), ship.y())
                    << QList<QPoint>{ship} << cell << (diagonal ? 1 : 0);
            }
        }
    }

    QTest::newRow("empty board") << QList<QPoint>{} << QPoint(5, 5) << 0;
    QTest::newRow("ship two cells away") << QList<QPoint>{{5, 5}} << QPoint(3, 3) << 0;
    QTest::newRow("ship two cells away along a row") << QList<QPoint>{{5, 3}} << QPoint(3, 3) << 0;
    QTest::newRow("clicked cell is a ship, diagonals water")
        << QList<QPoint>{{4, 4}} << QPoint(4, 4) << 0;
    QTest::newRow("clicked cell and all four sides are ships")
        << QList<QPoint>{{4, 4}, {3, 4}, {5, 4}, {4, 3}, {4, 5}} << QPoint(4, 4) << 0;
    QTest::newRow("clicked ship cell with a diagonal ship")
        << QList<QPoint>{{4, 4}, {5, 5}} << QPoint(4, 4) << 1;
    QTest::newRow("ring two cells away fully painted")
        << QList<QPoint>{{3, 3}, {4, 3}, {5, 3}, {6, 3}, {7, 3}, {3, 7}, {4, 7}, {5, 7},
                         {6, 7}, {7, 7}, {3, 4}, {3, 5}, {3, 6}, {7, 4}, {7, 5}, {7, 6}}
        << QPoint(5, 5) << 0;
    QTest::newRow("all four diagonals")
        << QList<QPoint>{{4, 4}, {6, 4}, {4, 6}, {6, 6}} << QPoint(5, 5) << 1;
}

void TestPlacement::bliz() {
    QFETCH(QList<QPoint>, ships);
    QFETCH(QPoint, clicked);
    QFETCH(int, expected);

    for (const auto& [x, y] : pointsIn(clicked.x(), clicked.y())) {
        FakeBoard board(ships);
        QCOMPARE(Bliz(x, y, board.reader()), expected);
        QVERIFY2(std::all_of(board.reads.begin(), board.reads.end(),
                             [](const auto& p) { return FakeBoard::onBoard(p.first, p.second); }),
                 "a point off the board was read");
    }
}

void TestPlacement::blizReadsExactlyTheDiagonalsOnTheBoard() {
    // On an empty board nothing cuts the reading short, so every sample point shows: one per
    // diagonal neighbour on the board (one in a corner, two on an edge, four inside), and never
    // the clicked cell, a side neighbour, a cell further away or a point off the board.
    for (int Y = 1; Y <= 10; ++Y) {
        for (int X = 1; X <= 10; ++X) {
            for (const auto& [x, y] : pointsIn(X, Y)) {
                FakeBoard board;
                QCOMPARE(Bliz(x, y, board.reader()), 0);
                QCOMPARE(board.cellsRead(), diagonalsOnBoard(X, Y));
                QCOMPARE(board.reads.size(), diagonalsOnBoard(X, Y).size());
            }
        }
    }
}

void TestPlacement::blizGivesOneAnswerPerCell() {
    // Every point of a cell gives the answer of the cell: 1 exactly when one of its diagonal
    // neighbours is a ship cell of the fleet.
    const FakeBoard picture(SampleFleet);
    CellSet ships;
    for (const QPoint& p : SampleFleet) {
        ships.insert({p.x(), p.y()});
    }
    for (int Y = 1; Y <= 10; ++Y) {
        for (int X = 1; X <= 10; ++X) {
            const CellSet diagonals = diagonalsOnBoard(X, Y);
            const bool touches = std::any_of(diagonals.begin(), diagonals.end(),
                                             [&](const auto& c) { return ships.count(c) > 0; });
            for (const auto& [x, y] : pointsIn(X, Y)) {
                FakeBoard board = picture;
                QVERIFY2(Bliz(x, y, board.reader()) == (touches ? 1 : 0),
                         qPrintable(QString("cell (%1,%2) at (%3,%4)")
                                        .arg(X)
                                        .arg(Y)
                                        .arg(double(x), 0, 'g', 9)
                                        .arg(double(y), 0, 'g', 9)));
            }
        }
    }
}

void TestPlacement::placeShipCell_data() {
    QTest::addColumn<QList<QPoint>>("ships");
    QTest::addColumn<int>("before");
    QTest::addColumn<float>("x");
    QTest::addColumn<float>("y");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("after");
    QTest::addColumn<QPoint>("cell");

    using S = game::PlacementStep;
    const auto row = [](const char* name, QList<QPoint> ships, int before, float x, float y, S step,
                        int after, QPoint cell) {
        QTest::newRow(name) << ships << before << x << y << static_cast<int>(step) << after << cell;
    };
    row("water on an empty board", {}, 0, 4.5f, 6.2f, S::Placed, 1, {5, 7});
    row("beside a ship at a side", {{5, 5}}, 1, 5.5f, 4.5f, S::Placed, 2, {6, 5});
    row("a ship cell taken back", {{5, 5}, {6, 5}}, 2, 4.1f, 4.9f, S::Removed, 1, {5, 5});
    row("next to a ship at a corner", {{5, 5}}, 1, 5.5f, 5.5f, S::Refused, 1, {6, 6});
    row("corner of the board, ship diagonal", {{2, 2}}, 1, 0.0f, 0.0f, S::Refused, 1, {1, 1});
    row("the twentieth cell", {{1, 1}}, 19, 9.5f, 9.5f, S::FleetComplete, 20, {10, 10});
    row("the twentieth taken back", {{1, 1}}, 20, 0.5f, 0.5f, S::Removed, 19, {1, 1});
    row("a twenty-first cell is only placed", {{1, 1}}, 20, 9.5f, 9.5f, S::Placed, 21, {10, 10});
}

void TestPlacement::placeShipCell() {
    // The rule as both windows take a click: the count follows the board, and the twentieth cell
    // present (not merely any cell past nineteen) completes the fleet.
    QFETCH(QList<QPoint>, ships);
    QFETCH(int, before);
    QFETCH(float, x);
    QFETCH(float, y);
    QFETCH(int, step);
    QFETCH(int, after);
    QFETCH(QPoint, cell);

    FakeBoard board(ships);
    auto count = static_cast<std::int16_t>(before);
    const game::PlacementClick click = game::placeShipCell(count, x, y, board.reader());
    QCOMPARE(static_cast<int>(click.step), step);
    QCOMPARE(int{count}, after);
    QCOMPARE(click.cell.X, cell.x());
    QCOMPARE(click.cell.Y, cell.y());
    QCOMPARE(int{click.placedCount}, after);
}

void TestPlacement::placementOfAPointShowingNeitherColour() {
    // A point painted as a shot is neither water nor a ship: the click changes nothing.
    FakeBoard board;
    board.paint(3, 3, game::ColorHit);
    std::int16_t count = 7;
    QCOMPARE(game::placeShipCell(count, 2.5f, 2.5f, board.reader()).step,
             game::PlacementStep::Nothing);
    QCOMPARE(int{count}, 7);
}

void TestPlacement::dragOver_data() {
    QTest::addColumn<int>("pressStep"); // the press that began the drag
    QTest::addColumn<QList<QPoint>>("ships");
    QTest::addColumn<int>("before");
    QTest::addColumn<QPoint>("entered");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("after");

    using S = game::PlacementStep;
    const auto row = [](const char* name, S press, QList<QPoint> ships, int before, QPoint entered,
                        S step, int after) {
        QTest::newRow(name) << static_cast<int>(press) << ships << before << entered
                            << static_cast<int>(step) << after;
    };
    row("paint: water beside the pressed cell", S::Placed, {{5, 5}}, 1, {6, 5}, S::Placed, 2);
    row("paint: the twentieth cell", S::Placed, {{5, 5}}, 19, {5, 6}, S::FleetComplete, 20);
    row("paint: a corner cell skipped", S::Placed, {{5, 5}}, 1, {6, 6}, S::Nothing, 1);
    row("paint: a ship cell stays", S::Placed, {{5, 5}, {6, 5}}, 2, {6, 5}, S::Nothing, 2);
    row("paint after the twentieth press", S::FleetComplete, {{5, 5}}, 20, {6, 5}, S::Placed, 21);
    row("clear: a ship cell taken back", S::Removed, {{5, 5}, {6, 5}}, 2, {6, 5}, S::Removed, 1);
    row("clear: water stays water", S::Removed, {{5, 5}}, 1, {7, 7}, S::Nothing, 1);
    row("after a refused press", S::Refused, {{5, 5}}, 1, {7, 7}, S::Nothing, 1);
    row("after a press on neither colour", S::Nothing, {{5, 5}}, 1, {5, 5}, S::Nothing, 1);
}

void TestPlacement::dragOver() {
    // The press decides the drag: a placed cell paints water, a cell taken back clears ships, and
    // a corner cell is skipped without a refusal, which would show a box.
    QFETCH(int, pressStep);
    QFETCH(QList<QPoint>, ships);
    QFETCH(int, before);
    QFETCH(QPoint, entered);
    QFETCH(int, step);
    QFETCH(int, after);

    FakeBoard board(ships);
    game::PlacementClick press;
    press.step = static_cast<game::PlacementStep>(pressStep);
    auto count = static_cast<std::int16_t>(before);
    const game::PlacementClick click =
        game::dragOver(game::dragFrom(press), count, static_cast<float>(entered.x()) - 0.3f,
                       static_cast<float>(entered.y()) - 0.6f, board.reader());
    QCOMPARE(static_cast<int>(click.step), step);
    QCOMPARE(int{count}, after);
    QCOMPARE(int{click.placedCount}, after);
    QCOMPARE(click.cell.X, entered.x());
    QCOMPARE(click.cell.Y, entered.y());
}

void TestPlacement::captureBoard_data() {
    QTest::addColumn<QList<QPoint>>("ships");

    QTest::newRow("empty board") << QList<QPoint>{};
    QTest::newRow("fleet of twenty") << SampleFleet;
    QTest::newRow("cells at text positions 2, 10 and 99")
        << QList<QPoint>{{3, 1}, {1, 2}, {10, 10}};
    QTest::newRow("every cell") << [] {
        QList<QPoint> all;
        for (int Y = 1; Y <= 10; ++Y) {
            for (int X = 1; X <= 10; ++X) {
                all.append({X, Y});
            }
        }
        return all;
    }();
}

void TestPlacement::captureBoard() {
    QFETCH(QList<QPoint>, ships);

    FakeBoard board(ships);
    // Colours that are not exactly the ship colour are water to the capture.
    const std::int32_t notShips[] = {game::ColorHit,         game::ColorMiss,
                                     game::NoColor,          ColorShip + 1,
                                     ColorShip - 0x00010000, ColorShip | 0x01000000};
    int next = 0;
    for (int Y = 1; Y <= 10; ++Y) {
        for (int X = 1; X <= 10; ++X) {
            if (!ships.contains(QPoint(X, Y)) && (X + Y) % 3 == 0) {
                board.paint(X, Y, notShips[next++ % std::size(notShips)]);
            }
        }
    }

    GameState state;
    game::captureBoard(state, board.reader());

    QCOMPARE(state.MyBoardText.size(), std::size_t{100});
    QCOMPARE(std::count(state.MyBoardText.begin(), state.MyBoardText.end(), '1'),
             std::ptrdiff_t(ships.size()));
    for (int Y = 1; Y <= 10; ++Y) {
        for (int X = 1; X <= 10; ++X) {
            const bool ship = ships.contains(QPoint(X, Y));
            const char c = state.MyBoardText[std::size_t((Y - 1) * 10 + (X - 1))];
            QCOMPARE(c, ship ? '1' : '0');
            QCOMPARE(state.MyShips(X, Y), std::int16_t(ship ? 1 : 0));
        }
    }
}

void TestPlacement::captureBoardReadsCellCentres() {
    FakeBoard board(SampleFleet);
    GameState state;
    game::captureBoard(state, board.reader());

    std::vector<std::pair<float, float>> centres;
    for (int Y = 1; Y <= 10; ++Y) {
        for (int X = 1; X <= 10; ++X) {
            centres.emplace_back(float(X) - 0.5f, float(Y) - 0.5f);
        }
    }
    QCOMPARE(board.reads, centres);
}

void TestPlacement::captureBoardAppends() {
    // The capture adds to whatever the text holds; it relies on running once, on an empty text.
    FakeBoard board(QList<QPoint>{{3, 1}});
    GameState state;
    state.MyBoardText = "xyz";
    game::captureBoard(state, board.reader());

    QCOMPARE(state.MyBoardText.size(), std::size_t{103});
    QCOMPARE(state.MyBoardText.substr(0, 5), std::string("xyz00"));
    QCOMPARE(state.MyBoardText[5], '1');

    game::captureBoard(state, board.reader());
    QCOMPARE(state.MyBoardText.size(), std::size_t{203});
    QCOMPARE(state.MyBoardText.substr(103), state.MyBoardText.substr(3, 100));
}

QTEST_GUILESS_MAIN(TestPlacement)
#include "tst_placement.moc"
