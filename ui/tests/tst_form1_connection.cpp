// The window's link to the server as the player meets it: what a failed attempt and a lost
// connection show, a second press of «Соединиться», Return in the address box, and the one board
// that answers however many "Ready" one arrival holds.
#include "tests/support/box_closer.h"
#include "tests/support/loopback.h"
#include "tests/support/window_and_server.h"
#include "ui/form1.h"
#include "ui/texts.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

using Peer = testing::ServerPeer;
using testing::MyBoard;

const QByteArray HisBoard = QByteArray(99, '0') + '1'; // (10, 10) alone

enum class Failure { Refused, HostNotFound, NoAnswer };

} // namespace

Q_DECLARE_METATYPE(Failure)

class TestForm1Connection : public QObject, protected testing::WindowAndServer {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void failedAttemptSaysSo_data();
    void failedAttemptSaysSo();
    void pressShowsTheAttempt();
    void closedBeforeAWordIsNotAccepted();
    void serverGoingAwaySaysSo_data();
    void serverGoingAwaySaysSo();
    void ownDisconnectIsNoLoss();
    void closeAfterTheEndIsNoLoss_data();
    void closeAfterTheEndIsNoLoss();

    void secondPress_data();
    void secondPress();

    void returnInTheAddressBox_data();
    void returnInTheAddressBox();

    void oneBoardPerArrival_data();
    void oneBoardPerArrival();

private:
    // A window pointed at 127.0.0.1:port, its fleet placed (the game started) unless told not to.
    void makeWindow(quint16 port, bool withFleet = true) { QVERIFY(openWindow(port, withFleet)); }
    void press() { QTest::mouseClick(ui.cmdConnect, Qt::LeftButton); }
    // The enabled states of the two connection buttons.
    void buttonsAre(bool connectEnabled, bool disconnectEnabled);
};

void TestForm1Connection::init() {
    QVERIFY(open());
}

void TestForm1Connection::cleanup() {
    QVERIFY(QApplication::activeModalWidget() == nullptr); // no failure comes as a box
    close();
}

void TestForm1Connection::buttonsAre(bool connectEnabled, bool disconnectEnabled) {
    QCOMPARE(ui.cmdConnect->isEnabled(), connectEnabled);
    QCOMPARE(ui.cmdDisconnect->isEnabled(), disconnectEnabled);
}

// --- what the player is told ----------------------------------------------------------------

void TestForm1Connection::failedAttemptSaysSo_data() {
    QTest::addColumn<Failure>("failure");
    QTest::newRow("refused: nothing listens") << Failure::Refused;
    QTest::newRow("host not found") << Failure::HostNotFound;
    QTest::newRow("no answer within the timeout") << Failure::NoAnswer;
}

void TestForm1Connection::failedAttemptSaysSo() {
    QFETCH(Failure, failure);
    testing::DeafListener deaf;
    switch (failure) {
    case Failure::Refused:
        makeWindow(testing::freePort());
        break;
    case Failure::HostNotFound:
        ui.txtRemoteIp->setText(testing::UnresolvableHost);
        break;
    case Failure::NoAnswer:
        if (!deaf.ok) {
            QSKIP("this kernel completes every handshake");
        }
        makeWindow(deaf.server.serverPort());
        form->connection().setConnectTimeout(200);
        break;
    }
    press();
    QCOMPARE(ui.lblStatus->text(), texts::StatusConnecting); // the attempt shows at once
    QTRY_COMPARE_WITH_TIMEOUT(ui.lblStatus->text(), texts::StatusConnectFailed, 5000);
    QCOMPARE(ui.lblGame->text(), texts::GameStarted);
    buttonsAre(true, false);
    QVERIFY(!ui.pctHim->isEnabled());

    // The next press tries again, says so, and says when it is connected.
    makeWindow(server->port());
    ui.lblStatus->setText(texts::StatusConnectFailed);
    press();
    QCOMPARE(ui.lblStatus->text(), QStringLiteral("Соединение…"));
    QVERIFY(server->accept());
    QTRY_COMPARE(ui.lblStatus->text(), QStringLiteral("Соединено с сервером"));
}

// The status line follows the link: the attempt from the press, the connection once made,
// until the server's "Ready" brings the opponent; nothing else changes meanwhile.
void TestForm1Connection::pressShowsTheAttempt() {
    press();
    QCOMPARE(ui.lblStatus->text(), QStringLiteral("Соединение…"));
    Peer* peer = server->accept();
    QVERIFY(peer);
    QTRY_COMPARE(ui.lblStatus->text(), QStringLiteral("Соединено с сервером"));
    QCOMPARE(ui.lblGame->text(), texts::GameStarted);
    buttonsAre(true, false);
    QVERIFY(deliver(peer, "Wait"));
    QCOMPARE(ui.lblStatus->text(), QStringLiteral("Соединено с сервером")); // no opponent yet
    QVERIFY(deliver(peer, "Ready"));
    QCOMPARE(ui.lblStatus->text(), texts::StatusOpponentConnected);
}

// A server that closes the connection before its first message did not take the window as its
// player (a host with a player already, or no server of this game): the window says so.
void TestForm1Connection::closedBeforeAWordIsNotAccepted() {
    Peer* peer = connectPeer();
    QVERIFY(peer);
    peer->socket->disconnectFromHost();
    QTRY_COMPARE_WITH_TIMEOUT(ui.lblStatus->text(), texts::StatusNotAccepted, 5000);
    buttonsAre(true, false);
    QCOMPARE(ui.lblGame->text(), texts::GameStarted);
}

void TestForm1Connection::serverGoingAwaySaysSo_data() {
    QTest::addColumn<bool>("reset");
    QTest::newRow("closed") << false;
    QTest::newRow("reset") << true;
}

// The server's last messages are handled first; the loss is the last word on the status line.
// A dead link needs no «Разъединиться»: «Соединиться» takes the next press at once, and the
// game, under way, waits for it with the opponent's board locked.
void TestForm1Connection::serverGoingAwaySaysSo() {
    QFETCH(bool, reset);
    Peer* peer = connectPeer();
    QVERIFY(peer);
    peer->socket->write("Ready" + HisBoard + "N 3, 3");
    QVERIFY(peer->socket->waitForBytesWritten(5000));
    if (reset) {
        QTRY_COMPARE_WITH_TIMEOUT(ui.lblGame->text(), texts::OpponentMissed, 5000);
        peer->socket->abort();
    } else {
        peer->socket->disconnectFromHost();
    }
    QTRY_COMPARE_WITH_TIMEOUT(ui.lblStatus->text(), texts::StatusConnectionLost, 5000);
    QCOMPARE(ui.lblGame->text(), texts::LinkLost);
    buttonsAre(true, false);
    QVERIFY(!ui.pctHim->isEnabled());

    // Connecting again takes the game up: the server's "Ready" gives the move back.
    Peer* back = connectPeer();
    QVERIFY(back);
    QVERIFY(deliver(back, "Ready" + HisBoard));
    QVERIFY(ui.pctHim->isEnabled());
    QCOMPARE(ui.lblGame->text(), texts::YourMove);
    buttonsAre(false, true);
}

// «Разъединиться» is the player's own doing: the server's side closing after it is no loss, even
// with a shot report still on its way out.
void TestForm1Connection::ownDisconnectIsNoLoss() {
    Peer* peer = openGame(HisBoard);
    QVERIFY(peer);
    QTest::mouseClick(ui.pctHim, Qt::LeftButton, {}, testing::centreOf({10, 10}));
    QTest::mouseClick(ui.cmdDisconnect, Qt::LeftButton);
    QCOMPARE(ui.lblStatus->text(), texts::StatusDisconnected);
    QTRY_VERIFY_WITH_TIMEOUT(!peer->connected(), 5000);
    peer->socket->close();
    QTest::qWait(100);
    QCOMPARE(ui.lblStatus->text(), texts::StatusDisconnected);
    QCOMPARE(peer->received, MyBoard + "Y 10, 10");
}

void TestForm1Connection::closeAfterTheEndIsNoLoss_data() {
    QTest::addColumn<bool>("won");
    QTest::newRow("won") << true;
    QTest::newRow("lost") << false;
}

// A server closes the connection once the game is over: the status line says the game ended,
// not that the connection was lost.
void TestForm1Connection::closeAfterTheEndIsNoLoss() {
    QFETCH(bool, won);
    Peer* peer = openGame(testing::HisBoard);
    QVERIFY(peer);
    if (won) {
        for (const game::Cell c : testing::cellsOf(testing::OtherBoard)) {
            QTest::mouseClick(ui.pctHim, Qt::LeftButton, {}, testing::centreOf(c));
        }
    } else {
        QByteArray kills;
        for (const game::Cell c : testing::ClassicCells) {
            kills += "Y " + QByteArray::number(c.X) + ", " + QByteArray::number(c.Y);
        }
        QVERIFY(deliver(peer, kills));
    }
    QTRY_VERIFY(ui.cmdGame->isEnabled()); // another game
    peer->socket->disconnectFromHost();
    QTRY_COMPARE_WITH_TIMEOUT(ui.lblStatus->text(),
                              QStringLiteral("Соединение закрыто: игра окончена"), 5000);
    QCOMPARE(ui.lblGame->text(), won ? QStringLiteral("Вы выиграли с  20 выстрела!!!")
                                     : QStringLiteral("Вы проиграли!"));
}

// --- the second press -------------------------------------------------------------------------

void TestForm1Connection::secondPress_data() {
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("keeps");
    QTest::newRow("same address") << "127.0.0.1" << true;
    QTest::newRow("same address, blanks around") << "  127.0.0.1 " << true;
    QTest::newRow("another address") << "localhost" << false;
}

// After "Wait" the server has counted the connection as its player: the same address keeps it,
// another one replaces it, without a word of loss.
void TestForm1Connection::secondPress() {
    QFETCH(QString, second);
    QFETCH(bool, keeps);
    Peer* first = connectPeer();
    QVERIFY(deliver(first, "Wait"));
    ui.txtRemoteIp->setText(second);
    press();
    Peer* live = first;
    if (keeps) {
        QVERIFY(server->noneAsked(300));
        QVERIFY(first->connected());
    } else {
        live = server->accept();
        QVERIFY(live);
        QTRY_VERIFY_WITH_TIMEOUT(!first->connected(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(form->connection().isConnected(), 5000);
    }
    QTRY_COMPARE(ui.lblStatus->text(), texts::StatusConnected);
    QVERIFY(deliver(live, "Ready"));
    QVERIFY(live->receivedAtLeast(MyBoard.size()));
    QCOMPARE(live->received, MyBoard);
    if (!keeps) {
        QCOMPARE(first->received, QByteArray());
    }
}

// --- Return in the address box ------------------------------------------------------------------

void TestForm1Connection::returnInTheAddressBox_data() {
    QTest::addColumn<bool>("fleetPlaced");
    QTest::addColumn<bool>("connects");
    QTest::newRow("«Соединиться» enabled") << true << true;
    QTest::newRow("«Соединиться» disabled") << false << false;
}

void TestForm1Connection::returnInTheAddressBox() {
    QFETCH(bool, fleetPlaced);
    QFETCH(bool, connects);
    makeWindow(server->port(), fleetPlaced);
    QCOMPARE(ui.cmdConnect->isEnabled(), fleetPlaced);
    QTest::keyClick(ui.txtRemoteIp, Qt::Key_Return);
    if (connects) {
        QVERIFY(server->accept());
        QTRY_VERIFY_WITH_TIMEOUT(form->connection().isConnected(), 5000);
    } else {
        QVERIFY(server->noneAsked());
        QVERIFY(!form->connection().isConnected());
    }
    QCOMPARE(ui.txtRemoteIp->text(), QString("127.0.0.1"));
}

// --- one board per arrival ----------------------------------------------------------------------

void TestForm1Connection::oneBoardPerArrival_data() {
    QTest::addColumn<QByteArray>("arrival");
    QTest::addColumn<QString>("gameLine");
    QTest::newRow("two") << QByteArray("ReadyReady") << texts::YourMove;
    QTest::newRow("three") << QByteArray("ReadyReadyReady") << texts::YourMove;
    QTest::newRow("after Wait") << QByteArray("WaitReadyReady") << texts::YourMove;
    QTest::newRow("a board between") << "Ready" + HisBoard + "Ready" << texts::YourMove;
    // The report takes the move; the second "Ready" still gives it back.
    QTest::newRow("a report between") << QByteArray("ReadyR 1, 1Ready") << texts::YourMove;
    QTest::newRow("a report after") << QByteArray("ReadyReadyR 1, 1") << texts::OpponentWounded;
}

// A peer that reads one arrival as one message cannot take 200 characters apart; each "Ready"
// still does the rest of what it does, and a "Ready" of a later arrival sends the board again.
void TestForm1Connection::oneBoardPerArrival() {
    QFETCH(QByteArray, arrival);
    QFETCH(QString, gameLine);
    Peer* peer = connectPeer();
    QVERIFY(deliver(peer, arrival));
    QVERIFY(peer->receivedAtLeast(MyBoard.size()));
    QTest::qWait(50);
    QCOMPARE(peer->received, MyBoard);
    QCOMPARE(ui.lblGame->text(), gameLine);
    QCOMPARE(ui.lblStatus->text(), texts::StatusOpponentConnected);
    buttonsAre(false, true);
    QVERIFY(ui.pctHim->isEnabled());

    QVERIFY(deliver(peer, "Ready"));
    QVERIFY(peer->receivedAtLeast(2 * MyBoard.size()));
    QTest::qWait(50);
    QCOMPARE(peer->received, MyBoard + MyBoard);
}

QTEST_MAIN(TestForm1Connection)
#include "tst_form1_connection.moc"
