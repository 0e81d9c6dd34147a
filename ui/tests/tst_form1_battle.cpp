// The window in a game against a scripted server on loopback: the bytes it sends, the texts,
// enabled states and paint it shows, and how it weathers a server that misbehaves.
#include "game/colors.h"
#include "protocol/decoder.h"
#include "tests/support/box_closer.h"
#include "tests/support/loopback.h"
#include "tests/support/window_and_server.h"
#include "ui/boardcanvas.h"
#include "ui/form1.h"
#include "ui/texts.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using testing::BoxCloser;
using testing::ClassicCells;
using testing::HisBoard;
using testing::MyBoard;
using testing::shotText;
using Cell = game::Cell;
using Peer = testing::ServerPeer;

// The opponent's fleet, HisBoard, in the order the winning player fires at it, with the letter
// each shot earns: a ship is destroyed when its last cell is hit.
struct Shot {
    Cell cell;
    char letter;
};
const std::vector<Shot> WinningShots = {
    {{10, 1}, 'Y'}, {{10, 10}, 'R'}, {{10, 9}, 'Y'}, {{1, 1}, 'R'}, {{2, 1}, 'R'},
    {{3, 1}, 'R'},  {{4, 1}, 'Y'},   {{6, 1}, 'R'},  {{7, 1}, 'Y'}, {{1, 3}, 'R'},
    {{2, 3}, 'R'},  {{3, 3}, 'Y'},   {{5, 3}, 'R'},  {{6, 3}, 'R'}, {{7, 3}, 'Y'},
    {{9, 3}, 'Y'},  {{1, 5}, 'R'},   {{2, 5}, 'Y'},  {{4, 5}, 'R'}, {{5, 5}, 'Y'},
};
// A water cell of HisBoard.
constexpr Cell HisWater{5, 10};

// The opponent's reports that sink the player's fleet, the last making the twentieth hit.
const std::vector<QByteArray> SinkingReports = {
    "R 1, 1", "R 2, 1", "R 3, 1", "Y 4, 1", "R 6, 1", "R 7, 1",  "Y 8, 1",
    "R 1, 3", "R 2, 3", "Y 3, 3", "R 5, 3", "Y 6, 3", "R 8, 3",  "Y 9, 3",
    "R 1, 5", "Y 2, 5", "Y 4, 5", "Y 6, 5", "Y 8, 5", "Y 10, 5",
};

// How the sinking reports are cut into arrivals.
enum class Cut { OnePerArrival, AllInOne, EachInTwo };

bool isOn(const Cell& c, const std::vector<Cell>& cells) {
    return std::ranges::find(cells, c) != cells.end();
}

std::vector<Cell> cellsOf(const QByteArray& board) {
    return testing::cellsOf(board.toStdString());
}

} // namespace

Q_DECLARE_METATYPE(Cut)

class TestForm1Battle : public QObject, protected testing::WindowAndServer {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void exchangeToWin_data();
    void exchangeToWin();
    void winTextCountsEveryShot_data();
    void winTextCountsEveryShot();
    void exchangeToLoss_data();
    void exchangeToLoss();
    void incomingReport_data();
    void incomingReport();
    void twentiethHitOnMe_data();
    void twentiethHitOnMe();
    void hitsOnMeStopAtTheLargestCount();
    void waitThenReady();
    void secondReadyGivesTheMoveBack();
    void anotherBoardIsANewGame();
    void noShotBeforeTheBoard();
    void noShotWhileNotConnected();
    void shotOnALinkThatBrokeShowsTheLoss();
    void cellFiredTwice();
    void dataWhileTheBoxIsOpen();

    void connectionRefused();
    void connectClickedTwice();
    void disconnectThenReconnectAndPlayOn();
    void shipWoundedBeforeAReconnectStillSinks();

private:
    void makeWindow(quint16 port) { QVERIFY(openWindow(port)); }
};

void TestForm1Battle::init() {
    QVERIFY(open());
}

void TestForm1Battle::cleanup() {
    close();
}

// --- the exchange of a game -------------------------------------------------------------------

void TestForm1Battle::exchangeToWin_data() {
    QTest::addColumn<QList<QByteArray>>("opening");
    const QByteArray all = "Wait"
                           "Ready" +
                           HisBoard;
    QTest::newRow("one message per arrival") << QList<QByteArray>{"Wait", "Ready", HisBoard};
    QTest::newRow("all in one arrival") << QList<QByteArray>{all};
    QTest::newRow("cut across the messages") << QList<QByteArray>{
        "Wa", "itRe", "ady" + HisBoard.left(33), HisBoard.mid(33, 60), HisBoard.mid(93)};
}

// From the connect to the twentieth hit: every byte sent, every text, every enabled state.
void TestForm1Battle::exchangeToWin() {
    QFETCH(QList<QByteArray>, opening);

    ui.txtRemoteIp->setText("  127.0.0.1 \t");
    Peer* peer = connectPeer();
    QVERIFY(peer);
    // Connecting sends nothing and shows only that the link is there: the server speaks first.
    QTRY_COMPARE(ui.lblStatus->text(), texts::StatusConnected);
    QCOMPARE(ui.lblGame->text(), texts::GameStarted);
    QVERIFY(ui.cmdConnect->isEnabled());
    QVERIFY(!ui.cmdDisconnect->isEnabled());
    QVERIFY(!ui.pctHim->isEnabled());
    QTest::qWait(20);
    QCOMPARE(peer->received, QByteArray());

    for (const QByteArray& arrival : opening) {
        QVERIFY(deliver(peer, arrival));
    }
    QCOMPARE(ui.lblStatus->text(), texts::StatusOpponentConnected);
    QCOMPARE(ui.lblGame->text(), texts::YourMove);
    QVERIFY(!ui.cmdConnect->isEnabled());
    QVERIFY(ui.cmdDisconnect->isEnabled());
    QVERIFY(ui.pctHim->isEnabled());
    QVERIFY(peer->receivedAtLeast(MyBoard.size()));
    QCOMPARE(peer->received, MyBoard);

    // A miss passes the move; the opponent hits, then misses, and the move comes back.
    QByteArray sent = MyBoard;
    fire(HisWater, Qt::RightButton);
    sent += shotText('N', HisWater);
    QCOMPARE(hisColour(HisWater), game::ColorMiss);
    QCOMPARE(ui.lblGame->text(), texts::YouMissed);
    QCOMPARE(ui.lblStatus->text(), texts::StatusSent);
    QVERIFY(!ui.pctHim->isEnabled());
    fire({1, 1}); // not the player's move: ignored
    QVERIFY(deliver(peer, "R 1, 1"));
    QCOMPARE(myColour({1, 1}), game::ColorHit);
    QCOMPARE(ui.lblGame->text(), texts::OpponentWounded);
    QVERIFY(!ui.pctHim->isEnabled());
    QVERIFY(deliver(peer, "N 10, 10"));
    QCOMPARE(myColour({10, 10}), game::ColorMiss);
    QCOMPARE(ui.lblGame->text(), texts::OpponentMissed);
    QVERIFY(ui.pctHim->isEnabled());

    for (std::size_t i = 0; i < WinningShots.size(); ++i) {
        const Shot& shot = WinningShots[i];
        const bool last = i + 1 == WinningShots.size();
        fire(shot.cell, i % 3 == 2 ? Qt::MiddleButton : Qt::LeftButton);
        sent += shotText(shot.letter, shot.cell);
        QCOMPARE(hisColour(shot.cell), game::ColorHit);
        QCOMPARE(ui.lblStatus->text(), texts::StatusSent);
        if (!last) {
            QCOMPARE(ui.lblGame->text(), shot.letter == 'R' ? texts::YouWounded : texts::YouSank);
            QVERIFY(ui.pctHim->isEnabled());
        }
    }
    QCOMPARE(ui.lblGame->text(), QString("Вы выиграли с  21 выстрела!!!"));
    QVERIFY(!ui.pctHim->isEnabled());
    QCOMPARE(form->gameState().ShotCount, 21);
    QCOMPARE(form->gameState().HitsOnHim, 20);
    QVERIFY(peer->receivedAtLeast(sent.size()));
    QCOMPARE(peer->received, sent);
    // The win closes nothing.
    QVERIFY(form->connection().isConnected());
    QVERIFY(ui.cmdDisconnect->isEnabled());

    // Both boards: own fleet with the opponent's two shots, opponent's board with every shot.
    for (int Y = 1; Y <= 10; ++Y) {
        for (int X = 1; X <= 10; ++X) {
            const Cell c{X, Y};
            const std::int32_t mine = X == 1 && Y == 1        ? game::ColorHit
                                      : X == 10 && Y == 10    ? game::ColorMiss
                                      : isOn(c, ClassicCells) ? game::ColorShip
                                                              : game::ColorWater;
            QCOMPARE(myColour(c), mine);
            const std::int32_t his = isOn(c, cellsOf(HisBoard))           ? game::ColorHit
                                     : X == HisWater.X && Y == HisWater.Y ? game::ColorMiss
                                                                          : game::ColorWater;
            QCOMPARE(hisColour(c), his);
        }
    }
}

void TestForm1Battle::winTextCountsEveryShot_data() {
    QTest::addColumn<int>("misses");
    QTest::addColumn<QString>("text");
    QTest::newRow("twenty hits in a row") << 0 << "Вы выиграли с  20 выстрела!!!";
    QTest::newRow("every cell of the board") << 80 << "Вы выиграли с  100 выстрела!!!";
}

// The count in the win text is every accepted shot, the winning one included.
void TestForm1Battle::winTextCountsEveryShot() {
    QFETCH(int, misses);
    QFETCH(QString, text);
    Peer* peer = openGame();
    QVERIFY(peer);
    int fired = 0;
    for (int k = 0; k < 100 && fired < misses; ++k) {
        if (HisBoard[k] == '0') {
            fire({k % 10 + 1, k / 10 + 1});
            ++fired;
            QVERIFY(!ui.pctHim->isEnabled());
            QVERIFY(deliver(peer, "N 1, 1")); // the opponent misses: the move comes back
        }
    }
    for (const Shot& shot : WinningShots) {
        fire(shot.cell);
    }
    QCOMPARE(ui.lblGame->text(), text);
    QCOMPARE(form->gameState().ShotCount, misses + 20);
    QVERIFY(!ui.pctHim->isEnabled());
    fire(HisWater); // after the win the board takes no more shots
    QCOMPARE(form->gameState().ShotCount, misses + 20);
}

void TestForm1Battle::exchangeToLoss_data() {
    QTest::addColumn<Cut>("cut");
    QTest::newRow("one report per arrival") << Cut::OnePerArrival;
    QTest::newRow("all in one arrival") << Cut::AllInOne;
    QTest::newRow("each report in two arrivals") << Cut::EachInTwo;
}

// The opponent sinks the whole own fleet: the loss shows what of his fleet was never hit.
void TestForm1Battle::exchangeToLoss() {
    QFETCH(Cut, cut);
    Peer* peer = openGame();
    QVERIFY(peer);
    fire({10, 1}); // a kill: the cell must stay red after the loss
    fire(HisWater);
    QVERIFY(!ui.pctHim->isEnabled());

    if (cut == Cut::AllInOne) {
        QByteArray all;
        for (const QByteArray& r : SinkingReports) {
            all += r;
        }
        QVERIFY(deliver(peer, all));
    } else {
        for (std::size_t i = 0; i < SinkingReports.size(); ++i) {
            const QByteArray& r = SinkingReports[i];
            if (cut == Cut::OnePerArrival) {
                QVERIFY(deliver(peer, r));
            } else {
                QVERIFY(deliver(peer, r.left(3)));
                QVERIFY(deliver(peer, r.mid(3)));
            }
            if (i + 1 < SinkingReports.size()) {
                QCOMPARE(ui.lblGame->text(),
                         r[0] == 'R' ? texts::OpponentWounded : texts::OpponentSank);
                QCOMPARE(form->gameState().HitsOnMe, int(i + 1));
            }
        }
    }
    QCOMPARE(ui.lblGame->text(), texts::YouLost);
    QCOMPARE(form->gameState().HitsOnMe, 20);
    // Nothing else changes: the move stays with the opponent and the connection stays open.
    QVERIFY(!ui.pctHim->isEnabled());
    QVERIFY(ui.cmdDisconnect->isEnabled());
    QVERIFY(!ui.cmdConnect->isEnabled());
    QCOMPARE(ui.lblStatus->text(), texts::StatusSent);
    QVERIFY(form->connection().isConnected());
    QVERIFY(peer->receivedAtLeast(MyBoard.size() + 13));
    QCOMPARE(peer->received, MyBoard + "Y 10, 1" + shotText('N', HisWater));

    for (int Y = 1; Y <= 10; ++Y) {
        for (int X = 1; X <= 10; ++X) {
            const Cell c{X, Y};
            QCOMPARE(myColour(c), isOn(c, ClassicCells) ? game::ColorHit : game::ColorWater);
            const std::int32_t his = X == 10 && Y == 1                    ? game::ColorHit
                                     : X == HisWater.X && Y == HisWater.Y ? game::ColorMiss
                                     : isOn(c, cellsOf(HisBoard))         ? game::ColorShip
                                                                          : game::ColorWater;
            QCOMPARE(hisColour(c), his);
        }
    }
}

// --- incoming reports -------------------------------------------------------------------------

void TestForm1Battle::incomingReport_data() {
    QTest::addColumn<QByteArray>("report");
    QTest::addColumn<QPointF>("probe"); // a board point whose paint the report decides
    QTest::addColumn<int>("colour");    // expected there; ColorWater when nothing is painted
    QTest::addColumn<QString>("label"); // expected lblGame; empty: unchanged

    const QString unchanged;
    QTest::newRow("N: a miss passes the move") << QByteArray("N 3, 7") << QPointF(2.5, 6.5)
                                               << int(game::ColorMiss) << texts::OpponentMissed;
    QTest::newRow("R: a hit, on water as well") << QByteArray("R 3, 7") << QPointF(2.5, 6.5)
                                                << int(game::ColorHit) << texts::OpponentWounded;
    QTest::newRow("Y: a ship destroyed")
        << QByteArray("Y 1, 1") << QPointF(0.5, 0.5) << int(game::ColorHit) << texts::OpponentSank;
    QTest::newRow("R without blanks")
        << QByteArray("R5,6") << QPointF(4.5, 5.5) << int(game::ColorHit) << texts::OpponentWounded;
    QTest::newRow("lower-case n does nothing")
        << QByteArray("n 3, 7") << QPointF(2.5, 6.5) << int(game::ColorWater) << unchanged;
    QTest::newRow("no X: paints off the board") << QByteArray("N, 4") << QPointF(0.5, 3.5)
                                                << int(game::ColorWater) << texts::OpponentMissed;
    QTest::newRow("off the board still counts") << QByteArray("R 11, 3") << QPointF(9.5, 2.5)
                                                << int(game::ColorWater) << texts::OpponentWounded;
    QTest::newRow("fractional: the square as read")
        << QByteArray("R 3.5, 7.5") << QPointF(3.0, 7.0) << int(game::ColorHit)
        << texts::OpponentWounded;
    QTest::newRow("fractional: nothing beyond the square")
        << QByteArray("R 3.5, 7.5") << QPointF(2.2, 6.2) << int(game::ColorWater)
        << texts::OpponentWounded;
    QTest::newRow("unreadable: only the letter is taken")
        << QByteArray("N 3, x") << QPointF(2.5, 6.5) << int(game::ColorWater) << unchanged;
    QTest::newRow("ready in lower case is an unreadable report")
        << QByteArray("ready") << QPointF(2.5, 6.5) << int(game::ColorWater) << unchanged;
}

// A report paints the own board where it says, whatever the own fleet has there, and is trusted.
void TestForm1Battle::incomingReport() {
    QFETCH(QByteArray, report);
    QFETCH(QPointF, probe);
    QFETCH(int, colour);
    QFETCH(QString, label);

    // The server may report before it ever said "Ready": every message acts whenever it comes.
    Peer* peer = connectPeer();
    QVERIFY(peer);
    const QString labelBefore = ui.lblGame->text();
    const game::CellStates statesBefore = ui.pctMy->cellStates();
    QVERIFY(deliver(peer, report));
    QCOMPARE(ui.pctMy->ColorAt(float(probe.x()), float(probe.y())), colour);
    QCOMPARE(ui.lblGame->text(), label.isNull() ? labelBefore : label);
    // A report that does nothing marks nothing either.
    for (int Y = 1; Y <= 10 && label.isNull(); ++Y) {
        for (int X = 1; X <= 10; ++X) {
            QCOMPARE(ui.pctMy->cellStates().at({X, Y}), statesBefore.at({X, Y}));
        }
    }
    // Only a miss passes the move (what each report counts is the client game's rule).
    QCOMPARE(ui.pctHim->isEnabled(), label == texts::OpponentMissed);
    // A whole-cell report paints that cell only: the rest of the own board is as placed.
    const bool wholeCell = std::fmod(probe.x(), 1.0) == 0.5 && std::fmod(probe.y(), 1.0) == 0.5;
    for (int Y = 1; Y <= 10 && wholeCell; ++Y) {
        for (int X = 1; X <= 10; ++X) {
            if (X - 0.5 == probe.x() && Y - 0.5 == probe.y()) {
                continue;
            }
            QCOMPARE(myColour({X, Y}),
                     isOn({X, Y}, ClassicCells) ? game::ColorShip : game::ColorWater);
        }
    }
    QTRY_COMPARE(ui.lblStatus->text(), texts::StatusConnected);
    QCOMPARE(peer->received, QByteArray());
}

void TestForm1Battle::twentiethHitOnMe_data() {
    QTest::addColumn<QList<QByteArray>>("after19"); // reports after nineteen "R"
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("lost");
    QTest::addColumn<int>("hits");
    QTest::newRow("R at 19: no loss")
        << QList<QByteArray>{"R 9, 9"} << texts::OpponentWounded << false << 20;
    QTest::newRow("Y at 19: the loss")
        << QList<QByteArray>{"Y 9, 9"} << texts::YouLost << true << 20;
    QTest::newRow("Y again: no second loss")
        << QList<QByteArray>{"Y 9, 9", "Y 9, 8"} << texts::OpponentSank << true << 21;
    QTest::newRow("R at 19, then Y: too late")
        << QList<QByteArray>{"R 9, 9", "Y 9, 8"} << texts::OpponentSank << false << 21;
}

// The count of reports decides the loss, not the own fleet: exactly 20 with a "Y", once.
void TestForm1Battle::twentiethHitOnMe() {
    QFETCH(QList<QByteArray>, after19);
    QFETCH(QString, label);
    QFETCH(bool, lost);
    QFETCH(int, hits);

    Peer* peer = openGame();
    QVERIFY(peer);
    QByteArray nineteen;
    for (int i = 0; i < 19; ++i) {
        nineteen += "R 1, 1"; // the same cell counts every time
    }
    QVERIFY(deliver(peer, nineteen));
    QCOMPARE(form->gameState().HitsOnMe, 19);
    QCOMPARE(ui.lblGame->text(), texts::OpponentWounded);
    QCOMPARE(hisColour({1, 1}), game::ColorWater);

    // The revealed fleet, once painted, stays; a second "Y" must neither repaint nor relabel.
    bool sawLoss = false;
    for (const QByteArray& r : after19) {
        QVERIFY(deliver(peer, r));
        sawLoss = sawLoss || ui.lblGame->text() == texts::YouLost;
    }
    QCOMPARE(sawLoss, lost);
    QCOMPARE(ui.lblGame->text(), label);
    QCOMPARE(form->gameState().HitsOnMe, hits);
    QCOMPARE(hisColour({1, 1}), lost ? game::ColorShip : game::ColorWater);
    QCOMPARE(hisColour(HisWater), game::ColorWater);
}

// A peer can report hits for ever; the 16-bit count must stop rather than wrap to negative.
void TestForm1Battle::hitsOnMeStopAtTheLargestCount() {
    Peer* peer = connectPeer();
    QVERIFY(peer);
    QByteArray flood;
    for (int i = 0; i < 32767 + 5; ++i) {
        flood += "R 11, 11";
    }
    peer->socket->write(flood);
    QVERIFY(QTest::qWaitFor([&] { return form->gameState().HitsOnMe == 32767; }, 20000));
    QTest::qWait(50);
    QCOMPARE(form->gameState().HitsOnMe, 32767);
    QVERIFY(deliver(peer, "Y 1, 1"));
    QCOMPARE(form->gameState().HitsOnMe, 32767);
    QCOMPARE(ui.lblGame->text(), texts::OpponentSank);
}

// --- the other messages -----------------------------------------------------------------------

void TestForm1Battle::waitThenReady() {
    Peer* peer = connectPeer();
    QVERIFY(deliver(peer, "Wait"));
    QCOMPARE(ui.lblGame->text(), texts::WaitForOpponent);
    QTRY_COMPARE(ui.lblStatus->text(), texts::StatusConnected);
    QVERIFY(!ui.pctHim->isEnabled());
    QVERIFY(ui.cmdConnect->isEnabled());
    QVERIFY(!ui.cmdDisconnect->isEnabled());
    QTest::qWait(20);
    QCOMPARE(peer->received, QByteArray());

    QVERIFY(deliver(peer, "Ready"));
    QCOMPARE(ui.lblGame->text(), texts::YourMove);
    QCOMPARE(ui.lblStatus->text(), texts::StatusOpponentConnected);
    QVERIFY(ui.pctHim->isEnabled());
    QVERIFY(peer->receivedAtLeast(MyBoard.size()));
    QCOMPARE(peer->received, MyBoard);
}

void TestForm1Battle::secondReadyGivesTheMoveBack() {
    Peer* peer = openGame();
    QVERIFY(peer);
    fire(HisWater);
    QVERIFY(!ui.pctHim->isEnabled());
    QVERIFY(deliver(peer, "R 2, 1"));
    QVERIFY(deliver(peer, "Ready"));
    QVERIFY(ui.pctHim->isEnabled());
    QCOMPARE(ui.lblGame->text(), texts::YourMove);
    QCOMPARE(ui.lblStatus->text(), texts::StatusOpponentConnected);
    const QByteArray expected = MyBoard + shotText('N', HisWater) + MyBoard;
    QVERIFY(peer->receivedAtLeast(expected.size()));
    QCOMPARE(peer->received, expected);
    // The game goes on where it was.
    QCOMPARE(form->gameState().ShotCount, 1);
    QCOMPARE(form->gameState().HitsOnMe, 1);
    QCOMPARE(myColour({2, 1}), game::ColorHit);
}

// A board that disagrees with the one held where nothing was hit is a server begun anew: a new
// game, with the opponent's board cleared, the own board's marks gone and every count at zero.
void TestForm1Battle::anotherBoardIsANewGame() {
    QByteArray second(100, '0');
    second[44] = '1'; // (5, 5) alone
    Peer* peer = openGame();
    QVERIFY(peer);
    fire({10, 1});                    // a kill on the first board
    QVERIFY(deliver(peer, "N 1, 1")); // a miss on the own board, at a ship cell
    QVERIFY(deliver(peer, second));
    QCOMPARE(ui.lblGame->text(), QStringLiteral("Противник начал новую игру. Ваш ход"));
    QCOMPARE(hisColour({10, 1}), game::ColorWater);
    QCOMPARE(myColour({1, 1}), game::ColorShip);
    QCOMPARE(form->gameState().ShotCount, 0);
    QVERIFY(ui.pctHim->isEnabled());
    fire({5, 5});
    fire({10, 1}); // water on the second board, and no cell fired at any more
    const QByteArray expected = MyBoard + "Y 10, 1" + "Y 5, 5" + "N 10, 1";
    QVERIFY(peer->receivedAtLeast(expected.size()));
    QCOMPARE(peer->received, expected);
    QCOMPARE(hisColour({10, 1}), game::ColorMiss);
    QCOMPARE(form->gameState().ShotCount, 2);
}

// Between "Ready" and the opponent's board there is nothing to judge a shot against: a click
// fires nothing and says to connect first, and the shot waits for the board.
void TestForm1Battle::noShotBeforeTheBoard() {
    Peer* peer = connectPeer();
    QVERIFY(deliver(peer, "Ready"));
    fire({1, 1});
    QCOMPARE(hisColour({1, 1}), game::ColorWater);
    QCOMPARE(ui.lblGame->text(), texts::YourMove);
    QCOMPARE(ui.lblStatus->text(), texts::StatusConnectFirst);
    QVERIFY(ui.pctHim->isEnabled());
    QCOMPARE(form->gameState().ShotCount, 0);
    QVERIFY(deliver(peer, HisBoard));
    fire({1, 1});
    QVERIFY(peer->receivedAtLeast(MyBoard.size() + 6));
    QCOMPARE(peer->received, MyBoard + "R 1, 1");
}

// Disconnected, a click fires nothing: a shot the opponent never learns of would leave a game
// that can no longer end.
void TestForm1Battle::noShotWhileNotConnected() {
    Peer* peer = openGame();
    QVERIFY(peer);
    QSignalSpy gone(peer->socket, &QTcpSocket::disconnected);
    QTest::mouseClick(ui.cmdDisconnect, Qt::LeftButton);
    QCOMPARE(ui.lblStatus->text(), texts::StatusDisconnected);
    QVERIFY(!ui.cmdDisconnect->isEnabled());
    QVERIFY(ui.cmdConnect->isEnabled());
    QCOMPARE(ui.lblGame->text(), texts::YourMove);
    QVERIFY(gone.wait(5000));

    fire({10, 1});
    QCOMPARE(hisColour({10, 1}), game::ColorWater);
    QCOMPARE(ui.lblGame->text(), texts::YourMove);
    QCOMPARE(ui.lblStatus->text(), texts::StatusConnectFirst);
    QCOMPARE(form->gameState().ShotCount, 0);
    QCOMPARE(form->gameState().HitsOnHim, 0);
    QCOMPARE(form->gameState().HimShots(10, 1), 0);
    QTest::qWait(20);
    QCOMPARE(peer->received, MyBoard);
}

// A shot fired while the server's close is still on its way: the report goes to a link that is
// gone. The status line first says the report went out, then that the connection was lost; it
// never stays on "sent", and the shot stays judged and counted.
void TestForm1Battle::shotOnALinkThatBrokeShowsTheLoss() {
    Peer* peer = openGame();
    QVERIFY(peer);
    peer->socket->abort(); // the window has not heard of it yet
    // The click as the board reports it, with no event processed in between.
    emit ui.pctHim->MouseDown(1, 0, 9.5f, 0.5f); // (10, 1), a single: a kill
    QCOMPARE(ui.lblStatus->text(), QStringLiteral("Отправлены данные"));
    QVERIFY(QTest::qWaitFor(
        [&] { return ui.lblStatus->text() == QStringLiteral("Соединение с сервером потеряно"); },
        5000));
    QCOMPARE(ui.lblGame->text(),
             QStringLiteral("Связь потеряна. Соединитесь снова, чтобы продолжить"));
    QVERIFY(!ui.pctHim->isEnabled());
    QVERIFY(ui.cmdConnect->isEnabled());
    QCOMPARE(hisColour({10, 1}), game::ColorHit);
    QCOMPARE(form->gameState().ShotCount, 1);
    QCOMPARE(form->gameState().HitsOnHim, 1);
}

void TestForm1Battle::cellFiredTwice() {
    Peer* peer = openGame();
    QVERIFY(peer);
    fire({10, 10}); // a hit: the move stays
    QCOMPARE(ui.lblGame->text(), texts::YouWounded);
    ui.lblStatus->setText("marker"); // the refused click must not touch the status line
    {
        BoxCloser closer;
        fire({10, 10});
        QCOMPARE(closer.boxes.size(), 1);
        QCOMPARE(closer.boxes[0].text, texts::AlreadyFired);
        QCOMPARE(closer.boxes[0].title, texts::AppTitle);
        QCOMPARE(closer.boxes[0].icon, QMessageBox::NoIcon);
        QCOMPARE(closer.boxes[0].buttonCount, 1);
        // Centred on the window.
        QVERIFY((closer.boxes[0].centre - closer.boxes[0].windowCentre).manhattanLength() <= 8);
    }
    QCOMPARE(form->gameState().ShotCount, 1);
    QCOMPARE(form->gameState().HitsOnHim, 1);
    QCOMPARE(ui.lblGame->text(), texts::YouWounded);
    QCOMPARE(ui.lblStatus->text(), QString("marker"));
    QCOMPARE(hisColour({10, 10}), game::ColorHit);
    QVERIFY(ui.pctHim->isEnabled());

    // A miss is refused the same way once the move is back.
    fire(HisWater);
    QVERIFY(deliver(peer, "N 1, 10"));
    {
        BoxCloser closer;
        fire(HisWater);
        QCOMPARE(closer.boxes.size(), 1);
        QCOMPARE(closer.boxes[0].text, texts::AlreadyFired);
    }
    QCOMPARE(form->gameState().ShotCount, 2);
    QVERIFY(ui.pctHim->isEnabled());
    QTest::qWait(20);
    QCOMPARE(peer->received, MyBoard + "R 10, 10" + shotText('N', HisWater));
}

// What the server sends while the box is open is handled there, once each and in order.
void TestForm1Battle::dataWhileTheBoxIsOpen() {
    Peer* peer = openGame();
    QVERIFY(peer);
    fire({10, 10});
    {
        BoxCloser closer([&] {
            peer->socket->write("R 1, 1");
            peer->socket->flush();
            QTest::qWait(30);
            peer->socket->write("N 2");
            peer->socket->flush();
            QTest::qWait(30);
            peer->socket->write(", 2");
            peer->socket->flush();
            QTest::qWait(30);
        });
        fire({10, 10});
        QCOMPARE(closer.boxes.size(), 1);
        QCOMPARE(closer.boxes[0].text, texts::AlreadyFired);
    }
    QTRY_COMPARE_WITH_TIMEOUT(ui.lblGame->text(), texts::OpponentMissed, 5000);
    QCOMPARE(form->gameState().HitsOnMe, 1);
    QCOMPARE(myColour({1, 1}), game::ColorHit);
    QCOMPARE(myColour({2, 2}), game::ColorMiss);
    QCOMPARE(form->gameState().ShotCount, 1);
    QCOMPARE(QString::fromStdString(form->gameState().LastResult), QString("N"));
}

// --- connecting, disconnecting, connecting again ----------------------------------------------

void TestForm1Battle::connectionRefused() {
    const quint16 port = testing::freePort();
    QVERIFY(port != 0);
    makeWindow(port);
    QSignalSpy error(&form->connection().socket(), &net::TcpSocket::errorOccurred);
    QTest::mouseClick(ui.cmdConnect, Qt::LeftButton);
    QVERIFY(error.wait(5000));
    QTest::qWait(20);
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    QCOMPARE(ui.lblStatus->text(), texts::StatusConnectFailed);
    QCOMPARE(ui.lblGame->text(), texts::GameStarted);
    QVERIFY(ui.cmdConnect->isEnabled());
    QVERIFY(!ui.cmdDisconnect->isEnabled());
    // The next click tries again.
    QTest::mouseClick(ui.cmdConnect, Qt::LeftButton);
    QVERIFY(error.wait(5000));
    QCOMPARE(error.count(), 2);
}

// The second click keeps the attempt under way to the same address: one connection plays.
void TestForm1Battle::connectClickedTwice() {
    QTest::mouseClick(ui.cmdConnect, Qt::LeftButton);
    QTest::mouseClick(ui.cmdConnect, Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return form->connection().isConnected(); }, 5000));
    QTest::qWait(100);
    server->acceptPending();
    QTest::qWait(100); // the close of the dropped attempt reaches the server's side
    std::vector<Peer*> live;
    for (auto& p : server->peers) {
        if (p->socket->state() == QAbstractSocket::ConnectedState) {
            live.push_back(p.get());
        }
    }
    QCOMPARE(live.size(), std::size_t(1));
    QVERIFY(deliver(live[0], "Ready"));
    QVERIFY(live[0]->receivedAtLeast(MyBoard.size()));
    QCOMPARE(live[0]->received, MyBoard);
    for (auto& p : server->peers) {
        if (p.get() != live[0]) {
            QCOMPARE(p->received, QByteArray());
        }
    }
}

// After a disconnect the same game goes on over a new connection; "Ready" sends the board again.
void TestForm1Battle::disconnectThenReconnectAndPlayOn() {
    Peer* first = openGame();
    QVERIFY(first);
    fire({10, 1});
    QVERIFY(first->receivedAtLeast(MyBoard.size() + 7));
    QTest::mouseClick(ui.cmdDisconnect, Qt::LeftButton);
    QCOMPARE(ui.lblStatus->text(), texts::StatusDisconnected);
    QCOMPARE(ui.lblGame->text(), texts::YouSank);

    Peer* second = connectPeer();
    QVERIFY(second);
    QTRY_COMPARE(ui.lblStatus->text(), texts::StatusConnected);
    QVERIFY(deliver(second, "Ready"));
    QCOMPARE(ui.lblStatus->text(), texts::StatusOpponentConnected);
    QVERIFY(ui.cmdDisconnect->isEnabled());
    QVERIFY(!ui.cmdConnect->isEnabled());
    QVERIFY(deliver(second, HisBoard)); // the same game's board: it goes on
    fire({10, 10});
    fire(HisWater);
    const QByteArray expected = MyBoard + "R 10, 10" + shotText('N', HisWater);
    QVERIFY(second->receivedAtLeast(expected.size()));
    QCOMPARE(second->received, expected);
    QCOMPARE(first->received, MyBoard + "Y 10, 1");
    QCOMPARE(form->gameState().ShotCount, 3);
    QCOMPARE(form->gameState().HitsOnHim, 2);
    QCOMPARE(hisColour({10, 1}), game::ColorHit);
}

// A server taken up again sends "Ready" and its board once more. The cell hit before stays hit,
// so the ship wounded before the reconnect sinks at its last cell and the kill is reported.
void TestForm1Battle::shipWoundedBeforeAReconnectStillSinks() {
    Peer* first = openGame();
    QVERIFY(first);
    fire({1, 1}); // the four in row 1, columns 1 to 4
    QCOMPARE(ui.lblGame->text(), texts::YouWounded);
    QTest::mouseClick(ui.cmdDisconnect, Qt::LeftButton);

    Peer* second = connectPeer();
    QVERIFY(second);
    QVERIFY(deliver(second, "Ready"));
    QVERIFY(deliver(second, HisBoard));
    fire({2, 1});
    fire({3, 1});
    fire({4, 1});
    QCOMPARE(ui.lblGame->text(), texts::YouSank);
    const QByteArray expected = MyBoard + "R 2, 1" + "R 3, 1" + "Y 4, 1";
    QVERIFY(second->receivedAtLeast(expected.size()));
    QCOMPARE(second->received, expected);
    QCOMPARE(form->gameState().HitsOnHim, 4);
}

QTEST_MAIN(TestForm1Battle)
#include "tst_form1_battle.moc"
