// The marks above the picture: a miss a dot, a hit a cross, a sunk ship's cell a cross in a
// frame, and a grid line kept visible between two cells of its own colour. The picture that
// ColorAt reads stays exactly as FillCell painted it, marks or not.
#include "game/colors.h"
#include "ui/boardcanvas.h"

#include <QPaintEvent>
#include <QTest>

namespace {

using Cell = game::Cell;
using State = game::CellState;

QImage shotOf(BoardCanvas& board) {
    return board.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QRgb rgbOf(std::int32_t colour) {
    return qColorOf(colour).rgb();
}

// A pixel of the inside of cell (X, Y), by its offset from the inside's top-left, 0..14.
QPoint insidePx(Cell c, int dx, int dy) {
    return BoardCanvas::cellInsideRect({c.X - 1, c.Y - 1}).topLeft() + QPoint(dx, dy);
}

// Paints a small late game the same way on two boards; only `marked` is told the states.
struct LateGame {
    BoardCanvas marked{game::BoardSide::Opponent};
    BoardCanvas plain{game::BoardSide::Opponent};

    void paint(Cell c, std::int32_t colour) {
        marked.FillCell(float(c.X), float(c.Y), colour);
        plain.FillCell(float(c.X), float(c.Y), colour);
    }
    void shoot(Cell c, game::ShotOutcome outcome) {
        paint(c, outcome == game::ShotOutcome::Miss ? game::ColorMiss : game::ColorHit);
        marked.markShot(float(c.X), float(c.Y), outcome);
    }
};

// The region a widget was repainted in, from its paint events.
class PaintedRegion : public QObject {
public:
    QRegion region;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            region += static_cast<QPaintEvent*>(event)->region();
        }
        return false;
    }
};

} // namespace

class TestBoardMarks : public QObject {
    Q_OBJECT
private slots:
    void pictureStaysAsPainted();
    void marksTellTheStatesApart_data();
    void marksTellTheStatesApart();
    void ownBoardShowsTheOpponentsHits();
    void neighbouringMissesKeepTheirBoundary();
    void aMissBesideAMissRepaintsTheLineBetween();
    void othersKeepTheGridAsItWas();
    void clearedStatesShowNoMarks();
};

void TestBoardMarks::pictureStaysAsPainted() {
    LateGame game;
    for (int X = 1; X <= 10; ++X) {
        game.shoot({X, 4}, game::ShotOutcome::Miss); // a whole row of misses
    }
    game.shoot({2, 2}, game::ShotOutcome::Hit);
    game.shoot({3, 2}, game::ShotOutcome::Kill);
    game.shoot({7, 7}, game::ShotOutcome::Hit);
    game.shoot({8, 8}, game::ShotOutcome::Miss);
    game.paint({10, 10}, game::ColorShip);
    game.marked.setCellState({10, 10}, State::ShipShown);
    game.marked.markShot(2.5f, 7.0f, game::ShotOutcome::Miss); // names no one cell: no mark
    game.paint({5, 5}, game::ColorMiss);

    QCOMPARE(game.marked.picture(), game.plain.picture());
    for (int Y = 1; Y <= 10; ++Y) {
        for (int X = 1; X <= 10; ++X) {
            QCOMPARE(game.marked.ColorAt(X - 0.5f, Y - 0.5f),
                     game.plain.ColorAt(X - 0.5f, Y - 0.5f));
        }
    }
    QCOMPARE(game.marked.cellStates().at({3, 7}), State::NotFiredAt);
    QCOMPARE(game.marked.cellStates().at({2, 2}), State::Sunk);
    // What shows differs, and only inside the cells fired at and on the lines between misses.
    const QImage marked = shotOf(game.marked);
    const QImage plain = shotOf(game.plain);
    QVERIFY(marked != plain);
    for (int y = 0; y < 161; ++y) {
        for (int x = 0; x < 161; ++x) {
            if (marked.pixel(x, y) == plain.pixel(x, y)) {
                continue;
            }
            const Cell c = game::cellAt(BoardCanvas::boardPointOfPixel(x, y).x(),
                                        BoardCanvas::boardPointOfPixel(x, y).y());
            const State s = game.marked.cellStates().at(c);
            QVERIFY2(s == State::Miss || s == State::Hit || s == State::Sunk,
                     qPrintable(QStringLiteral("pixel (%1, %2)").arg(x).arg(y)));
        }
    }
}

void TestBoardMarks::marksTellTheStatesApart_data() {
    QTest::addColumn<int>("outcome");
    QTest::addColumn<bool>("centre");   // the dot, or the crossing of the cross
    QTest::addColumn<bool>("diagonal"); // an arm of the cross
    QTest::addColumn<bool>("frame");    // the frame of a sunk ship's cell
    QTest::newRow("a miss: a dot") << int(game::ShotOutcome::Miss) << true << false << false;
    QTest::newRow("a hit: a cross") << int(game::ShotOutcome::Hit) << true << true << false;
    QTest::newRow("sunk: a cross in a frame")
        << int(game::ShotOutcome::Kill) << true << true << true;
}

void TestBoardMarks::marksTellTheStatesApart() {
    QFETCH(int, outcome);
    QFETCH(bool, centre);
    QFETCH(bool, diagonal);
    QFETCH(bool, frame);
    BoardCanvas board(game::BoardSide::Opponent);
    const Cell c{4, 6};
    const auto o = game::ShotOutcome(outcome);
    const std::int32_t colour = o == game::ShotOutcome::Miss ? game::ColorMiss : game::ColorHit;
    board.FillCell(4, 6, colour);
    board.markShot(4, 6, o);
    const QImage shot = shotOf(board);
    const QRgb cell = rgbOf(colour);
    QCOMPARE(shot.pixel(insidePx(c, 7, 7)) != cell, centre);
    QCOMPARE(shot.pixel(insidePx(c, 4, 4)) != cell, diagonal);
    QCOMPARE(shot.pixel(insidePx(c, 10, 10)) != cell, diagonal);
    QCOMPARE(shot.pixel(insidePx(c, 1, 7)) != cell, frame);
    QCOMPARE(shot.pixel(insidePx(c, 13, 7)) != cell, frame);
    // Between the mark and the frame the cell keeps its colour: red stays red, black black.
    QCOMPARE(shot.pixel(insidePx(c, 11, 7)), cell);
    QCOMPARE(shot.pixel(insidePx(c, 7, 12)), cell);
    // The mark is light on these dark cells, so it shows without colour.
    QCOMPARE(shot.pixel(insidePx(c, 7, 7)), qRgb(255, 255, 255));
}

void TestBoardMarks::ownBoardShowsTheOpponentsHits() {
    BoardCanvas board(game::BoardSide::Own);
    board.FillCell(2, 2, game::ColorShip);
    board.setCellState({2, 2}, State::OwnShip);
    board.FillCell(3, 3, game::ColorShip);
    board.setCellState({3, 3}, State::OwnShip);
    const QImage before = shotOf(board);
    board.FillCell(2, 2, game::ColorHit);
    board.markShot(2, 2, game::ShotOutcome::Hit);
    board.FillCell(5, 5, game::ColorMiss);
    board.markShot(5, 5, game::ShotOutcome::Miss);
    const QImage after = shotOf(board);
    QCOMPARE(after.pixel(insidePx({2, 2}, 4, 4)), qRgb(255, 255, 255));
    QCOMPARE(after.pixel(insidePx({5, 5}, 7, 7)), qRgb(255, 255, 255));
    // The untouched ship looks as before.
    QCOMPARE(after.copy(BoardCanvas::cellInsideRect({2, 2})),
             before.copy(BoardCanvas::cellInsideRect({2, 2})));
}

// Two misses side by side filled their squares up to the grid line in the grid's own colour, so
// the line between them vanished and a row of misses read as one blob.
void TestBoardMarks::neighbouringMissesKeepTheirBoundary() {
    BoardCanvas board(game::BoardSide::Opponent);
    for (const Cell c : {Cell{3, 4}, Cell{4, 4}, Cell{3, 5}}) {
        board.FillCell(float(c.X), float(c.Y), game::ColorMiss);
        board.markShot(float(c.X), float(c.Y), game::ShotOutcome::Miss);
    }
    const QImage shot = shotOf(board);
    const int between = BoardCanvas::gridLinePx(3); // the column between (3, 4) and (4, 4)
    const int below = BoardCanvas::gridLinePx(4);   // the row between (3, 4) and (3, 5)
    const int row4 = BoardCanvas::cellInsideRect({2, 3}).top() + 7;
    const int column3 = BoardCanvas::cellInsideRect({2, 3}).left() + 7;
    QCOMPARE(shot.pixel(between, row4), BoardCanvas::SeparatorRgb);
    QCOMPARE(shot.pixel(column3, below), BoardCanvas::SeparatorRgb);
    // A miss beside water keeps the plain grid line: the water shows the boundary.
    const QRgb grid = board.palette().color(QPalette::Active, QPalette::WindowText).rgb();
    QCOMPARE(shot.pixel(BoardCanvas::gridLinePx(2), row4), grid);
    QCOMPARE(shot.pixel(BoardCanvas::gridLinePx(4), row4), grid);
    // The separator is only in what shows: the picture under it is the miss, as painted.
    QCOMPARE(board.picture().pixel(between, row4), rgbOf(game::ColorMiss));
    QCOMPARE(board.ColorAt(3.0f, 3.5f), game::ColorMiss);
}

// A miss painted left of (above) another changes the line on the other cell's side, outside the
// painted square: that line must be repainted too, or it keeps the grid's colour on screen.
void TestBoardMarks::aMissBesideAMissRepaintsTheLineBetween() {
    BoardCanvas board(game::BoardSide::Opponent);
    board.show();
    QVERIFY(QTest::qWaitForWindowExposed(&board));
    board.FillCell(4, 4, game::ColorMiss);
    board.FillCell(3, 5, game::ColorMiss);
    QTest::qWait(20);
    PaintedRegion painted;
    board.installEventFilter(&painted);
    board.FillCell(3, 4, game::ColorMiss);
    QTRY_VERIFY(!painted.region.isEmpty());
    const QRect inside = BoardCanvas::cellInsideRect({2, 3});
    QVERIFY(painted.region.contains(QPoint(BoardCanvas::gridLinePx(3), inside.center().y())));
    QVERIFY(painted.region.contains(QPoint(inside.center().x(), BoardCanvas::gridLinePx(4))));
}

// Ships, hits and water beside each other keep the grid in its own colour: only two cells of the
// grid's colour change the line between them.
void TestBoardMarks::othersKeepTheGridAsItWas() {
    BoardCanvas board(game::BoardSide::Own);
    for (int X = 1; X <= 4; ++X) {
        board.FillCell(float(X), 2, game::ColorShip);
        board.FillCell(float(X), 3, game::ColorHit);
    }
    const QImage shot = shotOf(board);
    const QRgb grid = board.palette().color(QPalette::Active, QPalette::WindowText).rgb();
    for (int k = 1; k <= 4; ++k) {
        for (int y = 0; y < 161; ++y) {
            QCOMPARE(shot.pixel(BoardCanvas::gridLinePx(k), y), grid);
        }
    }
    for (int x = 0; x < 161; ++x) {
        QCOMPARE(shot.pixel(x, BoardCanvas::gridLinePx(2)), grid);
    }
}

void TestBoardMarks::clearedStatesShowNoMarks() {
    BoardCanvas board(game::BoardSide::Opponent);
    BoardCanvas plain(game::BoardSide::Opponent);
    board.FillCell(6, 6, game::ColorHit);
    plain.FillCell(6, 6, game::ColorHit);
    board.markShot(6, 6, game::ShotOutcome::Kill);
    QVERIFY(shotOf(board) != shotOf(plain));
    board.clearCellStates();
    QCOMPARE(board.cellStates().at({6, 6}), State::NotFiredAt);
    QCOMPARE(shotOf(board), shotOf(plain));
}

QTEST_MAIN(TestBoardMarks)
#include "tst_board_marks.moc"
