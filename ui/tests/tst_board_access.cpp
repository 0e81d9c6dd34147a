// The boards to assistive technology: each a table of 100 cells named by where they are and what
// is known of them, through a game played by the real window against a scripted server; headers,
// lookups that never give nothing, cells kept by id and dropped with their board, the aim as the
// current cell, and the press action as a click. What reaches a screen reader over the real bus
// (the focus following the aim, names that change, the game line) is tst_atspi's.
#include "tests/support/box_closer.h"
#include "tests/support/window_and_server.h"
#include "ui/boardcanvas.h"
#include "ui/cell_name.h"
#include "ui/form1.h"
#include "ui/line_announcer.h"
#include "ui/texts.h"

#include <QAccessible>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <vector>

namespace {

using Cell = game::Cell;

QAccessibleInterface* tableOf(QWidget* board) {
    return QAccessible::queryAccessibleInterface(board);
}

QString nameAt(QWidget* board, Cell c) {
    QAccessibleInterface* cell = tableOf(board)->tableInterface()->cellAt(c.Y - 1, c.X - 1);
    return cell == nullptr ? QStringLiteral("<none>") : cell->text(QAccessible::Name);
}

// The cell a name starts with, «Б5: …» → (2, 5).
Cell cellOfName(const QString& name) {
    const QString place = name.section(texts::access::NameSeparator, 0, 0);
    return {int(texts::access::ColumnLetters.indexOf(place.at(0))) + 1, place.mid(1).toInt()};
}

} // namespace

class TestBoardAccess : public QObject, protected testing::WindowAndServer {
    Q_OBJECT
    bool activate() {
        form->activateWindow();
        return QTest::qWaitForWindowActive(form.get());
    }

private slots:
    void init() { QVERIFY(open()); }
    void cleanup() { close(); }

    void namesFollowTheGame_data();
    void namesFollowTheGame();
    void cellNamesOfEveryState_data();
    void cellNamesOfEveryState();
    void boardsAreTablesOfTheirCells();
    void everyLookupGivesACell();
    void cellsAreKeptAndDroppedWithTheirBoard();
    void aimIsTheCurrentCell();
    void pressActionFiresLikeAClick();
    void pressActionOnADisabledBoardDoesNothing();
    void linesThatChangeTogetherAreSaidTogether();
    void cellAKeyChangedIsSaid();
};

// Each row plays steps against the scripted server: "fire X,Y" clicks the opponent's board,
// anything else is a report the server writes. Then each expected name must be the cell's, on
// «me» (the own board) or «him».
void TestBoardAccess::namesFollowTheGame_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("mine");
    QTest::addColumn<QStringList>("his");

    QTest::newRow("before the first shot")
        << QStringList{} << QStringList{"А1: ваш корабль", "А2: вода", "К5: ваш корабль"}
        << QStringList{"А1: не стреляли", "К10: не стреляли"};
    QTest::newRow("our hit and our miss")
        << QStringList{"fire 1,1", "fire 2,2"} << QStringList{"А1: ваш корабль"}
        << QStringList{"А1: попадание", "Б2: промах", "Б1: не стреляли"};
    QTest::newRow("a kill sinks every cell of its ship")
        << QStringList{"fire 10,1", "fire 6,1", "fire 7,1", "fire 1,1"} << QStringList{}
        << QStringList{"К1: корабль потоплен", "Е1: корабль потоплен", "Ж1: корабль потоплен",
                       "А1: попадание", "Б1: не стреляли"};
    QTest::newRow("the opponent's shots on the own board")
        << QStringList{"fire 2,2", "N 5, 2", "fire 3,2", "R 1, 1", "Y 10, 5", "R 2, 1", "R 3, 1"}
        << QStringList{"Д2: промах",      "А1: попадание",        "Б1: попадание",  "В1: попадание",
                       "Г1: ваш корабль", "К5: корабль потоплен", "З5: ваш корабль"}
        << QStringList{"Б2: промах", "В2: промах"};
    QTest::newRow("the opponent's kill sinks the hit ship")
        << QStringList{"fire 2,2", "R 1, 1", "R 2, 1", "R 3, 1", "Y 4, 1"}
        << QStringList{"А1: корабль потоплен", "Г1: корабль потоплен", "Е1: ваш корабль"}
        << QStringList{};
    QStringList loss{"fire 2,2"};
    for (const Cell& c : testing::ClassicCells) {
        loss << QStringLiteral("%1 %2, %3")
                    .arg(c == testing::ClassicCells.back() ? 'Y' : 'R')
                    .arg(c.X)
                    .arg(c.Y);
    }
    QTest::newRow("a loss shows the opponent's ships")
        << loss << QStringList{"А1: попадание", "К5: корабль потоплен", "А2: вода"}
        << QStringList{"А1: корабль противника", "Б2: промах", "А2: не стреляли",
                       "К10: корабль противника"};
}

void TestBoardAccess::namesFollowTheGame() {
    QFETCH(QStringList, steps);
    QFETCH(QStringList, mine);
    QFETCH(QStringList, his);
    testing::ServerPeer* peer = openGame();
    QVERIFY(peer);
    for (const QString& step : steps) {
        if (step.startsWith(QLatin1String("fire "))) {
            const QStringList xy = step.mid(5).split(',');
            QVERIFY2(ui.pctHim->isEnabled(), qPrintable(step));
            fire({xy[0].toInt(), xy[1].toInt()});
        } else {
            QVERIFY(deliver(peer, step.toLatin1()));
        }
    }
    for (const QString& name : mine) {
        QCOMPARE(nameAt(ui.pctMy, cellOfName(name)), name);
    }
    for (const QString& name : his) {
        QCOMPARE(nameAt(ui.pctHim, cellOfName(name)), name);
    }
}

void TestBoardAccess::cellNamesOfEveryState_data() {
    QTest::addColumn<int>("X");
    QTest::addColumn<int>("Y");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("name");
    using S = game::CellState;
    QTest::newRow("water") << 2 << 5 << int(S::Water) << "Б5: вода";
    QTest::newRow("own ship") << 2 << 5 << int(S::OwnShip) << "Б5: ваш корабль";
    QTest::newRow("hit") << 2 << 5 << int(S::Hit) << "Б5: попадание";
    QTest::newRow("miss") << 2 << 5 << int(S::Miss) << "Б5: промах";
    QTest::newRow("sunk") << 2 << 5 << int(S::Sunk) << "Б5: корабль потоплен";
    QTest::newRow("not fired at") << 2 << 5 << int(S::NotFiredAt) << "Б5: не стреляли";
    QTest::newRow("shown after a loss") << 2 << 5 << int(S::ShipShown) << "Б5: корабль противника";
    QTest::newRow("the first corner") << 1 << 1 << int(S::Water) << "А1: вода";
    QTest::newRow("И is the ninth, К the tenth") << 9 << 10 << int(S::Miss) << "И10: промах";
    QTest::newRow("the last corner") << 10 << 10 << int(S::Hit) << "К10: попадание";
}

void TestBoardAccess::cellNamesOfEveryState() {
    QFETCH(int, X);
    QFETCH(int, Y);
    QFETCH(int, state);
    QFETCH(QString, name);
    QCOMPARE(ui::cellName({X, Y}, game::CellState(state)), name);
    ui.pctMy->setCellState({X, Y}, game::CellState(state));
    QCOMPARE(nameAt(ui.pctMy, {X, Y}), name);
}

void TestBoardAccess::boardsAreTablesOfTheirCells() {
    const QStringList columns{"А", "Б", "В", "Г", "Д", "Е", "Ж", "З", "И", "К"};
    for (BoardCanvas* board : {ui.pctMy, ui.pctHim}) {
        QAccessibleInterface* table = tableOf(board);
        QVERIFY(table);
        QCOMPARE(table->role(), QAccessible::Table);
        QCOMPARE(table->text(QAccessible::Name), board == ui.pctMy ? texts::Label4 : texts::Label5);
        QAccessibleTableInterface* t = table->tableInterface();
        QVERIFY(t);
        QCOMPARE(t->rowCount(), 10);
        QCOMPARE(t->columnCount(), 10);
        QCOMPARE(table->childCount(), 100);
        for (int i = 0; i < 100; ++i) {
            QAccessibleInterface* cell = table->child(i);
            QVERIFY(cell);
            QCOMPARE(cell->role(), QAccessible::Cell);
            QCOMPARE(table->indexOfChild(cell), i);
            QCOMPARE(cell->parent(), table);
            QAccessibleTableCellInterface* c = cell->tableCellInterface();
            QVERIFY(c);
            QCOMPARE(c->rowIndex(), i / 10);
            QCOMPARE(c->columnIndex(), i % 10);
            QCOMPARE(c->table(), table);
            QCOMPARE(c->columnHeaderCells().size(), 1);
            QCOMPARE(c->columnHeaderCells().first()->text(QAccessible::Name), columns[i % 10]);
            QCOMPARE(c->columnHeaderCells().first()->role(), QAccessible::ColumnHeader);
            QCOMPARE(c->rowHeaderCells().first()->text(QAccessible::Name),
                     QString::number(i / 10 + 1));
            // The cell's square on the screen, where a click would land.
            const QRect square = cell->rect();
            QVERIFY(!square.isEmpty());
            QCOMPARE(table->childAt(square.center().x(), square.center().y()), cell);
        }
        for (int k = 0; k < 10; ++k) {
            QCOMPARE(t->columnDescription(k), columns[k]);
            QCOMPARE(t->rowDescription(k), QString::number(k + 1));
        }
    }
}

// A screen reader that asks for a row or column off the board, or a child past the last, must
// never get nothing where it expects a cell.
void TestBoardAccess::everyLookupGivesACell() {
    QAccessibleTableInterface* t = tableOf(ui.pctHim)->tableInterface();
    for (auto [row, column] : {std::pair{-1, 0}, {0, -1}, {10, 3}, {3, 10}, {1000, -1000}}) {
        QAccessibleInterface* cell = t->cellAt(row, column);
        QVERIFY(cell);
        QVERIFY(cell->tableCellInterface());
        QVERIFY(cell->tableCellInterface()->columnHeaderCells().size() == 1);
    }
    QCOMPARE(t->cellAt(-5, 20)->tableCellInterface()->columnIndex(), 9);
    QCOMPARE(t->selectedCellCount(), 1);
    QCOMPARE(t->selectedCells().size(), 1);
    QVERIFY(t->selectedCells().first());
    QCOMPARE(tableOf(ui.pctHim)->child(100), nullptr);
    QCOMPARE(tableOf(ui.pctHim)->child(-1), nullptr);
}

void TestBoardAccess::cellsAreKeptAndDroppedWithTheirBoard() {
    auto board = std::make_unique<BoardCanvas>(game::BoardSide::Opponent);
    QAccessibleInterface* table = tableOf(board.get());
    QAccessibleInterface* cell = table->child(42);
    QAccessibleInterface* header = cell->tableCellInterface()->columnHeaderCells().first();
    const QAccessible::Id cellId = QAccessible::uniqueId(cell);
    const QAccessible::Id headerId = QAccessible::uniqueId(header);
    // The same cell every time, by any way asked.
    QCOMPARE(table->child(42), cell);
    QCOMPARE(table->tableInterface()->cellAt(4, 2), cell);
    QCOMPARE(QAccessible::accessibleInterface(cellId), cell);
    QVERIFY(cell->isValid());
    board.reset();
    QCOMPARE(QAccessible::accessibleInterface(cellId), nullptr);
    QCOMPARE(QAccessible::accessibleInterface(headerId), nullptr);
}

void TestBoardAccess::aimIsTheCurrentCell() {
    QVERIFY(openGame());
    QVERIFY(activate());
    ui.pctHim->setFocus(Qt::TabFocusReason);
    QVERIFY(ui.pctHim->hasFocus());
    QAccessibleInterface* table = tableOf(ui.pctHim);
    QCOMPARE(table->focusChild(), table->child(0));
    QVERIFY(table->child(0)->state().focused);
    QVERIFY(table->child(0)->state().selected);
    QTest::keyClick(ui.pctHim, Qt::Key_Right);
    QTest::keyClick(ui.pctHim, Qt::Key_Down);
    QCOMPARE(table->focusChild(), table->child(11));
    QVERIFY(table->child(11)->state().focused);
    QVERIFY(!table->child(0)->state().focused);
    QVERIFY(!table->child(0)->state().selected);
    QCOMPARE(table->tableInterface()->selectedCells(), QList{table->child(11)});
    QVERIFY(table->child(11)->tableCellInterface()->isSelected());
    ui.txtRemoteIp->setFocus();
    QCOMPARE(table->focusChild(), nullptr);
    QVERIFY(!table->child(11)->state().focused);
}

void TestBoardAccess::pressActionFiresLikeAClick() {
    testing::ServerPeer* peer = openGame();
    QVERIFY(peer);
    QAccessibleInterface* cell = tableOf(ui.pctHim)->tableInterface()->cellAt(0, 0);
    QAccessibleActionInterface* action = cell->actionInterface();
    QVERIFY(action);
    QCOMPARE(action->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
    QSignalSpy clicks(ui.pctHim, &BoardCanvas::MouseDown);
    action->doAction(QAccessibleActionInterface::pressAction());
    QTRY_COMPARE(clicks.size(), 1);
    QCOMPARE(clicks.first().at(0).toInt(), 1); // the left button
    QCOMPARE(game::cellAt(clicks.first().at(2).toFloat(), clicks.first().at(3).toFloat()),
             (Cell{1, 1}));
    QVERIFY(peer->receivedAtLeast(testing::MyBoard.size() + 6));
    QVERIFY(peer->received.endsWith(" 1, 1"));
    QCOMPARE(cell->text(QAccessible::Name), QStringLiteral("А1: попадание"));
    QCOMPARE(ui.lblGame->text(), texts::YouWounded);
    // Pressed again, the cell says it was fired at, by its box, as a second click does.
    testing::BoxCloser closer;
    action->doAction(QAccessibleActionInterface::pressAction());
    QTRY_COMPARE(clicks.size(), 2);
    QCOMPARE(form->gameState().ShotCount, 1);
}

void TestBoardAccess::pressActionOnADisabledBoardDoesNothing() {
    QVERIFY(!ui.pctHim->isEnabled());
    QAccessibleInterface* cell = tableOf(ui.pctHim)->child(55);
    QVERIFY(cell->state().disabled);
    QSignalSpy clicks(ui.pctHim, &BoardCanvas::MouseDown);
    cell->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTest::qWait(50);
    QCOMPARE(clicks.size(), 0);
    QCOMPARE(form->gameState().ShotCount, 0);
}

// Readers speak a name change only where their focus is, and no cell's at all, so the game line's
// and the status line's news, with the cell each shot landed on, is also a notification's name,
// all at once when they change together.
void TestBoardAccess::linesThatChangeTogetherAreSaidTogether() {
    auto* announcer = form->findChild<ui::access::LineAnnouncer*>();
    QVERIFY(announcer);
    QAccessibleInterface* notification = QAccessible::queryAccessibleInterface(announcer);
    QCOMPARE(notification->role(), QAccessible::Notification);
    testing::ServerPeer* peer = openGame();
    QVERIFY(peer);
    QTRY_COMPARE(announcer->announcement(),
                 texts::YourMove + ". " + texts::StatusOpponentConnected + ".");
    QCOMPARE(notification->text(QAccessible::Name), announcer->announcement());
    // A miss: the game line, where it landed, and the status line's «Отправлены данные».
    fire({2, 2});
    QTRY_COMPARE(announcer->announcement(),
                 texts::YouMissed + " Б2: промах. " + texts::StatusSent + ".");
    // The opponent's hit changes the game line alone; the status line, unchanged, is no news.
    QVERIFY(deliver(peer, "R 1, 3"));
    QTRY_COMPARE(announcer->announcement(), texts::OpponentWounded + ". А3: попадание.");
    QVERIFY(deliver(peer, "N 5, 5"));
    QTRY_COMPARE(announcer->announcement(), texts::OpponentMissed + ". Д5: промах.");
    // A kill names the cell fired at, not every cell of the ship.
    fire({10, 1});
    QTRY_COMPARE(announcer->announcement(), texts::YouSank + " К1: корабль потоплен.");
}

// A reader says no cell's new name, so the cell that Space or Return just changed is said by the
// notification; a press that changes nothing says nothing, and a shot's cell is said once.
void TestBoardAccess::cellAKeyChangedIsSaid() {
    close();
    QVERIFY(open(false));
    auto* announcer = form->findChild<ui::access::LineAnnouncer*>();
    QVERIFY(announcer);
    ui.pctMy->setFocus(Qt::TabFocusReason);
    QTest::keyClick(ui.pctMy, Qt::Key_Right);
    QTest::keyClick(ui.pctMy, Qt::Key_Space);
    // The status line's first text, not said before, comes with it.
    QTRY_COMPARE(announcer->announcement(), QStringLiteral("Б1: ваш корабль. Готов."));
    QTest::keyClick(ui.pctMy, Qt::Key_Return);
    QTRY_COMPARE(announcer->announcement(), QStringLiteral("Б1: вода."));
    QTest::keyClick(ui.pctMy, Qt::Key_Space);
    QTRY_COMPARE(announcer->announcement(), QStringLiteral("Б1: ваш корабль."));
    {
        // В2 touches Б1 at a corner: the box, and no news.
        testing::BoxCloser closer;
        QTest::keyClick(ui.pctMy, Qt::Key_Down);
        QTest::keyClick(ui.pctMy, Qt::Key_Right);
        QTest::keyClick(ui.pctMy, Qt::Key_Space);
        QCOMPARE(closer.boxes.size(), 1);
        QTest::qWait(50);
        QCOMPARE(announcer->announcement(), QStringLiteral("Б1: ваш корабль."));
    }

    close();
    QVERIFY(open());
    announcer = form->findChild<ui::access::LineAnnouncer*>();
    QVERIFY(openGame());
    ui.pctHim->setFocus(Qt::TabFocusReason);
    QTest::keyClick(ui.pctHim, Qt::Key_Space);
    QTRY_VERIFY(announcer->announcement().contains(QStringLiteral("А1: ")));
    QCOMPARE(announcer->announcement().count(QStringLiteral("А1: ")), 1);
}

QTEST_MAIN(TestBoardAccess)
#include "tst_board_access.moc"
