// The host window with a game file: a saved game shows again with every mark and the restored
// line, listens at once, and goes on with its player alone (its address and its board) to the
// host's loss at the twentieth cell; «Игра» drops a game that waits for its player, after a
// dropped link or after a restore; the game is written after each change, kept when the window
// closes, and cleared at its end; a broken or unwritable file never stops a game.
#include "store/record.h"
#include "tests/support/box_closer.h"
#include "tests/support/fleets.h"
#include "tests/support/host_window.h"
#include "tests/support/kept_game.h"
#include "tests/support/loopback_client.h"
#include "tests/support/window_driver.h"
#include "ui/boardcanvas.h"
#include "ui/hostwindow.h"
#include "ui/texts.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

using CellXY = game::Cell;
using Player = testing::LoopbackClient;
using testing::contentOf;
using testing::paintOf;
using testing::shotText;

constexpr int Timeout = 5000;

// The host's fleet is the tests' classic one (testing::MyBoard); its player's is OtherBoard.
const QByteArray HostBoard = testing::MyBoard;
const QByteArray PlayerBoard = testing::HisBoard;
// A board the player did not place: its fleet a row lower.
const QByteArray AnotherBoard = QByteArray(10, '0') + PlayerBoard.left(90);

const QByteArray Water(100, '.');

// The game the window writes once its fleet is out, the player's board has come and the player
// hit the host's (1, 1) and missed (5, 2); the host then sank the player's single at (10, 1) and
// missed (2, 2). The player's address ends it.
QByteArray savedGame(const QByteArray& addressLine = "address 127.0.0.1\n") {
    return testing::twoShotsGame(testing::KeptSide::Host, addressLine);
}

// The host's board in that game, and the player's as the host sees it.
const QByteArray& HostBoardPainted = testing::OwnBoardAfterTwoShots;
const QByteArray& PlayerBoardPainted = testing::OtherBoardAfterTwoShots;

// Longer than the host's pause between two writes, so that a write held back would have come.
void settle() {
    QTest::qWait(int(protocol::WriteGap.count()) * 2);
}

} // namespace

class TestHostKeeping : public QObject {
    Q_OBJECT

private slots:
    void init() {
        QVERIFY(m_dir.isValid());
        m_gamePath = m_dir.filePath("state/host.game");
        m_recordPath = m_dir.filePath("data/games.sqlite");
        QFile::remove(m_gamePath);
        QFile::remove(m_recordPath);
    }
    void cleanup() { m_host.reset(); }

    // A saved game shows as it stood when the window opens: both boards with every mark, the
    // counts and the restored line; the window listens, and «Игра» takes a press.
    void restoredGameShowsAsItStood() {
        testing::writeFile(m_gamePath, savedGame());
        open();
        QCOMPARE(ui.lblGame->text(), QString("Прерванная игра восстановлена. Ждём игрока"));
        QCOMPARE(paintOf(ui.pctMy), HostBoardPainted);
        QCOMPARE(paintOf(ui.pctHim), PlayerBoardPainted);
        QCOMPARE(m_host->game().shotsFired(), 2);
        QCOMPARE(m_host->game().hitsOnPlayer(), 1);
        QCOMPARE(m_host->game().playerShots(), 2);
        QCOMPARE(m_host->game().fleetCellsHit(), 1);
        QVERIFY(m_host->isListening());
        QCOMPARE(ui.lblStatus->text(), QString("Ждём подключения противника"));
        QVERIFY(ui.cmdGame->isEnabled());
        QVERIFY(!ui.pctMy->isEnabled() && !ui.pctHim->isEnabled());
        QVERIFY(!ui.cmdDisconnect->isEnabled());
        QCOMPARE(contentOf(m_gamePath), savedGame()); // nothing rewritten by showing it
    }

    // The player comes back with its board and goes on where it stood: a cell the host fired at
    // stays fired at, and the host loses exactly at its twentieth ship cell hit, the hit from
    // before the restart counted. The record holds the whole game, and the file is cleared.
    void restoredGameGoesOnToTheTwentiethCell() {
        testing::writeFile(m_gamePath, savedGame());
        open();
        Player back(m_port);
        QVERIFY(back.waitReads(1));
        QCOMPARE(back.reads[0], QByteArray("Ready"));
        back.send(PlayerBoard);
        QVERIFY(back.waitReads(2));
        QCOMPARE(back.reads[1], HostBoard);
        QCOMPARE(ui.lblGame->text(), texts::host::PlayerBack);
        QVERIFY(!ui.cmdGame->isEnabled());

        back.send("N 6, 2");
        QVERIFY(QTest::qWaitFor([&] { return ui.pctHim->isEnabled(); }, Timeout));
        testing::BoxCloser boxes;
        fire({10, 1}); // sunk before the restart
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].text, QString("Сюда уже стрелял"));
        fire({1, 2});
        QVERIFY(back.waitReads(3));
        QCOMPARE(back.reads[2], QByteArray("N 1, 2"));

        // Every ship cell of the host but (1, 1), hit before the restart: after eighteen of the
        // nineteen the game goes on, the last one ends it.
        std::vector<CellXY> rest(testing::ClassicCells.begin() + 1, testing::ClassicCells.end());
        QCOMPARE(rest.size(), std::size_t(19));
        QByteArray reports;
        for (std::size_t i = 0; i + 1 < rest.size(); ++i) {
            reports += shotText('R', rest[i]);
        }
        back.send(reports);
        QVERIFY(QTest::qWaitFor([&] { return m_host->game().playerShots() == 21; }, Timeout));
        settle();
        QCOMPARE(m_host->game().result(), protocol::GameResult::Playing);
        QVERIFY(ui.lblGame->text() != texts::YouLost);
        QVERIFY(QFile::exists(m_gamePath));
        back.send(shotText('Y', rest.back()));
        QVERIFY(QTest::qWaitFor([&] { return ui.lblGame->text() == texts::YouLost; }, Timeout));
        QVERIFY(ui.cmdGame->isEnabled());
        QVERIFY(!QFile::exists(m_gamePath));

        const std::vector<store::FinishedGame> games = store::readGames(m_recordPath);
        QCOMPARE(games.size(), std::size_t(1));
        QCOMPARE(games[0].role, store::FinishedGame::Role::Host);
        QCOMPARE(games[0].opponent, QString("127.0.0.1"));
        QVERIFY(!games[0].won);
        QCOMPARE(games[0].shots, 3);       // (10, 1) and (2, 2) before, (1, 2) after
        QCOMPARE(games[0].theirShots, 22); // two before, a miss and nineteen hits after
    }

    // The restored game is its player's alone, as a paused one is: another board from its address
    // and any connection from another address are closed, the game and its marks stay, «Игра»
    // still drops it, and the player, back with its board, goes on.
    void restoredGameIsItsPlayersOnly_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QByteArray>("board");
        QTest::addColumn<bool>("toldReady"); // the address is the player's: its board decides
        QTest::newRow("its address, another board") << "127.0.0.1" << AnotherBoard << true;
        QTest::newRow("another address") << "127.0.0.2" << PlayerBoard << false;
    }
    void restoredGameIsItsPlayersOnly() {
        QFETCH(QString, from);
        QFETCH(QByteArray, board);
        QFETCH(bool, toldReady);
        testing::writeFile(m_gamePath, savedGame());
        open();
        Player other(m_port, QHostAddress(from));
        if (toldReady) {
            QVERIFY(other.waitReads(1));
            QCOMPARE(other.reads[0], QByteArray("Ready"));
            other.send(board);
        }
        QVERIFY(other.waitClosed());
        QCOMPARE(other.reads.size(), toldReady ? 1 : 0);
        QVERIFY(QTest::qWaitFor([&] { return !m_host->hasPlayer(); }, Timeout));
        QCOMPARE(paintOf(ui.pctMy), HostBoardPainted);
        QCOMPARE(paintOf(ui.pctHim), PlayerBoardPainted);
        QCOMPARE(m_host->game().shotsFired(), 2);
        QVERIFY(ui.cmdGame->isEnabled());
        QCOMPARE(contentOf(m_gamePath), savedGame());

        Player back(m_port);
        QVERIFY(back.waitReads(1));
        back.send(PlayerBoard);
        QVERIFY(back.waitReads(2));
        QCOMPARE(back.reads, (QList<QByteArray>{"Ready", HostBoard}));
        QCOMPARE(ui.lblGame->text(), texts::host::PlayerBack);
    }

    // While the host waits for its player, after a dropped link or after a restore, «Игра» drops
    // the game for a new one: the boards cleared, placement open, the file gone; the next
    // connection, from the old player's address too, gets a fresh game.
    void gameButtonDropsAWaitingGame_data() {
        QTest::addColumn<bool>("restored");
        QTest::newRow("after a dropped link") << false;
        QTest::newRow("after a restore") << true;
    }
    void gameButtonDropsAWaitingGame() {
        QFETCH(bool, restored);
        if (restored) {
            testing::writeFile(m_gamePath, savedGame());
            open();
        } else {
            open();
            QVERIFY(!ui.cmdGame->isEnabled());
            auto player = openBattle();
            QVERIFY(player);
            player->send("R 1, 1");
            QVERIFY(QTest::qWaitFor([&] { return m_host->game().playerShots() == 1; }, Timeout));
            QVERIFY(!ui.cmdGame->isEnabled()); // the game is under way
            player->socket.disconnectFromHost();
            QVERIFY(QTest::qWaitFor(
                [&] { return ui.lblStatus->text() == texts::host::StatusPlayerLeft; }, Timeout));
            QCOMPARE(ui.lblGame->text(), texts::host::PlayerGone);
            QVERIFY(QFile::exists(m_gamePath));
        }
        QVERIFY(ui.cmdGame->isEnabled());
        QVERIFY(!ui.pctMy->isEnabled() && !ui.pctHim->isEnabled());

        QTest::mouseClick(ui.cmdGame, Qt::LeftButton);
        QCOMPARE(ui.lblGame->text(), texts::PlaceShips);
        QCOMPARE(ui.lblStatus->text(), QString("Ждём подключения противника"));
        QCOMPARE(paintOf(ui.pctMy), Water);
        QCOMPARE(paintOf(ui.pctHim), Water);
        QVERIFY(ui.pctMy->isEnabled());
        QVERIFY(!ui.pctHim->isEnabled());
        QVERIFY(!ui.cmdGame->isEnabled());
        QVERIFY(!m_host->game().fleetPlaced());
        QCOMPARE(m_host->game().playerShots(), 0);
        QVERIFY(!QFile::exists(m_gamePath));

        Player next(m_port);
        QVERIFY(next.waitReads(1));
        QCOMPARE(next.reads[0], QByteArray("Wait"));
        testing::placeFleet(ui.pctMy);
        QVERIFY(next.waitReads(2));
        next.send(PlayerBoard);
        QVERIFY(next.waitReads(3));
        QCOMPARE(next.reads, (QList<QByteArray>{"Wait", "Ready", HostBoard}));
        QCOMPARE(ui.lblGame->text(), texts::host::PlayerMoves);
        QCOMPARE(m_host->game().fleetCellsHit(), 0);
    }

    // Each change is in the file at once: the fleet, then the player's board with its address,
    // each report and each shot. Closed mid-game, the window leaves the game as it stood, and the
    // next window shows it.
    void everyChangeIsSavedAndClosingKeepsIt() {
        open();
        testing::placeFleet(ui.pctMy);
        const QByteArray fleet = "veltarin server game 1\nfleet " + HostBoard + '\n';
        QCOMPARE(contentOf(m_gamePath), fleet);
        auto player = std::make_unique<Player>(m_port);
        QVERIFY(player->waitReads(1));
        QCOMPARE(contentOf(m_gamePath), fleet); // a connection alone changes nothing
        player->send(PlayerBoard);
        QVERIFY(player->waitReads(2));
        const QByteArray board = fleet + "board " + PlayerBoard.toHex() + '\n';
        QCOMPARE(contentOf(m_gamePath), board + "address 127.0.0.1\n");
        player->send("N 6, 2");
        QVERIFY(QTest::qWaitFor([&] { return ui.pctHim->isEnabled(); }, Timeout));
        QCOMPARE(contentOf(m_gamePath), board + "theirs 4e20362c2032\naddress 127.0.0.1\n");
        fire({10, 1});
        const QByteArray saved =
            board + "theirs 4e20362c2032\nours 10 1\naddress 127.0.0.1\n"; // N 6, 2
        QCOMPARE(contentOf(m_gamePath), saved);

        m_host.reset(); // closed in the middle of the game, with the player there
        player.reset();
        QCOMPARE(contentOf(m_gamePath), saved);
        open();
        QCOMPARE(ui.lblGame->text(), texts::host::GameRestored);
        QCOMPARE(paintOf(ui.pctMy).mid(10, 10), QByteArray(".....o...."));
        QCOMPARE(paintOf(ui.pctHim).left(10), QByteArray(".........x"));
    }

    // The end clears the game, whoever wins; the record has it instead.
    void theEndClearsTheGame_data() {
        QTest::addColumn<bool>("hostWins");
        QTest::newRow("the host loses") << false;
        QTest::newRow("the host wins") << true;
    }
    void theEndClearsTheGame() {
        QFETCH(bool, hostWins);
        open();
        auto player = openBattle();
        QVERIFY(player);
        QVERIFY(QFile::exists(m_gamePath));
        if (hostWins) {
            player->send("N 6, 2");
            QVERIFY(QTest::qWaitFor([&] { return ui.pctHim->isEnabled(); }, Timeout));
            for (const CellXY c : testing::cellsOf(testing::OtherBoard)) {
                fire(c);
            }
            QCOMPARE(ui.lblGame->text(), QString("Вы выиграли с  20 выстрела!!!"));
        } else {
            QByteArray reports;
            for (const CellXY c : testing::ClassicCells) {
                reports += shotText('R', c);
            }
            player->send(reports);
            QVERIFY(QTest::qWaitFor([&] { return ui.lblGame->text() == texts::YouLost; }, Timeout));
        }
        QVERIFY(!QFile::exists(m_gamePath));
        const std::vector<store::FinishedGame> games = store::readGames(m_recordPath);
        QCOMPARE(games.size(), std::size_t(1));
        QCOMPARE(games[0].won, hostWins);
    }

    // A file that holds no game to go on with, and a place that cannot be written: the window
    // starts at placement and plays as without them; the next game replaces a broken file.
    void brokenOrUnwritableFileStartsAtPlacement_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("unwritable");
        QTest::newRow("not a game") << QByteArray("garbage\n") << false;
        QTest::newRow("a game under way without its player's address")
            << savedGame(QByteArray()) << false;
        QByteArray ended =
            "veltarin server game 1\nfleet " + HostBoard + "\nboard " + PlayerBoard.toHex() + '\n';
        for (const CellXY c : testing::ClassicCells) {
            ended += "theirs " + shotText('R', c).toHex() + '\n';
        }
        QTest::newRow("a game that ended") << ended + "address 127.0.0.1\n" << false;
        QTest::newRow("its folder is a file") << QByteArray() << true;
    }
    void brokenOrUnwritableFileStartsAtPlacement() {
        QFETCH(QByteArray, content);
        QFETCH(bool, unwritable);
        if (unwritable) {
            m_gamePath = testing::unwritablePath(m_dir, QStringLiteral("host.game"));
        } else {
            testing::writeFile(m_gamePath, content);
        }
        open();
        QCOMPARE(ui.lblGame->text(), texts::PlaceShips);
        QVERIFY(ui.pctMy->isEnabled());
        QVERIFY(!ui.cmdGame->isEnabled());
        QCOMPARE(paintOf(ui.pctMy), Water);
        QVERIFY(openBattle());
        QCOMPARE(ui.lblGame->text(), texts::host::PlayerMoves);
        if (!unwritable) {
            QVERIFY(contentOf(m_gamePath).startsWith("veltarin server game 1\nfleet " + HostBoard));
        }
    }

private:
    // The window on a free port, keeping its games in the test's folder, shown.
    void open() {
        m_host = testing::listeningHostWindow(m_port);
        QVERIFY(m_host && m_host->isListening());
        m_host->keepGames(m_recordPath, m_gamePath);
        m_host->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_host.get()));
        ui = testing::Controls::of(*m_host, QStringLiteral("cmdListen"));
        // The address box is the host's own, txtLocalIp.
        QVERIFY(ui.pctMy && ui.pctHim && ui.lblGame && ui.lblStatus && ui.cmdDisconnect &&
                ui.cmdGame);
    }
    // The host's fleet placed by clicks, a player connected with its board sent: the player's
    // move.
    std::unique_ptr<Player> openBattle() {
        testing::placeFleet(ui.pctMy);
        auto player = std::make_unique<Player>(m_port);
        if (!player->waitReads(1)) {
            return nullptr;
        }
        player->send(PlayerBoard);
        if (!player->waitReads(2) || !m_host->game().boardsExchanged()) {
            return nullptr;
        }
        return player;
    }
    void fire(CellXY c) { QTest::mouseClick(ui.pctHim, Qt::LeftButton, {}, testing::centreOf(c)); }

    QTemporaryDir m_dir;
    QString m_gamePath;
    QString m_recordPath;
    std::unique_ptr<HostWindow> m_host;
    quint16 m_port = 0;
    testing::Controls ui;
};

QTEST_MAIN(TestHostKeeping)
#include "tst_host_keeping.moc"
