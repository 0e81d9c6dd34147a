// The window in a game against a scripted server on loopback: the bytes it sends, the texts,
// enabled states and paint it shows, and how it weathers a server that misbehaves.
#include "game/colors.h"
#include "net/protocol.h"
#include "ui/boardcanvas.h"
#include "ui/form1.h"
#include "ui/tests/window_driver.h"
#include "ui/texts.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using loopback::closedPort;
using loopback::DeafListener;
using window_driver::BoxCloser;
using window_driver::CellXY;
using window_driver::MyBoard;
using window_driver::MyFleet;
using window_driver::shotText;

// The opponent's fleet, in the order the winning player fires at it, with the letter each shot
// earns: a ship is destroyed when its last cell is hit.
struct Shot {
    CellXY cell;
    char letter;
};
const std::vector<Shot> WinningShots = {
    {{10, 1}, 'Y'}, {{10, 10}, 'R'}, {{10, 9}, 'Y'}, {{1, 1}, 'R'}, {{2, 1}, 'R'},
    {{3, 1}, 'R'},  {{4, 1}, 'Y'},   {{6, 1}, 'R'},  {{7, 1}, 'Y'}, {{1, 3}, 'R'},
    {{2, 3}, 'R'},  {{3, 3}, 'Y'},   {{5, 3}, 'R'},  {{6, 3}, 'R'}, {{7, 3}, 'Y'},
    {{9, 3}, 'Y'},  {{1, 5}, 'R'},   {{2, 5}, 'Y'},  {{4, 5}, 'R'}, {{5, 5}, 'Y'},
};
const QByteArray HisBoard = "1111011001"
                            "0000000000"
                            "1110111010"
                            "0000000000"
                            "1101100000"
                            "0000000000"
                            "0000000000"
                            "0000000000"
                            "0000000001"
                            "0000000001";
// A water cell of HisBoard.
constexpr CellXY HisWater{5, 10};

// The opponent's reports that sink the player's fleet, the last making the twentieth hit.
const std::vector<QByteArray> SinkingReports = {
    "R 1, 1", "R 2, 1", "R 3, 1", "Y 4, 1", "R 6, 1", "R 7, 1",  "Y 8, 1",
    "R 1, 3", "R 2, 3", "Y 3, 3", "R 5, 3", "Y 6, 3", "R 8, 3",  "Y 9, 3",
    "R 1, 5", "Y 2, 5", "Y 4, 5", "Y 6, 5", "Y 8, 5", "Y 10, 5",
};

bool isOn(const CellXY& c, const std::vector<CellXY>& cells) {
    for (const CellXY& s : cells) {
        if (s.X == c.X && s.Y == c.Y) {
            return true;
        }
    }
    return false;
}

std::vector<CellXY> cellsOf(const QByteArray& board) {
    std::vector<CellXY> cells;
    for (int k = 0; k < board.size(); ++k) {
        if (board[k] == '1') {
            cells.push_back({k % 10 + 1, k / 10 + 1});
        }
    }
    return cells;
}

// The server's side of one connection: writes what a case says, records every byte it gets.
struct Peer {
    explicit Peer(QTcpSocket* s) : socket(s) {
        QObject::connect(socket, &QTcpSocket::readyRead, socket,
                         [this] { received += socket->readAll(); });
    }
    QTcpSocket* socket;
    QByteArray received;
};

} // namespace

class TestForm1Battle : public QObject {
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
    void secondBoardReplacesTheFirst();
    void shotBeforeTheBoardIsAMiss();
    void shotWhileNotConnected();
    void cellFiredTwice();
    void dataWhileTheBoxIsOpen();

    void connectionRefused();
    void connectClickedTwice();
    void peerClosesRightAfterAMessage();
    void peerClosesInTheMiddleOfAMessage();
    void peerResets();
    void disconnectThenReconnectAndPlayOn();
    void listenerThatNeverAnswers();
    void megabyteOfGarbage_data();
    void megabyteOfGarbage();

private:
    // A window whose fleet is placed (so the game has started), pointed at 127.0.0.1:port.
    void makeWindow(quint16 port);
    // Clicks cmdConnect and waits for the server to take the connection.
    Peer* connectPeer();
    // Writes bytes from the peer and waits until the window has taken them in.
    bool deliver(Peer* peer, const QByteArray& bytes);
    // Connects, has the peer say "Ready" and send its board: the player has the move.
    Peer* openGame(const QByteArray& board = HisBoard);
    void fire(CellXY c, Qt::MouseButton button = Qt::LeftButton);
    // Waits until the peer has received `count` bytes in all.
    bool receivedAtLeast(Peer* peer, qsizetype count);

    std::int32_t myColour(CellXY c) const { return window_driver::colourOf(ui.pctMy, c); }
    std::int32_t hisColour(CellXY c) const { return window_driver::colourOf(ui.pctHim, c); }

    std::unique_ptr<QTcpServer> server;
    std::unique_ptr<Form1> form;
    std::vector<std::unique_ptr<Peer>> peers;
    window_driver::Controls ui;
};

void TestForm1Battle::init() {
    server = std::make_unique<QTcpServer>();
    QVERIFY(server->listen(QHostAddress::LocalHost));
    makeWindow(server->serverPort());
}

void TestForm1Battle::cleanup() {
    form.reset();
    peers.clear();
    server.reset();
}

void TestForm1Battle::makeWindow(quint16 port) {
    peers.clear();
    form = std::make_unique<Form1>(port);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    ui = window_driver::Controls::of(*form);
    QVERIFY(ui.complete());
    window_driver::placeFleet(ui.pctMy, MyFleet);
    QCOMPARE(QByteArray::fromStdString(form->gameState().MyBoardText), MyBoard);
    QVERIFY(ui.cmdConnect->isEnabled());
    ui.txtRemoteIp->setText("127.0.0.1");
}

Peer* TestForm1Battle::connectPeer() {
    QTest::mouseClick(ui.cmdConnect, Qt::LeftButton);
    if (!QTest::qWaitFor([&] { return server->hasPendingConnections(); }, 5000)) {
        return nullptr;
    }
    peers.push_back(std::make_unique<Peer>(server->nextPendingConnection()));
    if (!QTest::qWaitFor([&] { return form->connection().isConnected(); }, 5000)) {
        return nullptr;
    }
    return peers.back().get();
}

bool TestForm1Battle::deliver(Peer* peer, const QByteArray& bytes) {
    if (peer == nullptr) {
        return false;
    }
    QTcpSocket& client = form->connection().socket();
    QSignalSpy read(&client, &QTcpSocket::readyRead);
    peer->socket->write(bytes);
    return peer->socket->waitForBytesWritten(5000) &&
           QTest::qWaitFor([&] { return read.count() > 0 && client.bytesAvailable() == 0; }, 5000);
}

Peer* TestForm1Battle::openGame(const QByteArray& board) {
    Peer* peer = connectPeer();
    if (!deliver(peer, "Ready") || !deliver(peer, board) ||
        !receivedAtLeast(peer, MyBoard.size())) {
        return nullptr;
    }
    return peer;
}

void TestForm1Battle::fire(CellXY c, Qt::MouseButton button) {
    QTest::mouseClick(ui.pctHim, button, {}, window_driver::centreOf(c));
}

bool TestForm1Battle::receivedAtLeast(Peer* peer, qsizetype count) {
    return peer != nullptr && QTest::qWaitFor([&] { return peer->received.size() >= count; }, 5000);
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
    // Connecting shows nothing and sends nothing: the server speaks first.
    QCOMPARE(ui.lblStatus->text(), texts::StatusReady);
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
    QVERIFY(receivedAtLeast(peer, MyBoard.size()));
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
    QVERIFY(receivedAtLeast(peer, sent.size()));
    QCOMPARE(peer->received, sent);
    // The win closes nothing.
    QVERIFY(form->connection().isConnected());
    QVERIFY(ui.cmdDisconnect->isEnabled());

    // Both boards: own fleet with the opponent's two shots, opponent's board with every shot.
    for (int Y = 1; Y <= 10; ++Y) {
        for (int X = 1; X <= 10; ++X) {
            const CellXY c{X, Y};
            const std::int32_t mine = X == 1 && Y == 1     ? game::ColorHit
                                      : X == 10 && Y == 10 ? game::ColorMiss
                                      : isOn(c, MyFleet)   ? game::ColorShip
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
    QTest::addColumn<int>("cut"); // 0: one report per arrival, 1: all in one, 2: each in two
    QTest::newRow("one report per arrival") << 0;
    QTest::newRow("all in one arrival") << 1;
    QTest::newRow("each report in two arrivals") << 2;
}

// The opponent sinks the whole own fleet: the loss shows what of his fleet was never hit.
void TestForm1Battle::exchangeToLoss() {
    QFETCH(int, cut);
    Peer* peer = openGame();
    QVERIFY(peer);
    fire({10, 1}); // a kill: the cell must stay red after the loss
    fire(HisWater);
    QVERIFY(!ui.pctHim->isEnabled());

    if (cut == 1) {
        QByteArray all;
        for (const QByteArray& r : SinkingReports) {
            all += r;
        }
        QVERIFY(deliver(peer, all));
    } else {
        for (std::size_t i = 0; i < SinkingReports.size(); ++i) {
            const QByteArray& r = SinkingReports[i];
            if (cut == 0) {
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
    QVERIFY(receivedAtLeast(peer, MyBoard.size() + 13));
    QCOMPARE(peer->received, MyBoard + "Y 10, 1" + shotText('N', HisWater));

    for (int Y = 1; Y <= 10; ++Y) {
        for (int X = 1; X <= 10; ++X) {
            const CellXY c{X, Y};
            QCOMPARE(myColour(c), isOn(c, MyFleet) ? game::ColorHit : game::ColorWater);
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
    QTest::addColumn<bool>("moveToMe"); // pctHim enabled afterwards
    QTest::addColumn<int>("hits");      // HitsOnMe afterwards
    QTest::addColumn<QString>("lastResult");

    const QString unchanged;
    QTest::newRow("N: a miss passes the move")
        << QByteArray("N 3, 7") << QPointF(2.5, 6.5) << int(game::ColorMiss)
        << texts::OpponentMissed << true << 0 << "N";
    QTest::newRow("R: a hit, on water as well")
        << QByteArray("R 3, 7") << QPointF(2.5, 6.5) << int(game::ColorHit)
        << texts::OpponentWounded << false << 1 << "R";
    QTest::newRow("Y: a ship destroyed")
        << QByteArray("Y 1, 1") << QPointF(0.5, 0.5) << int(game::ColorHit) << texts::OpponentSank
        << false << 1 << "Y";
    QTest::newRow("R without blanks")
        << QByteArray("R5,6") << QPointF(4.5, 5.5) << int(game::ColorHit) << texts::OpponentWounded
        << false << 1 << "R";
    QTest::newRow("lower-case n does nothing")
        << QByteArray("n 3, 7") << QPointF(2.5, 6.5) << int(game::ColorWater) << unchanged << false
        << 0 << "n";
    QTest::newRow("no X: paints off the board")
        << QByteArray("N, 4") << QPointF(0.5, 3.5) << int(game::ColorWater) << texts::OpponentMissed
        << true << 0 << "N";
    QTest::newRow("off the board still counts")
        << QByteArray("R 11, 3") << QPointF(9.5, 2.5) << int(game::ColorWater)
        << texts::OpponentWounded << false << 1 << "R";
    QTest::newRow("fractional: the square as read")
        << QByteArray("R 3.5, 7.5") << QPointF(3.0, 7.0) << int(game::ColorHit)
        << texts::OpponentWounded << false << 1 << "R";
    QTest::newRow("fractional: nothing beyond the square")
        << QByteArray("R 3.5, 7.5") << QPointF(2.2, 6.2) << int(game::ColorWater)
        << texts::OpponentWounded << false << 1 << "R";
    QTest::newRow("unreadable: only the letter is taken")
        << QByteArray("N 3, x") << QPointF(2.5, 6.5) << int(game::ColorWater) << unchanged << false
        << 0 << "N";
    QTest::newRow("ready in lower case is an unreadable report")
        << QByteArray("ready") << QPointF(2.5, 6.5) << int(game::ColorWater) << unchanged << false
        << 0 << "r";
}

// A report paints the own board where it says, whatever the own fleet has there, and is trusted.
void TestForm1Battle::incomingReport() {
    QFETCH(QByteArray, report);
    QFETCH(QPointF, probe);
    QFETCH(int, colour);
    QFETCH(QString, label);
    QFETCH(bool, moveToMe);
    QFETCH(int, hits);
    QFETCH(QString, lastResult);

    // The server may report before it ever said "Ready": every message acts whenever it comes.
    Peer* peer = connectPeer();
    QVERIFY(peer);
    const QString labelBefore = ui.lblGame->text();
    QVERIFY(deliver(peer, report));
    QCOMPARE(ui.pctMy->ColorAt(float(probe.x()), float(probe.y())), colour);
    QCOMPARE(ui.lblGame->text(), label.isNull() ? labelBefore : label);
    QCOMPARE(ui.pctHim->isEnabled(), moveToMe);
    QCOMPARE(form->gameState().HitsOnMe, hits);
    QCOMPARE(QString::fromStdString(form->gameState().LastResult), lastResult);
    // A whole-cell report paints that cell only: the rest of the own board is as placed.
    const bool wholeCell = std::fmod(probe.x(), 1.0) == 0.5 && std::fmod(probe.y(), 1.0) == 0.5;
    for (int Y = 1; Y <= 10 && wholeCell; ++Y) {
        for (int X = 1; X <= 10; ++X) {
            if (X - 0.5 == probe.x() && Y - 0.5 == probe.y()) {
                continue;
            }
            QCOMPARE(myColour({X, Y}), isOn({X, Y}, MyFleet) ? game::ColorShip : game::ColorWater);
        }
    }
    QCOMPARE(ui.lblStatus->text(), texts::StatusReady);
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
    QCOMPARE(ui.lblStatus->text(), texts::StatusReady);
    QVERIFY(!ui.pctHim->isEnabled());
    QVERIFY(ui.cmdConnect->isEnabled());
    QVERIFY(!ui.cmdDisconnect->isEnabled());
    QTest::qWait(20);
    QCOMPARE(peer->received, QByteArray());

    QVERIFY(deliver(peer, "Ready"));
    QCOMPARE(ui.lblGame->text(), texts::YourMove);
    QCOMPARE(ui.lblStatus->text(), texts::StatusOpponentConnected);
    QVERIFY(ui.pctHim->isEnabled());
    QVERIFY(receivedAtLeast(peer, MyBoard.size()));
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
    QVERIFY(receivedAtLeast(peer, expected.size()));
    QCOMPARE(peer->received, expected);
    // The game goes on where it was.
    QCOMPARE(form->gameState().ShotCount, 1);
    QCOMPARE(form->gameState().HitsOnMe, 1);
    QCOMPARE(myColour({2, 1}), game::ColorHit);
}

void TestForm1Battle::secondBoardReplacesTheFirst() {
    QByteArray second(100, '0');
    second[44] = '1'; // (5, 5) alone
    Peer* peer = openGame();
    QVERIFY(peer);
    fire({10, 1}); // a kill on the first board
    QVERIFY(deliver(peer, second));
    fire({5, 5});
    fire({1, 1}); // a ship on the first board, water on the second
    const QByteArray expected = MyBoard + "Y 10, 1" + "Y 5, 5" + "N 1, 1";
    QVERIFY(receivedAtLeast(peer, expected.size()));
    QCOMPARE(peer->received, expected);
    QCOMPARE(hisColour({1, 1}), game::ColorMiss);
    // The earlier paint stays; only the record of his fleet was replaced.
    QCOMPARE(hisColour({10, 1}), game::ColorHit);
}

void TestForm1Battle::shotBeforeTheBoardIsAMiss() {
    Peer* peer = connectPeer();
    QVERIFY(deliver(peer, "Ready"));
    fire({1, 1});
    QCOMPARE(hisColour({1, 1}), game::ColorMiss);
    QCOMPARE(ui.lblGame->text(), texts::YouMissed);
    QVERIFY(!ui.pctHim->isEnabled());
    QVERIFY(receivedAtLeast(peer, MyBoard.size() + 6));
    QCOMPARE(peer->received, MyBoard + "N 1, 1");
}

// Disconnected, a shot is judged, painted and counted all the same; only the report is lost.
void TestForm1Battle::shotWhileNotConnected() {
    Peer* peer = openGame();
    QVERIFY(peer);
    QSignalSpy gone(peer->socket, &QTcpSocket::disconnected);
    QTest::mouseClick(ui.cmdDisconnect, Qt::LeftButton);
    QCOMPARE(ui.lblStatus->text(), texts::StatusDisconnected);
    QVERIFY(!ui.cmdDisconnect->isEnabled());
    QVERIFY(ui.cmdConnect->isEnabled());
    QCOMPARE(ui.lblGame->text(), texts::YourMove);
    QVERIFY(ui.pctHim->isEnabled());
    QVERIFY(gone.wait(5000));

    fire({10, 1});
    QCOMPARE(hisColour({10, 1}), game::ColorHit);
    QCOMPARE(ui.lblGame->text(), texts::YouSank);
    QCOMPARE(ui.lblStatus->text(), texts::StatusConnectFirst);
    QCOMPARE(form->gameState().ShotCount, 1);
    QCOMPARE(form->gameState().HitsOnHim, 1);
    QCOMPARE(form->gameState().HimShots(10, 1), 1);
    fire(HisWater);
    QCOMPARE(hisColour(HisWater), game::ColorMiss);
    QCOMPARE(ui.lblStatus->text(), texts::StatusConnectFirst);
    QTest::qWait(20);
    QCOMPARE(peer->received, MyBoard);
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

// --- faults -----------------------------------------------------------------------------------

void TestForm1Battle::connectionRefused() {
    const quint16 port = closedPort();
    QVERIFY(port != 0);
    makeWindow(port);
    QSignalSpy error(&form->connection().socket(), &QTcpSocket::errorOccurred);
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
    while (server->hasPendingConnections()) {
        peers.push_back(std::make_unique<Peer>(server->nextPendingConnection()));
    }
    QTest::qWait(100); // the close of the dropped attempt reaches the server's side
    std::vector<Peer*> live;
    for (auto& p : peers) {
        if (p->socket->state() == QAbstractSocket::ConnectedState) {
            live.push_back(p.get());
        }
    }
    QCOMPARE(live.size(), std::size_t(1));
    QVERIFY(deliver(live[0], "Ready"));
    QVERIFY(receivedAtLeast(live[0], MyBoard.size()));
    QCOMPARE(live[0]->received, MyBoard);
    for (auto& p : peers) {
        if (p.get() != live[0]) {
            QCOMPARE(p->received, QByteArray());
        }
    }
}

// The server's last message comes with its close: it is still handled, then shots go nowhere.
void TestForm1Battle::peerClosesRightAfterAMessage() {
    Peer* peer = connectPeer();
    QVERIFY(peer);
    peer->socket->write("Ready" + HisBoard + "N 3, 3");
    QVERIFY(peer->socket->waitForBytesWritten(5000));
    peer->socket->disconnectFromHost();
    QTRY_COMPARE_WITH_TIMEOUT(ui.lblGame->text(), texts::OpponentMissed, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!form->connection().isConnected(), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(ui.lblStatus->text(), texts::StatusConnectionLost, 5000);
    QCOMPARE(myColour({3, 3}), game::ColorMiss);
    // The buttons keep their states: the close shows on the status line alone.
    QVERIFY(!ui.cmdConnect->isEnabled());
    QVERIFY(ui.cmdDisconnect->isEnabled());
    QVERIFY(ui.pctHim->isEnabled());

    fire({10, 1}); // judged against the board that came with the close
    QCOMPARE(hisColour({10, 1}), game::ColorHit);
    QCOMPARE(ui.lblGame->text(), texts::YouSank);
    QCOMPARE(ui.lblStatus->text(), texts::StatusConnectFirst);
}

// Half a board left by a server that went away must not join the next server's bytes.
void TestForm1Battle::peerClosesInTheMiddleOfAMessage() {
    QByteArray other(100, '0');
    other[0] = '1'; // (1, 1) alone
    Peer* first = connectPeer();
    QVERIFY(first);
    first->socket->write("Ready" + HisBoard.left(50));
    QVERIFY(first->socket->waitForBytesWritten(5000));
    first->socket->disconnectFromHost();
    QTRY_VERIFY_WITH_TIMEOUT(!form->connection().isConnected(), 5000);
    QCOMPARE(ui.lblGame->text(), texts::YourMove);

    QTest::mouseClick(ui.cmdDisconnect, Qt::LeftButton);
    Peer* second = connectPeer();
    QVERIFY(second);
    QVERIFY(deliver(second, other.left(30)));
    QVERIFY(deliver(second, other.mid(30) + "Ready"));
    fire({1, 1});
    QCOMPARE(ui.lblGame->text(), texts::YouSank);
    QVERIFY(receivedAtLeast(second, MyBoard.size() + 6));
    QCOMPARE(second->received, MyBoard + "Y 1, 1");
}

void TestForm1Battle::peerResets() {
    Peer* peer = openGame();
    QVERIFY(peer);
    QVERIFY(deliver(peer, "R 1, 1"));
    peer->socket->abort();
    QTRY_VERIFY_WITH_TIMEOUT(!form->connection().isConnected(), 5000);
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    QCOMPARE(ui.lblGame->text(), texts::OpponentWounded);
    QTRY_COMPARE_WITH_TIMEOUT(ui.lblStatus->text(), texts::StatusConnectionLost, 5000);
    fire({10, 10});
    QCOMPARE(hisColour({10, 10}), game::ColorHit);
    QCOMPARE(ui.lblStatus->text(), texts::StatusConnectFirst);
}

// After a disconnect the same game goes on over a new connection; "Ready" sends the board again.
void TestForm1Battle::disconnectThenReconnectAndPlayOn() {
    Peer* first = openGame();
    QVERIFY(first);
    fire({10, 1});
    QVERIFY(receivedAtLeast(first, MyBoard.size() + 7));
    QTest::mouseClick(ui.cmdDisconnect, Qt::LeftButton);
    QCOMPARE(ui.lblStatus->text(), texts::StatusDisconnected);
    QCOMPARE(ui.lblGame->text(), texts::YouSank);

    Peer* second = connectPeer();
    QVERIFY(second);
    QCOMPARE(ui.lblStatus->text(), texts::StatusDisconnected);
    QVERIFY(deliver(second, "Ready"));
    QCOMPARE(ui.lblStatus->text(), texts::StatusOpponentConnected);
    QVERIFY(ui.cmdDisconnect->isEnabled());
    QVERIFY(!ui.cmdConnect->isEnabled());
    fire({10, 10});
    fire(HisWater);
    const QByteArray expected = MyBoard + "R 10, 10" + shotText('N', HisWater);
    QVERIFY(receivedAtLeast(second, expected.size()));
    QCOMPARE(second->received, expected);
    QCOMPARE(first->received, MyBoard + "Y 10, 1");
    QCOMPARE(form->gameState().ShotCount, 3);
    QCOMPARE(form->gameState().HitsOnHim, 2);
    QCOMPARE(hisColour({10, 1}), game::ColorHit);
}

// A server that never answers the handshake: the attempt is given up and said so, the buttons
// stay, and a later click connects once the server is there.
void TestForm1Battle::listenerThatNeverAnswers() {
    DeafListener deaf;
    if (!deaf.ok) {
        QSKIP("this kernel completes every handshake");
    }
    makeWindow(deaf.server.serverPort());
    form->connection().setConnectTimeout(200);
    QTest::mouseClick(ui.cmdConnect, Qt::LeftButton);
    QTest::qWait(50);
    QCOMPARE(form->connection().socket().state(), QAbstractSocket::ConnectingState);
    QTRY_COMPARE_WITH_TIMEOUT(form->connection().socket().state(),
                              QAbstractSocket::UnconnectedState, 5000);
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    QCOMPARE(ui.lblStatus->text(), texts::StatusConnectFailed);
    QVERIFY(ui.cmdConnect->isEnabled());
    QVERIFY(!ui.cmdDisconnect->isEnabled());

    deaf.fillers.clear();
    deaf.server.resumeAccepting();
    form->connection().setConnectTimeout(net::Connection::ConnectTimeoutMs);
    QTest::mouseClick(ui.cmdConnect, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(form->connection().isConnected(), 5000);
}

void TestForm1Battle::megabyteOfGarbage_data() {
    QTest::addColumn<bool>("random");
    QTest::newRow("bytes no message starts with") << false;
    QTest::newRow("random bytes") << true;
}

// A flood is taken in slices with the event loop running between them, the decoder keeps at
// most one message's worth, and the window goes on afterwards.
void TestForm1Battle::megabyteOfGarbage() {
    QFETCH(bool, random);
    Peer* peer = openGame();
    QVERIFY(peer);
    QByteArray garbage(1 << 20, '#');
    if (random) {
        QRandomGenerator gen(20261222);
        for (char& c : garbage) {
            c = char(gen.bounded(256));
        }
    }
    const net::Connection& conn = form->connection();
    std::size_t longestTail = 0;
    int arrivals = 0;
    std::uint64_t deliveredBytes = 0;
    connect(&form->connection(), &net::Connection::dataArrival, this,
            [&](const std::vector<std::string>& messages) {
                ++arrivals;
                for (const std::string& m : messages) {
                    deliveredBytes += m.size();
                }
                longestTail = std::max(longestTail, conn.decoder().tail().size());
            });
    // The event loop must run between the slices the flood is read in: timer ticks counted
    // between the first and the last read of the client.
    int ticks = 0;
    int reads = 0;
    int ticksAtFirstRead = -1;
    int ticksAtLastRead = 0;
    QTimer tick;
    connect(&tick, &QTimer::timeout, this, [&] { ++ticks; });
    connect(&form->connection().socket(), &QTcpSocket::readyRead, this, [&] {
        ++reads;
        ticksAtFirstRead = ticksAtFirstRead < 0 ? ticks : ticksAtFirstRead;
        ticksAtLastRead = ticks;
    });
    tick.start(0);
    peer->socket->write(garbage);
    QVERIFY(QTest::qWaitFor(
        [&] {
            // Every byte written has reached the decoder: delivered, skipped or kept. Waiting
            // on the writer alone races with the bytes still in the kernel.
            return deliveredBytes + conn.decoder().skipped() + conn.decoder().tail().size() ==
                   std::uint64_t(garbage.size());
        },
        20000));
    QTest::qWait(50);
    tick.stop();
    longestTail = std::max(longestTail, conn.decoder().tail().size());
    QVERIFY(longestTail <= net::StreamDecoder::MaxTail);
    QVERIFY(form->connection().socket().readBufferSize() <= net::Connection::ReadBufferBytes);
    QVERIFY(reads > 1);
    QVERIFY(ticksAtLastRead > ticksAtFirstRead);
    QVERIFY(form->gameState().HitsOnMe >= 0);
    if (!random) {
        // Nothing in it could start a message: nothing changed.
        QCOMPARE(conn.decoder().skipped(), std::uint64_t(garbage.size()));
        QCOMPARE(arrivals, 0);
        QCOMPARE(ui.lblGame->text(), texts::YourMove);
    }

    // A new connection starts clean and plays.
    QTest::mouseClick(ui.cmdDisconnect, Qt::LeftButton);
    Peer* next = connectPeer();
    QVERIFY(next);
    QVERIFY(deliver(next, "Ready"));
    QVERIFY(deliver(next, "N 7, 7"));
    QCOMPARE(ui.lblGame->text(), texts::OpponentMissed);
    QCOMPARE(myColour({7, 7}), game::ColorMiss);
    QVERIFY(receivedAtLeast(next, MyBoard.size()));
    QCOMPARE(next->received, MyBoard);
}

QTEST_MAIN(TestForm1Battle)
#include "tst_form1_battle.moc"
