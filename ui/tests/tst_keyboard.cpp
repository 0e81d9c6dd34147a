// Playing without a mouse: the aim a focused board draws above its picture, the keys that move it,
// Space and Return as a press at its cell's centre, Tab still leaving the boards, and a whole
// fleet placed and a shot fired with keys alone.
#include "tests/support/box_closer.h"
#include "tests/support/loopback.h"
#include "tests/support/loopback_server.h"
#include "tests/support/window_and_server.h"
#include "tests/support/window_driver.h"
#include "ui/boardcanvas.h"
#include "ui/form1.h"
#include "ui/texts.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace {

using CellXY = game::Cell;

// A board and a line edit beside it in a window of their own, so that focus can come and go.
struct Stage {
    Stage() {
        board = new BoardCanvas(&window);
        other = new QLineEdit(&window);
        other->move(0, 170);
        window.resize(200, 200);
        window.show();
        window.activateWindow();
    }
    bool ready() { return QTest::qWaitForWindowActive(&window); }
    QImage shot() const { return board->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    QWidget window;
    BoardCanvas* board = nullptr;
    QLineEdit* other = nullptr;
};

// The pixels of `image` in the aim's colour.
QList<QPoint> aimPixels(const QImage& image) {
    QList<QPoint> found;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) == BoardCanvas::AimRgb) {
                found.append({x, y});
            }
        }
    }
    return found;
}

// The outline of a cell, two pixels thick, grid lines included.
QList<QPoint> outlineOf(QPoint cell) {
    const QRect r = BoardCanvas::aimRect(cell);
    QList<QPoint> points;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            const bool edge =
                x <= r.left() + 1 || x >= r.right() - 1 || y <= r.top() + 1 || y >= r.bottom() - 1;
            if (edge) {
                points.append({x, y});
            }
        }
    }
    return points;
}

} // namespace

class TestKeyboard : public QObject {
    Q_OBJECT
private slots:
    void aimShowsOnlyWithFocus();
    void aimIsForTheKeyboardOnly();
    void keysMoveTheAim_data();
    void keysMoveTheAim();
    void keyPressIsAClickAtTheCentre_data();
    void keyPressIsAClickAtTheCentre();
    void heldKeyIsOnePress();
    void keyThatClosedABoxPressesAgain_data();
    void keyThatClosedABoxPressesAgain();
    void lockedBoardGetsTheFocusBack();
    void tabLeavesTheBoards();
    void buttonDisabledByAClickShowsNoAim();
    void everyFirstMoveTakesTheFocus();
    void wholeGameWithKeysAlone();

private:
    // A key to whatever has the focus, as the keyboard would deliver it.
    static void key(Qt::Key k, Qt::KeyboardModifiers mods = {}) {
        QTest::keyClick(QApplication::focusWidget(), k, mods);
    }
    // Moves the focused board's aim from the top left cell to `c` and presses Space there.
    static void pressWithKeys(CellXY c) {
        key(Qt::Key_Home);
        key(Qt::Key_PageUp);
        for (int i = 1; i < c.X; ++i) {
            key(Qt::Key_Right);
        }
        for (int i = 1; i < c.Y; ++i) {
            key(Qt::Key_Down);
        }
        key(Qt::Key_Space);
    }
};

// The aim lies above the picture like the grid: ColorAt never reads it, and without focus the
// board looks exactly as one without an aim.
void TestKeyboard::aimShowsOnlyWithFocus() {
    Stage stage;
    QVERIFY(stage.ready());
    stage.other->setFocus();
    BoardCanvas plain; // never shown, so never focused
    const QImage unfocused = stage.shot();
    QCOMPARE(unfocused, plain.grab().toImage().convertToFormat(QImage::Format_RGB32));
    QVERIFY(aimPixels(unfocused).isEmpty());

    stage.board->FillCell(1, 1, game::ColorShip);
    stage.board->FillCell(2, 1, game::ColorHit);
    key(Qt::Key_Tab);
    QVERIFY(stage.board->hasFocus());
    QCOMPARE(aimPixels(stage.shot()), outlineOf({0, 0}));
    key(Qt::Key_Right);
    QCOMPARE(aimPixels(stage.shot()), outlineOf({1, 0}));
    // The picture under the aim is what was painted there.
    QCOMPARE(stage.board->ColorAt(1.5f, 0.5f), game::ColorHit);
    QCOMPARE(stage.board->ColorAt(1.0f, 0.0f), game::ColorHit);
    QCOMPARE(stage.board->ColorAt(0.99f, 0.99f), game::ColorShip);
    QVERIFY(aimPixels(stage.board->picture().convertToFormat(QImage::Format_RGB32)).isEmpty());

    stage.other->setFocus();
    QVERIFY(aimPixels(stage.shot()).isEmpty());
}

// A click gives the board the focus too, but a mouse player never sees the aim; the first key
// on the board shows it, at the cell clicked, and the next click hides it again.
void TestKeyboard::aimIsForTheKeyboardOnly() {
    Stage stage;
    QVERIFY(stage.ready());
    QTest::mouseClick(stage.board, Qt::LeftButton, {}, testing::centreOf({4, 2}));
    QVERIFY(stage.board->hasFocus());
    QVERIFY(aimPixels(stage.shot()).isEmpty());
    key(Qt::Key_Left);
    QCOMPARE(aimPixels(stage.shot()), outlineOf({2, 1}));
    QTest::mouseClick(stage.board, Qt::LeftButton, {}, testing::centreOf({7, 7}));
    QVERIFY(aimPixels(stage.shot()).isEmpty());
    QCOMPARE(stage.board->aim(), QPoint(6, 6));
    // Shift+Tab out and Tab back in: the keyboard again.
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    QVERIFY(stage.other->hasFocus());
    key(Qt::Key_Tab);
    QCOMPARE(aimPixels(stage.shot()), outlineOf({6, 6}));
}

void TestKeyboard::keysMoveTheAim_data() {
    QTest::addColumn<QPoint>("from"); // column and row, 0..9
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<QPoint>("to");
    QTest::newRow("right") << QPoint(4, 6) << Qt::Key_Right << QPoint(5, 6);
    QTest::newRow("left") << QPoint(4, 6) << Qt::Key_Left << QPoint(3, 6);
    QTest::newRow("up") << QPoint(4, 6) << Qt::Key_Up << QPoint(4, 5);
    QTest::newRow("down") << QPoint(4, 6) << Qt::Key_Down << QPoint(4, 7);
    QTest::newRow("left at the edge") << QPoint(0, 6) << Qt::Key_Left << QPoint(0, 6);
    QTest::newRow("right at the edge") << QPoint(9, 6) << Qt::Key_Right << QPoint(9, 6);
    QTest::newRow("up at the edge") << QPoint(4, 0) << Qt::Key_Up << QPoint(4, 0);
    QTest::newRow("down at the edge") << QPoint(4, 9) << Qt::Key_Down << QPoint(4, 9);
    QTest::newRow("home: the row's start") << QPoint(4, 6) << Qt::Key_Home << QPoint(0, 6);
    QTest::newRow("end: the row's end") << QPoint(4, 6) << Qt::Key_End << QPoint(9, 6);
    QTest::newRow("page up: the column's top") << QPoint(4, 6) << Qt::Key_PageUp << QPoint(4, 0);
    QTest::newRow("page down: the column's foot")
        << QPoint(4, 6) << Qt::Key_PageDown << QPoint(4, 9);
}

// The aim starts at the top left cell, then at the cell last pressed, and the keys take it from
// there; none of them is a press.
void TestKeyboard::keysMoveTheAim() {
    QFETCH(QPoint, from);
    QFETCH(Qt::Key, key);
    QFETCH(QPoint, to);
    Stage stage;
    QVERIFY(stage.ready());
    QCOMPARE(stage.board->aim(), QPoint(0, 0));
    QTest::mouseClick(stage.board, Qt::LeftButton, {},
                      testing::centreOf({from.x() + 1, from.y() + 1}));
    QCOMPARE(stage.board->aim(), from);
    QSignalSpy presses(stage.board, &BoardCanvas::MouseDown);
    stage.board->setFocus();
    TestKeyboard::key(key);
    QCOMPARE(stage.board->aim(), to);
    QCOMPARE(aimPixels(stage.shot()), outlineOf(to));
    QCOMPARE(presses.count(), 0);
}

void TestKeyboard::keyPressIsAClickAtTheCentre_data() {
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("mods");
    QTest::addColumn<int>("shift");
    QTest::newRow("space") << Qt::Key_Space << Qt::KeyboardModifiers{} << 0;
    QTest::newRow("return") << Qt::Key_Return << Qt::KeyboardModifiers{} << 0;
    QTest::newRow("keypad enter") << Qt::Key_Enter << Qt::KeyboardModifiers{Qt::KeypadModifier}
                                  << 0;
    QTest::newRow("shift+space") << Qt::Key_Space << Qt::KeyboardModifiers{Qt::ShiftModifier} << 1;
}

// The same MouseDown, to the last bit, as a left click on the middle pixel of the aimed cell.
void TestKeyboard::keyPressIsAClickAtTheCentre() {
    QFETCH(Qt::Key, key);
    QFETCH(Qt::KeyboardModifiers, mods);
    QFETCH(int, shift);
    Stage stage;
    QVERIFY(stage.ready());
    stage.board->setFocus();
    QSignalSpy presses(stage.board, &BoardCanvas::MouseDown);
    for (const CellXY c : {CellXY{1, 1}, CellXY{7, 3}, CellXY{10, 10}}) {
        QTest::mouseClick(stage.board, Qt::LeftButton, {}, testing::centreOf(c));
        QTest::keyClick(stage.board, key, mods);
        QCOMPARE(presses.count(), 2);
        const QList<QVariant> click = presses.takeFirst();
        const QList<QVariant> keyed = presses.takeFirst();
        QCOMPARE(keyed.at(0).toInt(), 1);
        QCOMPARE(keyed.at(1).toInt(), shift);
        QCOMPARE(keyed.at(2).toFloat(), click.at(2).toFloat());
        QCOMPARE(keyed.at(3).toFloat(), click.at(3).toFloat());
        QCOMPARE(static_cast<int>(keyed.at(2).toFloat()), c.X - 1);
    }
}

void TestKeyboard::heldKeyIsOnePress() {
    Stage stage;
    QVERIFY(stage.ready());
    stage.board->setFocus();
    QSignalSpy presses(stage.board, &BoardCanvas::MouseDown);
    QKeyEvent first(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
    QApplication::sendEvent(stage.board, &first);
    QApplication::sendEvent(stage.board, &repeat);
    QApplication::sendEvent(stage.board, &repeat);
    QCOMPARE(presses.count(), 1);
}

// The Return that closes a box goes up over the box, so the board never sees it released, and
// the window system may mark the next press of it as a repeat: it is a press all the same. One
// Return, one press, always; Space alike.
void TestKeyboard::keyThatClosedABoxPressesAgain_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Space") << int(Qt::Key_Space);
}
void TestKeyboard::keyThatClosedABoxPressesAgain() {
    QFETCH(int, key);
    Stage stage;
    QVERIFY(stage.ready());
    stage.board->setFocus(Qt::TabFocusReason);
    QSignalSpy presses(stage.board, &BoardCanvas::MouseDown);
    const auto k = Qt::Key(key);
    QKeyEvent down(QEvent::KeyPress, k, Qt::NoModifier);
    QKeyEvent markedRepeat(QEvent::KeyPress, k, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(stage.board, &down);
    // A box takes the focus, the key goes up and down over it, and the box closes.
    stage.other->setFocus(Qt::OtherFocusReason);
    stage.board->setFocus(Qt::OtherFocusReason);
    QApplication::sendEvent(stage.board, &markedRepeat);
    QCOMPARE(presses.count(), 2);
    // A key held on the board stays one press.
    QApplication::sendEvent(stage.board, &markedRepeat);
    QCOMPARE(presses.count(), 2);
    QKeyEvent up(QEvent::KeyRelease, k, Qt::NoModifier);
    QApplication::sendEvent(stage.board, &up);
    QApplication::sendEvent(stage.board, &down);
    QCOMPARE(presses.count(), 3);
}

// A board locked for the other side's move hands the focus on to the next control; when the move
// comes back, the focus comes back with it, aim and all, unless the player took it elsewhere.
void TestKeyboard::lockedBoardGetsTheFocusBack() {
    Stage stage;
    QVERIFY(stage.ready());
    auto* third = new QLineEdit(&stage.window);
    third->move(0, 100);
    third->show();
    stage.board->setFocus(Qt::TabFocusReason);
    QTest::keyClick(stage.board, Qt::Key_Right);
    QTest::keyClick(stage.board, Qt::Key_Down);
    const QPoint aim = stage.board->aim();
    stage.board->setEnabled(false);
    QVERIFY(QApplication::focusWidget() != stage.board);
    QWidget* parked = QApplication::focusWidget();
    stage.board->setEnabled(true);
    QCOMPARE(QApplication::focusWidget(), stage.board);
    QCOMPARE(stage.board->aim(), aim);
    QVERIFY(stage.board->aimShown());

    stage.board->setEnabled(false);
    QCOMPARE(QApplication::focusWidget(), parked);
    QWidget* elsewhere = parked == third ? static_cast<QWidget*>(stage.other) : third;
    elsewhere->setFocus(Qt::TabFocusReason);
    stage.board->setEnabled(true);
    QCOMPARE(QApplication::focusWidget(), elsewhere);
}

// At the start only the address box and the own board take focus: Tab and Shift+Tab go between
// the two, through the board as through any control.
void TestKeyboard::tabLeavesTheBoards() {
    Form1 form(testing::freePort());
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    const auto ui = testing::Controls::of(form);
    QCOMPARE(QApplication::focusWidget(), ui.txtRemoteIp);
    key(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), ui.pctMy);
    key(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), ui.txtRemoteIp);
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), ui.pctMy);
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), ui.txtRemoteIp);
    QCOMPARE(ui.pctMy->aim(), QPoint(0, 0));
    QCOMPARE(form.gameState().PlacedCount, 0);
}

// From the address box to a sunk ship without the mouse: Tab to the own board, twenty cells with
// the arrows and Space, the address typed and Return, the focus on the opponent's board with the
// move, a shot, and the same cell again, which is refused with the box as a click would be.
void TestKeyboard::wholeGameWithKeysAlone() {
    testing::LoopbackServer server;
    QVERIFY(server.listening);
    Form1 form(server.port());
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    const auto ui = testing::Controls::of(form);

    key(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), ui.pctMy);
    for (const CellXY& c : testing::ClassicCells) {
        pressWithKeys(c);
    }
    QCOMPARE(QByteArray::fromStdString(form.gameState().MyBoardText), testing::MyBoard);
    QCOMPARE(ui.lblGame->text(), texts::GameStarted);
    // The board is disabled with the game's start; the focus moved on to the address box.
    QCOMPARE(QApplication::focusWidget(), ui.txtRemoteIp);

    key(Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), "127.0.0.1");
    QCOMPARE(ui.txtRemoteIp->text(), QString("127.0.0.1"));
    key(Qt::Key_Return);
    testing::ServerPeer* peer = server.accept();
    QVERIFY(peer);
    QTRY_VERIFY_WITH_TIMEOUT(form.connection().isConnected(), 5000);
    const QByteArray hisBoard = QByteArray(99, '0') + '1'; // (10, 10) alone
    QVERIFY(testing::deliver(peer, form.connection(), "Ready" + hisBoard));
    QVERIFY(ui.pctHim->isEnabled());

    // The move is ours: the focus left the address box for the opponent's board, aim shown, so
    // that Space fires instead of typing over the address.
    QCOMPARE(QApplication::focusWidget(), ui.pctHim);
    QVERIFY(ui.pctHim->aimShown());
    QCOMPARE(ui.pctHim->aim(), QPoint(0, 0));
    QCOMPARE(ui.txtRemoteIp->text(), QString("127.0.0.1"));
    key(Qt::Key_End);
    key(Qt::Key_PageDown);
    key(Qt::Key_Space);
    QCOMPARE(testing::colourOf(ui.pctHim, {10, 10}), game::ColorHit);
    QCOMPARE(ui.lblGame->text(), texts::YouSank);
    {
        testing::BoxCloser closer;
        key(Qt::Key_Return);
        QCOMPARE(closer.boxes.size(), 1);
        QCOMPARE(closer.boxes[0].text, texts::AlreadyFired);
    }
    QCOMPARE(form.gameState().ShotCount, 1);
    QVERIFY(peer->receivedAtLeast(testing::MyBoard.size() + 8));
    QCOMPARE(peer->received, testing::MyBoard + "Y 10, 10");
}

// «Разъединиться» disables itself when clicked, and Qt hands its focus on to the next control,
// here the enabled opponent's board, as if Tab had been pressed: a mouse player must not see the
// aim appear.
void TestKeyboard::buttonDisabledByAClickShowsNoAim() {
    testing::WindowAndServer w;
    QVERIFY(w.open());
    QVERIFY(w.openGame());
    QVERIFY(w.ui.pctHim->isEnabled());
    w.ui.cmdDisconnect->setFocus(Qt::MouseFocusReason);
    QTest::mouseClick(w.ui.cmdDisconnect, Qt::LeftButton);
    QVERIFY(!w.ui.cmdDisconnect->isEnabled());
    QVERIFY(w.ui.pctHim->hasFocus());
    QVERIFY(!w.ui.pctHim->aimShown());
    // A key on the board shows it, as always.
    QTest::keyClick(w.ui.pctHim, Qt::Key_Right);
    QVERIFY(w.ui.pctHim->aimShown());
}

// The move that a connection's "Ready" gives takes the focus to the opponent's board, whichever
// control the connection was made from, each time the connection is made again. The aim shows
// when the address was typed and Return pressed, not after a click on «Соединиться».
void TestKeyboard::everyFirstMoveTakesTheFocus() {
    testing::WindowAndServer w;
    QVERIFY(w.open());
    w.form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.form.get()));

    w.ui.cmdConnect->setFocus(Qt::MouseFocusReason); // as the click on it gives
    QVERIFY(w.openGame());
    QCOMPARE(QApplication::focusWidget(), w.ui.pctHim);
    QVERIFY(!w.ui.pctHim->aimShown());
    QTest::mouseClick(w.ui.cmdDisconnect, Qt::LeftButton);

    w.ui.txtRemoteIp->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Return);
    testing::ServerPeer* peer = w.server->acceptFrom(w.form->connection());
    QVERIFY(peer);
    QVERIFY(w.deliver(peer, "Ready" + testing::HisBoard));
    QCOMPARE(QApplication::focusWidget(), w.ui.pctHim);
    QVERIFY(w.ui.pctHim->aimShown());
}

QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
