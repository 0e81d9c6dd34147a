// The board surface: what FillCell paints, what ColorAt reads back, the grid above the picture,
// the clicks it reports and the aiming cursor.
#include "ui/boardcanvas.h"

#include <QBitmap>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <limits>

namespace {

constexpr float Inf = std::numeric_limits<float>::infinity();
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// A colour of its own for every cell, so a read from the wrong cell cannot pass.
std::int32_t cellColour(int X, int Y) {
    return 0x00102030 + X * 0x000100 + Y * 0x010000;
}

void paintAllCells(BoardCanvas& board) {
    for (int Y = 1; Y <= 10; ++Y) {
        for (int X = 1; X <= 10; ++X) {
            board.FillCell(static_cast<float>(X), static_cast<float>(Y), cellColour(X, Y));
        }
    }
}

// Points of [k - 1, k) along one axis: both ends (the low one on the grid line), the middle, and
// points close to the pixel columns that straddle a line.
QList<float> pointsOfCell(int k) {
    const auto lo = static_cast<float>(k - 1);
    const auto hi = static_cast<float>(k);
    QList<float> points{
        lo,         std::nextafter(lo, hi), lo + 0.01f, lo + 0.07f, lo + 0.5f, hi - 0.07f,
        hi - 0.01f, std::nextafter(hi, lo)};
    for (int i = 1; i < 32; ++i) {
        points.append(lo + static_cast<float>(i) / 32.0f);
    }
    return points;
}

QRgb gridRgb(const QWidget& w) {
    return w.palette().color(QPalette::Active, QPalette::WindowText).rgb();
}

} // namespace

class TestBoard : public QObject {
    Q_OBJECT

private slots:
    void startsAllWater();
    void everyPointOfACellReadsThatCell();
    void refillingACellReplacesItsColour();
    void offTheSurfaceReadsNoColor_data();
    void offTheSurfaceReadsNoColor();
    void oddSquaresClipOrDoNothing_data();
    void oddSquaresClipOrDoNothing();
    void gridIsDrawnAbovePaintedCells();
    void disabledBoardLooksTheSame();
    void paintSurvivesHideAndShow();
    void pressReportsTheCellUnderThePixel();
    void pressReportsButtonAndShift_data();
    void pressReportsButtonAndShift();
    void disabledBoardReportsNothing();
    void aimingCursorMatchesItsTable();
};

void TestBoard::startsAllWater() {
    BoardCanvas board;
    QCOMPARE(board.size(), QSize(161, 161));
    QCOMPARE(board.picture().size(), QSize(161, 161));
    for (int Y = 1; Y <= 10; ++Y) {
        for (int X = 1; X <= 10; ++X) {
            QCOMPARE(board.ColorAt(X - 0.5f, Y - 0.5f), game::ColorWater);
        }
    }
}

// The corner-contact rule and the capture read cells at arbitrary points, lines included: a point
// on a line belongs to the cell right of or below it, and the grid colour never shows.
void TestBoard::everyPointOfACellReadsThatCell() {
    BoardCanvas board;
    paintAllCells(board);
    for (int Y = 1; Y <= 10; ++Y) {
        for (int X = 1; X <= 10; ++X) {
            for (float y : pointsOfCell(Y)) {
                for (float x : pointsOfCell(X)) {
                    if (board.ColorAt(x, y) != cellColour(X, Y)) {
                        QFAIL(qPrintable(QStringLiteral("(%1, %2) does not read cell (%3, %4)")
                                             .arg(double(x), 0, 'g', 9)
                                             .arg(double(y), 0, 'g', 9)
                                             .arg(X)
                                             .arg(Y)));
                    }
                }
            }
        }
    }
}

void TestBoard::refillingACellReplacesItsColour() {
    BoardCanvas board;
    board.FillCell(4, 7, game::ColorShip);
    QCOMPARE(board.ColorAt(3.0f, 6.0f), game::ColorShip);
    board.FillCell(4, 7, game::ColorWater);
    QCOMPARE(board.ColorAt(3.0f, 6.0f), game::ColorWater);
    QCOMPARE(board.ColorAt(3.99f, 6.99f), game::ColorWater);
    // The neighbours never saw any of it.
    QCOMPARE(board.ColorAt(2.99f, 6.5f), game::ColorWater);
    QCOMPARE(board.ColorAt(4.0f, 6.5f), game::ColorWater);
}

void TestBoard::offTheSurfaceReadsNoColor_data() {
    QTest::addColumn<float>("x");
    QTest::addColumn<float>("y");
    QTest::newRow("left of the board") << -0.5f << 3.5f;
    QTest::newRow("right of the board") << 10.2f << 3.5f;
    QTest::newRow("on the bottom edge line") << 3.5f << 10.0f;
    QTest::newRow("on the right edge line") << 10.0f << 0.0f;
    QTest::newRow("just above the board") << 5.0f << -std::numeric_limits<float>::denorm_min();
    QTest::newRow("NaN") << NaN << 1.0f;
    QTest::newRow("infinity") << 1.0f << Inf;
    QTest::newRow("minus infinity") << -Inf << 1.0f;
    QTest::newRow("huge") << 1e30f << 1e30f;
}

void TestBoard::offTheSurfaceReadsNoColor() {
    QFETCH(float, x);
    QFETCH(float, y);
    BoardCanvas board;
    paintAllCells(board);
    QCOMPARE(board.ColorAt(x, y), game::NoColor);
}

// Incoming messages pass their numbers straight to FillCell. Whatever arrives, only pixels of
// the square that lie on the surface change; the rest of the picture stays water.
void TestBoard::oddSquaresClipOrDoNothing_data() {
    QTest::addColumn<float>("X");
    QTest::addColumn<float>("Y");
    QTest::addColumn<QRect>("changed"); // pixels expected to take the colour

    const QRect none;
    QTest::newRow("whole cell") << 3.0f << 2.0f << QRect(QPoint(32, 16), QPoint(47, 31));
    QTest::newRow("last cell takes the edge column")
        << 10.0f << 10.0f << QRect(QPoint(144, 144), QPoint(160, 160));
    QTest::newRow("fractional") << 3.5f << 4.5f << QRect(QPoint(40, 56), QPoint(55, 71));
    QTest::newRow("half off the left") << 0.5f << 1.0f << QRect(QPoint(0, 0), QPoint(7, 15));
    QTest::newRow("half off the bottom right")
        << 10.5f << 10.5f << QRect(QPoint(152, 152), QPoint(160, 160));
    QTest::newRow("column 0, wholly left") << 0.0f << 5.0f << none;
    QTest::newRow("column 11, wholly right") << 11.0f << 5.0f << none;
    QTest::newRow("row -3") << 5.0f << -3.0f << none;
    QTest::newRow("NaN column") << NaN << 5.0f << none;
    QTest::newRow("NaN row") << 5.0f << NaN << none;
    QTest::newRow("infinite column") << Inf << 5.0f << none;
    QTest::newRow("minus infinite row") << 5.0f << -Inf << none;
    QTest::newRow("largest float") << std::numeric_limits<float>::max() << 5.0f << none;
    QTest::newRow("lowest float") << 5.0f << std::numeric_limits<float>::lowest() << none;
    // A square from just above -1 to just above 0 reaches into no pixel column.
    QTest::newRow("tiny") << std::numeric_limits<float>::denorm_min() << 1.0f << none;
}

void TestBoard::oddSquaresClipOrDoNothing() {
    QFETCH(float, X);
    QFETCH(float, Y);
    QFETCH(QRect, changed);
    BoardCanvas board;
    board.FillCell(X, Y, game::ColorHit);
    const QImage& picture = board.picture();
    const QRgb hit = qColorOf(game::ColorHit).rgb();
    const QRgb water = qColorOf(game::ColorWater).rgb();
    for (int py = 0; py < picture.height(); ++py) {
        for (int px = 0; px < picture.width(); ++px) {
            const QRgb expected = changed.contains(px, py) ? hit : water;
            if (picture.pixel(px, py) != expected) {
                QFAIL(qPrintable(QStringLiteral("pixel (%1, %2) is wrong").arg(px).arg(py)));
            }
        }
    }
}

// The grid lies above the picture: over a painted cell the line pixels show the text colour, the
// cell's inside shows its paint, and the lines for x = 10 and y = 10 sit on pixel 160.
void TestBoard::gridIsDrawnAbovePaintedCells() {
    BoardCanvas board;
    paintAllCells(board);
    const QImage shot = board.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shot.size(), QSize(161, 161));
    const QRgb grid = gridRgb(board);

    QList<int> lines;
    for (int k = 0; k <= 10; ++k) {
        lines.append(BoardCanvas::gridLinePx(k));
    }
    QCOMPARE(lines, (QList<int>{0, 16, 32, 48, 64, 80, 96, 112, 128, 144, 160}));

    for (int p = 0; p < 161; ++p) {
        const bool onLine = lines.contains(p);
        // Column p along the middle of row 5, and row p along the middle of column 5.
        QCOMPARE(shot.pixel(p, 72) == grid, onLine);
        QCOMPARE(shot.pixel(72, p) == grid, onLine);
    }
    // The inside of a cell shows its own colour, under which the picture keeps it too.
    QCOMPARE(shot.pixel(40, 24), qColorOf(cellColour(3, 2)).rgb());
    QCOMPARE(shot.pixel(152, 152), qColorOf(cellColour(10, 10)).rgb());
    QCOMPARE(board.picture().pixel(32, 16), qColorOf(cellColour(3, 2)).rgb());
    QCOMPARE(board.picture().pixel(160, 160), qColorOf(cellColour(10, 10)).rgb());
}

void TestBoard::disabledBoardLooksTheSame() {
    BoardCanvas enabled;
    BoardCanvas disabled;
    disabled.setEnabled(false);
    for (BoardCanvas* b : {&enabled, &disabled}) {
        b->FillCell(2, 2, game::ColorShip);
        b->FillCell(5, 9, game::ColorHit);
    }
    QCOMPARE(disabled.grab().toImage(), enabled.grab().toImage());
}

void TestBoard::paintSurvivesHideAndShow() {
    QWidget window;
    auto* board = new BoardCanvas(&window);
    board->setFocusPolicy(Qt::NoFocus); // the aim of a focused board is no part of this
    window.resize(200, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    paintAllCells(*board);
    const QImage before = board->grab().toImage();

    window.hide();
    window.showMinimized();
    window.showNormal();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(board->grab().toImage(), before);
    for (int Y = 1; Y <= 10; ++Y) {
        for (int X = 1; X <= 10; ++X) {
            QCOMPARE(board->ColorAt(X - 1.0f, Y - 1.0f), cellColour(X, Y));
        }
    }
}

// A press on any pixel names the cell whose paint covers that pixel, so what the player sees
// under the pointer is what a click acts on; a press on the line x = 3 gives column 4.
void TestBoard::pressReportsTheCellUnderThePixel() {
    BoardCanvas board;
    QSignalSpy spy(&board, &BoardCanvas::MouseDown);
    paintAllCells(board);
    for (int p = 0; p < 161; ++p) {
        QTest::mousePress(&board, Qt::LeftButton, {}, QPoint(p, 160 - p));
        QCOMPARE(spy.size(), 1);
        const float x = spy.at(0).at(2).toFloat();
        const float y = spy.at(0).at(3).toFloat();
        spy.clear();
        QVERIFY(x >= 0.0f && x < 10.0f && y >= 0.0f && y < 10.0f);
        QCOMPARE(board.ColorAt(x, y), bbggrrOf(board.picture().pixel(p, 160 - p)));
    }

    QTest::mousePress(&board, Qt::LeftButton, {}, QPoint(BoardCanvas::gridLinePx(3), 5));
    QCOMPARE(std::floor(spy.at(0).at(2).toFloat()) + 1, 4.0f);
    QTest::mousePress(&board, Qt::LeftButton, {}, QPoint(BoardCanvas::gridLinePx(3) - 1, 5));
    QCOMPARE(std::floor(spy.at(1).at(2).toFloat()) + 1, 3.0f);
}

void TestBoard::pressReportsButtonAndShift_data() {
    QTest::addColumn<Qt::MouseButton>("qtButton");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("shift");
    QTest::newRow("left") << Qt::LeftButton << Qt::KeyboardModifiers() << 1 << 0;
    QTest::newRow("right with shift")
        << Qt::RightButton << Qt::KeyboardModifiers(Qt::ShiftModifier) << 2 << 1;
    QTest::newRow("middle with ctrl and alt")
        << Qt::MiddleButton << Qt::KeyboardModifiers(Qt::ControlModifier | Qt::AltModifier) << 4
        << 6;
}

void TestBoard::pressReportsButtonAndShift() {
    QFETCH(Qt::MouseButton, qtButton);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(int, button);
    QFETCH(int, shift);
    BoardCanvas board;
    QSignalSpy spy(&board, &BoardCanvas::MouseDown);
    QTest::mouseClick(&board, qtButton, modifiers, QPoint(100, 30));
    QCOMPARE(spy.size(), 1); // the release is not an event of the board
    QCOMPARE(spy.at(0).at(0).toInt(), button);
    QCOMPARE(spy.at(0).at(1).toInt(), shift);
    QCOMPARE(std::floor(spy.at(0).at(2).toFloat()), 6.0f);
    QCOMPARE(std::floor(spy.at(0).at(3).toFloat()), 1.0f);
}

void TestBoard::disabledBoardReportsNothing() {
    BoardCanvas board;
    QSignalSpy spy(&board, &BoardCanvas::MouseDown);
    board.setEnabled(false);
    QTest::mouseClick(&board, Qt::LeftButton, {}, QPoint(50, 50));
    QTest::mouseClick(&board, Qt::RightButton, {}, QPoint(50, 50));
    board.setEnabled(true);
    QCoreApplication::processEvents();
    QCOMPARE(spy.size(), 0); // nothing queued, nothing replayed
    QTest::mouseClick(&board, Qt::LeftButton, {}, QPoint(50, 50));
    QCOMPARE(spy.size(), 1);
}

void TestBoard::aimingCursorMatchesItsTable() {
    const QCursor cursor = BoardCanvas::aimingCursor();
    QCOMPARE(cursor.shape(), Qt::BitmapCursor);
    QCOMPARE(cursor.hotSpot(), QPoint(8, 8));
    const QImage shape = cursor.bitmap().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage mask = cursor.mask().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shape.size(), QSize(16, 16));

    // The black pixels, row by row, as first and last column of each stretch.
    const QList<QList<int>> black = {{},
                                     {},
                                     {},
                                     {},
                                     {4, 6, 9, 11},
                                     {4, 4, 11, 11},
                                     {4, 4, 7, 8, 11, 11},
                                     {6, 9},
                                     {6, 9},
                                     {4, 4, 7, 8, 11, 11},
                                     {4, 4, 11, 11},
                                     {4, 6, 9, 11},
                                     {},
                                     {},
                                     {},
                                     {}};
    for (int row = 0; row < 16; ++row) {
        for (int column = 0; column < 16; ++column) {
            bool set = false;
            for (qsizetype i = 0; i + 1 < black[row].size(); i += 2) {
                set = set || (column >= black[row][i] && column <= black[row][i + 1]);
            }
            const QRgb expected = set ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
            QCOMPARE(shape.pixel(column, row), expected);
            QCOMPARE(mask.pixel(column, row), expected); // everything else is transparent
        }
    }
}

QTEST_MAIN(TestBoard)
#include "tst_board.moc"
