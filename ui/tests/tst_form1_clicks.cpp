// What the mouse and the boxes do beyond a plain click: a double-click is one press on either
// board, and both message boxes are wide enough for the whole title.
#include "tests/support/box_closer.h"
#include "tests/support/window_and_server.h"
#include "ui/form1.h"
#include "ui/messagebox.h"
#include "ui/texts.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {

using CellXY = game::Cell;

const QByteArray HisBoard = QByteArray(99, '0') + '1'; // (10, 10) alone

} // namespace

class TestForm1Clicks : public QObject, protected testing::WindowAndServer {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void doubleClickOnMyBoardIsOnePress();
    void doubleClickOnHisBoardFiresOnce();
    void boxesHoldTheirTitle_data();
    void boxesHoldTheirTitle();

private:
    // A real double-click, through the window system: Qt turns the second press into a
    // MouseButtonDblClick, so the board gets press, release, double-click, release. (QTest's
    // widget overload would send the double-click event alone.)
    void doubleClick(BoardCanvas* board, CellXY c) {
        QTest::mouseDClick(form->windowHandle(), Qt::LeftButton, {},
                           board->mapTo(form.get(), testing::centreOf(c)));
    }
    // The fleet placed, connected, "Ready" and the peer's board delivered in one piece.
    testing::ServerPeer* openGame();
};

// The fleet is left to the cases: one of them places cells of its own.
void TestForm1Clicks::init() {
    QVERIFY(open(false));
}

void TestForm1Clicks::cleanup() {
    close();
}

testing::ServerPeer* TestForm1Clicks::openGame() {
    testing::placeFleet(ui.pctMy, testing::ClassicCells);
    testing::ServerPeer* peer = connectPeer();
    return deliver(peer, "Ready" + HisBoard) ? peer : nullptr;
}

void TestForm1Clicks::doubleClickOnMyBoardIsOnePress() {
    QSignalSpy presses(ui.pctMy, &BoardCanvas::MouseDown);
    doubleClick(ui.pctMy, {3, 3});
    QCOMPARE(presses.count(), 1);
    QCOMPARE(testing::colourOf(ui.pctMy, {3, 3}), game::ColorShip);
    QCOMPARE(form->gameState().PlacedCount, 1);
    doubleClick(ui.pctMy, {3, 3}); // and the next one takes it away again
    QCOMPARE(presses.count(), 2);
    QCOMPARE(testing::colourOf(ui.pctMy, {3, 3}), game::ColorWater);
    QCOMPARE(form->gameState().PlacedCount, 0);
}

// A hit keeps the move, so the board stays enabled for a second press: there must be none.
void TestForm1Clicks::doubleClickOnHisBoardFiresOnce() {
    testing::ServerPeer* peer = openGame();
    QVERIFY(peer);
    testing::BoxCloser closer;
    doubleClick(ui.pctHim, {10, 10});
    QTest::qWait(50);
    QVERIFY(closer.boxes.isEmpty());
    QCOMPARE(form->gameState().ShotCount, 1);
    QCOMPARE(ui.lblGame->text(), texts::YouSank);
    QVERIFY(peer->receivedAtLeast(testing::MyBoard.size() + 8));
    QCOMPARE(peer->received, testing::MyBoard + "Y 10, 10");
}

void TestForm1Clicks::boxesHoldTheirTitle_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("bad placement") << texts::BadPlacement;
    QTest::newRow("already fired") << texts::AlreadyFired;
}

// The window manager draws the title beside its buttons: the box must leave room for both,
// whatever its own text needs.
void TestForm1Clicks::boxesHoldTheirTitle() {
    QFETCH(QString, text);
    int width = 0;
    testing::BoxCloser closer([&] { width = QApplication::activeModalWidget()->width(); });
    if (text == texts::BadPlacement) {
        QTest::mouseClick(ui.pctMy, Qt::LeftButton, {}, testing::centreOf({1, 1}));
        QTest::mouseClick(ui.pctMy, Qt::LeftButton, {}, testing::centreOf({2, 2}));
    } else {
        QVERIFY(openGame());
        QTest::mouseClick(ui.pctHim, Qt::LeftButton, {}, testing::centreOf({10, 10}));
        QTest::mouseClick(ui.pctHim, Qt::LeftButton, {}, testing::centreOf({10, 10}));
    }
    QCOMPARE(closer.boxes.size(), 1);
    QCOMPARE(closer.boxes[0].text, text);
    QCOMPARE(closer.boxes[0].title, texts::AppTitle);
    // At the least the title in a bold 11-point face and three buttons of 24 pixels.
    QFont titleFont = QApplication::font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(std::max<qreal>(titleFont.pointSizeF(), 11));
    const int floor = QFontMetrics(titleFont).horizontalAdvance(texts::AppTitle) + 3 * 24;
    QVERIFY2(width >= floor, qPrintable(QString("%1 < %2").arg(width).arg(floor)));
    QVERIFY2(width >= ui::boxWidthForTitle(texts::AppTitle),
             qPrintable(QString("%1 < %2").arg(width).arg(ui::boxWidthForTitle(texts::AppTitle))));
}

QTEST_MAIN(TestForm1Clicks)
#include "tst_form1_clicks.moc"
