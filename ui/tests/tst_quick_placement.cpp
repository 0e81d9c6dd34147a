// Laying a fleet fast, in both windows: Ctrl+R lays a random fleet without starting the game, a
// click still changes a cell of it, and dragging on «Ваше поле» paints water or clears ships,
// skipping a cell that would touch another at a corner, while a click stays exactly a click.
#include "tests/support/box_closer.h"
#include "tests/support/fleets.h"
#include "tests/support/loopback.h"
#include "tests/support/window_driver.h"
#include "tests/support/window_look.h"
#include "ui/form1.h"
#include "ui/hostwindow.h"
#include "ui/line_announcer.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

using CellXY = game::Cell;
using Cells = std::vector<CellXY>;
// A press on the first cell, the pointer moved through the others with the button held, a
// release on the last.
using Strokes = std::vector<Cells>;
using testing::centreOf;
using testing::paintOf;

// The window under test, the client or the host, with the controls a player uses.
struct Window {
    std::unique_ptr<QWidget> widget;
    testing::Controls ui;
    QString startedLine; // the game line once the fleet is placed and the game started
};

Window openWindow(bool host) {
    Window w;
    if (host) {
        w.widget = std::make_unique<HostWindow>(testing::freePort());
        w.ui = testing::Controls::of(*w.widget, QStringLiteral("cmdListen"));
        w.ui.txtRemoteIp = testing::controlOf<QLineEdit>(*w.widget, "txtLocalIp");
        w.startedLine = QStringLiteral("Ждём, когда противник расставит корабли и подключится");
    } else {
        w.widget = std::make_unique<Form1>(testing::freePort());
        w.ui = testing::Controls::of(*w.widget);
        w.startedLine = QStringLiteral("Игра начата");
    }
    w.widget->move(250, 180);
    w.widget->show();
    if (!QTest::qWaitForWindowExposed(w.widget.get())) {
        return {};
    }
    return w;
}

void randomFleetKey(QWidget* window) {
    QTest::keyClick(window, Qt::Key_R, Qt::ControlModifier);
}

// Two ship cells touching at a corner, in a board's paint.
bool cornerContact(const QByteArray& paint) {
    return testing::touchAtACorner(
        testing::gridOf(QByteArray(paint).replace('s', '1').toStdString()));
}

} // namespace

Q_DECLARE_METATYPE(Cells)
Q_DECLARE_METATYPE(Strokes)

class TestQuickPlacement : public QObject {
    Q_OBJECT

private slots:
    // Each test runs in the client's window and in the host's.
    void initTestCase_data();
    void init();
    void cleanup();

    void randomFleetIsLaidNotStarted();
    void clickChangesTheRandomFleet();
    void randomFleetOnlyWhilePlacing();
    void dragPaintsClearsAndSkips_data();
    void dragPaintsClearsAndSkips();
    void dragToTheTwentiethCellStartsTheGame();
    void clickStaysAClick();

private:
    // A press on `from`, the pointer moved through `through` with the button held, a release.
    void drag(CellXY from, const Cells& through) {
        QTest::mousePress(w.ui.pctMy, Qt::LeftButton, {}, centreOf(from));
        QPoint last = centreOf(from);
        for (const CellXY c : through) {
            last = centreOf(c);
            QTest::mouseMove(w.ui.pctMy, last);
        }
        QTest::mouseRelease(w.ui.pctMy, Qt::LeftButton, {}, last);
    }
    void click(CellXY c) { QTest::mouseClick(w.ui.pctMy, Qt::LeftButton, {}, centreOf(c)); }

    Window w;
};

void TestQuickPlacement::cleanup() {
    w = {};
}

void TestQuickPlacement::initTestCase_data() {
    QTest::addColumn<bool>("host");
    QTest::newRow("client") << false;
    QTest::newRow("host") << true;
}

void TestQuickPlacement::init() {
    QFETCH_GLOBAL(bool, host);
    w = openWindow(host);
}

void TestQuickPlacement::randomFleetIsLaidNotStarted() {
    QFETCH_GLOBAL(bool, host);
    QVERIFY(w.ui.complete());
    // The board's tooltip tells of the key and of dragging.
    QVERIFY(w.ui.pctMy->toolTip().contains(QStringLiteral("Ctrl+R")));
    QVERIFY(w.ui.pctMy->toolTip().contains(QStringLiteral("с нажатой кнопкой")));
    click({5, 5}); // replaced by the fleet

    randomFleetKey(w.widget.get());
    const QByteArray first = paintOf(w.ui.pctMy);
    QCOMPARE(first.count('s'), 20);
    QCOMPARE(first.count('.'), 80);
    QVERIFY2(!cornerContact(first), first.constData());
    // What the board tells a screen reader follows the paint, cell by cell.
    for (int i = 0; i < 100; ++i) {
        const game::CellState expected =
            first[i] == 's' ? game::CellState::OwnShip : game::CellState::Water;
        QCOMPARE(w.ui.pctMy->cellStates().at({i % 10 + 1, i / 10 + 1}), expected);
    }
    // Not started: the player looks at the fleet and starts with «Игра».
    QVERIFY(w.ui.pctMy->isEnabled());
    QVERIFY(w.ui.cmdGame->isEnabled());
    QCOMPARE(w.ui.lblGame->text(), QStringLiteral("Вы расположили все корабли! Начинайте игру!"));
    auto* announcer = w.widget->findChild<ui::access::LineAnnouncer*>();
    QVERIFY(announcer);
    // The window's status line at start, never said yet, may follow.
    QTRY_VERIFY2(announcer->announcement().startsWith(
                     QStringLiteral("Корабли расставлены случайно. Вы расположили все корабли! "
                                    "Начинайте игру!")),
                 qPrintable(announcer->announcement()));

    // Another fleet, and said again, though the game line stays as it was.
    randomFleetKey(w.widget.get());
    const QByteArray second = paintOf(w.ui.pctMy);
    QCOMPARE(second.count('s'), 20);
    QVERIFY(second != first);
    QTRY_COMPARE(announcer->announcement(), QStringLiteral("Корабли расставлены случайно."));

    // «Игра» starts the game with the fleet as it shows.
    QTest::mouseClick(w.ui.cmdGame, Qt::LeftButton);
    QVERIFY(!w.ui.pctMy->isEnabled());
    QCOMPARE(w.ui.lblGame->text(), w.startedLine);
    if (host) {
        const auto& h = static_cast<HostWindow&>(*w.widget);
        QCOMPARE(
            QByteArray::fromStdString(h.game().boardText()).replace('1', 's').replace('0', '.'),
            second);
    } else {
        const auto& f = static_cast<Form1&>(*w.widget);
        QCOMPARE(QByteArray::fromStdString(f.gameState().MyBoardText)
                     .replace('1', 's')
                     .replace('0', '.'),
                 second);
    }
}

void TestQuickPlacement::clickChangesTheRandomFleet() {
    QVERIFY(w.ui.complete());
    randomFleetKey(w.widget.get());
    const QByteArray fleet = paintOf(w.ui.pctMy);
    const int first = static_cast<int>(fleet.indexOf('s'));
    const CellXY ship{first % 10 + 1, first / 10 + 1};

    click(ship); // 19 cells: not a fleet
    QCOMPARE(testing::colourOf(w.ui.pctMy, ship), game::ColorWater);
    QVERIFY(!w.ui.cmdGame->isEnabled());
    QCOMPARE(w.ui.lblGame->text(), QStringLiteral("Располагайте корабли"));
    QVERIFY(w.ui.pctMy->isEnabled());

    click(ship); // the twentieth cell starts the game, as always
    QVERIFY(!w.ui.pctMy->isEnabled());
    QCOMPARE(paintOf(w.ui.pctMy), fleet);
    QCOMPARE(w.ui.lblGame->text(), w.startedLine);
}

void TestQuickPlacement::randomFleetOnlyWhilePlacing() {
    QVERIFY(w.ui.complete());
    testing::placeFleet(w.ui.pctMy);
    const QByteArray placed = paintOf(w.ui.pctMy);
    QVERIFY(!w.ui.pctMy->isEnabled());
    randomFleetKey(w.widget.get());
    QCOMPARE(paintOf(w.ui.pctMy), placed);
    QCOMPARE(w.ui.lblGame->text(), w.startedLine);
}

// Each row: the cells clicked first, the drags, and the own board's paint after them; no
// drag shows a box, and under twenty cells the game waits.
void TestQuickPlacement::dragPaintsClearsAndSkips_data() {
    QTest::addColumn<Cells>("clicks");
    QTest::addColumn<Strokes>("strokes");
    QTest::addColumn<QByteArray>("paint");
    // Painted from water: every water cell entered, the pressed one too; then down a column in
    // one long move: each cell crossed is painted.
    const Strokes painting{{{2, 2}, {3, 2}, {4, 2}, {5, 2}}, {{8, 1}, {8, 4}}};
    Strokes clearing = painting;
    // Cleared from a ship: every ship cell entered; water on the way stays water.
    clearing.push_back({{4, 2}, {5, 2}, {6, 2}, {7, 2}, {8, 2}, {8, 3}});
    QTest::newRow("painted from water") << Cells{} << painting
                                        << QByteArray(".......s.."
                                                      ".ssss..s.."
                                                      ".......s.."
                                                      ".......s.."
                                                      ".........."
                                                      ".........."
                                                      ".........."
                                                      ".........."
                                                      ".........."
                                                      "..........");
    QTest::newRow("cleared from a ship") << Cells{} << clearing
                                         << QByteArray(".......s.."
                                                       ".ss......."
                                                       ".........."
                                                       ".......s.."
                                                       ".........."
                                                       ".........."
                                                       ".........."
                                                       ".........."
                                                       ".........."
                                                       "..........");
    // Along row 4 above a ship: (4, 4) and (6, 4) touch it at a corner, (5, 4) at a side.
    QTest::newRow("a corner cell skipped")
        << Cells{{5, 5}} << Strokes{{{3, 4}, {4, 4}, {5, 4}, {6, 4}, {7, 4}}}
        << QByteArray(".........."
                      ".........."
                      ".........."
                      "..s.s.s..."
                      "....s....."
                      ".........."
                      ".........."
                      ".........."
                      ".........."
                      "..........");
}

void TestQuickPlacement::dragPaintsClearsAndSkips() {
    QFETCH(Cells, clicks);
    QFETCH(Strokes, strokes);
    QFETCH(QByteArray, paint);
    QVERIFY(w.ui.complete());
    testing::BoxCloser closer;
    for (const CellXY c : clicks) {
        click(c);
    }
    for (const Cells& stroke : strokes) {
        drag(stroke.front(), Cells(stroke.begin() + 1, stroke.end()));
    }
    QCOMPARE(paintOf(w.ui.pctMy), paint);
    QVERIFY(closer.boxes.isEmpty());
    // What the board tells a screen reader follows, cell by cell.
    for (int i = 0; i < 100; ++i) {
        QCOMPARE(w.ui.pctMy->cellStates().at({i % 10 + 1, i / 10 + 1}),
                 paint[i] == 's' ? game::CellState::OwnShip : game::CellState::Water);
    }
    // The count followed: twenty more cells are a fleet at the twentieth, no sooner.
    QVERIFY(!w.ui.cmdGame->isEnabled());
    QVERIFY(w.ui.pctMy->isEnabled());
}

void TestQuickPlacement::dragToTheTwentiethCellStartsTheGame() {
    QVERIFY(w.ui.complete());
    // The classic fleet without its ship of four, (1, 1) to (4, 1), by clicks; then the four by
    // a drag that goes on past the fleet's end.
    Cells others(testing::ClassicCells.begin() + 4, testing::ClassicCells.end());
    testing::placeFleet(w.ui.pctMy, others);
    QVERIFY(w.ui.pctMy->isEnabled());
    drag({1, 1}, {{2, 1}, {3, 1}, {4, 1}, {4, 2}});
    QVERIFY(!w.ui.pctMy->isEnabled());
    QCOMPARE(w.ui.lblGame->text(), w.startedLine);
    QCOMPARE(paintOf(w.ui.pctMy).replace('s', '1').replace('.', '0'), testing::MyBoard);
}

void TestQuickPlacement::clickStaysAClick() {
    QVERIFY(w.ui.complete());
    testing::BoxCloser closer;
    click({2, 2});
    // A press, a move within the cell and a release: the cell once, nothing more.
    QTest::mousePress(w.ui.pctMy, Qt::LeftButton, {}, centreOf({6, 6}));
    QTest::mouseMove(w.ui.pctMy, centreOf({6, 6}) + QPoint(3, 2));
    QTest::mouseRelease(w.ui.pctMy, Qt::LeftButton, {}, centreOf({6, 6}) + QPoint(3, 2));
    // A click at a corner of a ship still shows the box and changes nothing; nor does a move
    // after it.
    QTest::mousePress(w.ui.pctMy, Qt::LeftButton, {}, centreOf({3, 3}));
    QCOMPARE(closer.boxes.size(), 1);
    QCOMPARE(closer.boxes[0].text, QStringLiteral("Неправильная расстановка!"));
    QTest::mouseMove(w.ui.pctMy, centreOf({4, 3}));
    QTest::mouseRelease(w.ui.pctMy, Qt::LeftButton, {}, centreOf({4, 3}));
    // A click on a ship cell takes it back.
    click({6, 6});
    QByteArray expected(100, '.');
    expected[11] = 's';
    QCOMPARE(paintOf(w.ui.pctMy), expected);
    QCOMPARE(closer.boxes.size(), 1);
}

QTEST_MAIN(TestQuickPlacement)
#include "tst_quick_placement.moc"
