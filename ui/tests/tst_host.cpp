// The host window against a scripted player on a free loopback port: what goes on the wire and in
// which arrivals, whose move it is, each report letter both ways, the end on the host's side, a
// second connection, a player who comes back, bytes from the player in any cutting, and a port
// that cannot be listened on. Also: the host is the client's window in look and placement.
#include "store/record.h"
#include "tests/support/box_closer.h"
#include "tests/support/host_window.h"
#include "tests/support/loopback.h"
#include "tests/support/loopback_client.h"
#include "tests/support/window_driver.h"
#include "tests/support/window_look.h"
#include "ui/boardcanvas.h"
#include "ui/form1.h"
#include "ui/hostwindow.h"
#include "ui/machine_addresses.h"
#include "ui/texts.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStyle>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <unistd.h>

namespace {

using testing::Box;
using testing::BoxCloser;
using testing::centreOf;
using testing::colourOf;
using testing::MyBoard;
using testing::shotText;
using CellXY = game::Cell;

using namespace std::chrono_literals;

constexpr int Timeout = 5000;

// The friend's client, driven by the test.
using Player = testing::LoopbackClient;

// The player's fleet: its ships in rows 1, 3 and 5, as the window tests place them.
const QByteArray PlayerBoard = MyBoard;
const std::vector<CellXY>& PlayerShips = testing::ClassicCells;

// Longer than the host's pause between two writes, so that a write held back would have come.
void settle() {
    QTest::qWait(int(protocol::WriteGap.count()) * 2);
}

} // namespace

class TestHost : public QObject {
    Q_OBJECT

private slots:
    void cleanup();

    void looksLikeTheClient();
    void addressRowAndButtons();
    void hostTextsFitTheirControls_data();
    void hostTextsFitTheirControls();
    void friendAddresses_data();
    void friendAddresses();
    void placementAsInTheClient();

    void opening_data();
    void opening();
    void silentPlayerDropped();
    void playerHasTheFirstMove();
    void firstMoveTakesTheFocus();
    void playerReportsOnTheHostsBoard_data();
    void playerReportsOnTheHostsBoard();
    void hostShotsGoOutOneAnArrival_data();
    void hostShotsGoOutOneAnArrival();
    void hostWins();
    void hostLoses();
    void secondConnectionIsClosedWithoutAWord();
    void playerComesBackMidGame();
    void playerComesBackAtOnce();
    void newcomerWithAnotherFleetLeavesThePausedGame();
    void pausedGameIsThePlayersOnly();
    void playAgainAfterTheEnd();
    void playerLeavesBeforeTheBoards();
    void hostDropsThePlayer();
    void bytesFromThePlayerInAnyCutting_data();
    void bytesFromThePlayerInAnyCutting();
    void portTakenThenFreed();
    void noRightToThePort();

private:
    // `port` 0: a free port, another one tried while the one picked is taken meanwhile (by a
    // connection of another test, say) before the window binds it.
    void start(quint16 port = 0, const protocol::ServerTimes& times = {});
    template <typename T> T* child(const char* name) const {
        return testing::controlOf<T>(*host, name);
    }
    BoardCanvas* pctMy() const { return child<BoardCanvas>("pctMy"); }
    BoardCanvas* pctHim() const { return child<BoardCanvas>("pctHim"); }
    QString gameLine() const { return child<QLabel>("lblGame")->text(); }
    QString statusLine() const { return child<QLabel>("lblStatus")->text(); }
    void placeFleet() { testing::placeFleet(pctMy(), testing::ClassicCells); }
    void fire(CellXY c) { QTest::mouseClick(pctHim(), Qt::LeftButton, {}, centreOf(c)); }
    // The host's fleet placed, a player connected with its board sent: the player's move.
    std::unique_ptr<Player> openBattle();
    // The player misses at (10, 10) of the host's board and gives it the move.
    void playerMisses(Player& player);

    std::unique_ptr<HostWindow> host;
    quint16 port = 0;
};

void TestHost::start(quint16 p, const protocol::ServerTimes& times) {
    // Before the window shows: a window that cannot listen opens its box once it is shown.
    if (p != 0) {
        port = p;
        host = std::make_unique<HostWindow>(port, times);
    } else {
        host = testing::listeningHostWindow(port, times);
    }
    host->move(250, 180); // away from the screen's corner, where a box left to itself opens
    host->show();
    QVERIFY(QTest::qWaitForWindowExposed(host.get()));
}

void TestHost::cleanup() {
    host.reset();
}

std::unique_ptr<Player> TestHost::openBattle() {
    start();
    placeFleet();
    auto player = std::make_unique<Player>(port);
    if (!player->waitReads(1)) {
        return nullptr;
    }
    player->send(PlayerBoard);
    if (!player->waitReads(2) || !host->game().boardsExchanged()) {
        return nullptr;
    }
    return player;
}

void TestHost::playerMisses(Player& player) {
    player.send("N 10, 10");
    QVERIFY(QTest::qWaitFor([&] { return pctHim()->isEnabled(); }, Timeout));
}

// Every control of the client is there, in the same place, with the same class, font, colours
// and frames; only the caption, the address row and the middle button differ.
void TestHost::looksLikeTheClient() {
    const Form1 client(testing::freePort());
    start();
    QCOMPARE(host->windowTitle(), QStringLiteral("Вельтарин - Сервер"));
    QCOMPARE(QApplication::applicationDisplayName(), QStringLiteral("Вельтарин - Сервер"));
    QCOMPARE(host->size(), QSize(383, 401));
    QCOMPARE(host->minimumSize(), host->maximumSize());
    QCOMPARE(host->windowFlags(), client.windowFlags());
    QCOMPARE(host->windowIcon().pixmap(32, 32).toImage(),
             client.windowIcon().pixmap(32, 32).toImage());
    QCOMPARE(host->font(), client.font());

    const QList<QWidget*> theirs = client.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    const QList<QWidget*> ours = host->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    QCOMPARE(ours.size(), theirs.size());
    for (qsizetype i = 0; i < theirs.size(); ++i) { // also the stacking, which follows creation
        const QWidget* t = theirs[i];
        const QWidget* o = ours[i];
        const QByteArray name = t->objectName().toLatin1();
        QCOMPARE(o->metaObject()->className(), t->metaObject()->className());
        QVERIFY2(o->geometry() == t->geometry(), name);
        QVERIFY2(o->font() == t->font(), name);
        QVERIFY2(o->palette() == t->palette(), name);
        if (auto* tl = qobject_cast<const QLabel*>(t)) {
            auto* ol = qobject_cast<const QLabel*>(o);
            QCOMPARE(ol->alignment(), tl->alignment());
            QCOMPARE(ol->wordWrap(), tl->wordWrap());
            QCOMPARE(ol->autoFillBackground(), tl->autoFillBackground());
            if (name != "Label1" && name != "lblStatus") {
                QVERIFY2(ol->text() == tl->text(), name);
            }
        }
        if (auto* tf = qobject_cast<const QFrame*>(t); tf && !qobject_cast<const QLabel*>(t)) {
            auto* of = qobject_cast<const QFrame*>(o);
            QCOMPARE(of->frameStyle(), tf->frameStyle());
            QCOMPARE(of->lineWidth(), tf->lineWidth());
        }
    }
    QCOMPARE(pctHim()->cursor().shape(), Qt::BitmapCursor);
    QCOMPARE(pctHim()->cursor().hotSpot(), QPoint(8, 8));
    QVERIFY(!pctHim()->isEnabled());
    QCOMPARE(gameLine(), texts::PlaceShips);
}

void TestHost::addressRowAndButtons() {
    start();
    QCOMPARE(child<QLabel>("Label1")->text(), QStringLiteral("Ваш IP"));
    auto* address = child<QLineEdit>("txtLocalIp");
    QVERIFY(address->isReadOnly());
    QVERIFY(address->isEnabled());
    QCOMPARE(address->text(), ui::friendAddresses(ui::machineAddresses()).join(", "));
    address->selectAll();
    QCOMPARE(address->selectedText(), address->text()); // selectable, to copy

    auto* listen = child<QPushButton>("cmdListen");
    QCOMPARE(listen->text(), QStringLiteral("Слушать"));
    QVERIFY(!listen->isEnabled()); // listening from the start: nothing to press
    QVERIFY(!child<QPushButton>("cmdDisconnect")->isEnabled());
    QVERIFY(!child<QPushButton>("cmdGame")->isEnabled());
    QVERIFY(host->isListening());
    QCOMPARE(statusLine(), QStringLiteral("Ждём подключения противника"));
}

void TestHost::hostTextsFitTheirControls_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    const auto row = [](const char* name, const QString& text) {
        QTest::addRow("%s %s", name, qPrintable(text)) << QString::fromLatin1(name) << text;
    };
    for (const QString& t :
         {texts::host::WaitingForPlayer, texts::host::PlayerWaits, texts::host::PlayerMoves,
          texts::host::PlayerBack, texts::host::PlayerGone, texts::host::GameRestored}) {
        row("lblGame", t);
    }
    for (const QString& t :
         {texts::host::StatusListening, texts::host::StatusPlayerLeft, texts::host::StatusDropped,
          texts::host::statusNoRight(1000), texts::host::statusPortTaken(65535),
          texts::host::statusListenFailed(65535)}) {
        row("lblStatus", t);
    }
    row("Label1", texts::host::Label1);
    row("cmdListen", texts::host::CmdListen);
}

// The same measure as the client's texts: the game line at most two lines, the others one.
void TestHost::hostTextsFitTheirControls() {
    QFETCH(QString, name);
    QFETCH(QString, text);
    start();
    const QString misfit = testing::misfit(*host, name, text);
    QVERIFY2(misfit.isEmpty(), qPrintable(misfit));
}

void TestHost::friendAddresses_data() {
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("IPv4 before everything")
        << QStringList{"::1", "127.0.0.1", "2001:db8::7", "192.168.1.5", "fe80::1"}
        << QStringList{"192.168.1.5"};
    QTest::newRow("every IPv4, once each") << QStringList{"10.0.0.2", "192.168.0.7", "10.0.0.2"}
                                           << QStringList{"10.0.0.2", "192.168.0.7"};
    QTest::newRow("IPv6 without IPv4, not link-local")
        << QStringList{"::1", "fe80::1", "2001:db8::5"} << QStringList{"2001:db8::5"};
    QTest::newRow("loopback only")
        << QStringList{"127.0.0.1", "::1", "fe80::2"} << QStringList{"127.0.0.1"};
    QTest::newRow("nothing at all") << QStringList{} << QStringList{"127.0.0.1"};
}

void TestHost::friendAddresses() {
    QFETCH(QStringList, addresses);
    QFETCH(QStringList, shown);
    QList<net::IpAddress> list;
    for (const QString& a : addresses) {
        list << *net::IpAddress::parse(a);
    }
    QCOMPARE(ui::friendAddresses(list), shown);
}

void TestHost::placementAsInTheClient() {
    start();
    BoxCloser closer;
    QTest::mouseClick(pctMy(), Qt::LeftButton, {}, centreOf({2, 2}));
    QTest::mouseClick(pctMy(), Qt::RightButton, {}, centreOf({3, 3}));
    QCOMPARE(closer.boxes.size(), 1);
    QCOMPARE(closer.boxes[0].text, QStringLiteral("Неправильная расстановка!"));
    QCOMPARE(closer.boxes[0].title, QStringLiteral("Вельтарин - Сервер"));
    QCOMPARE(closer.boxes[0].icon, QMessageBox::Critical);
    QCOMPARE(colourOf(pctMy(), {3, 3}), game::ColorWater);
    QTest::mouseClick(pctMy(), Qt::MiddleButton, {}, centreOf({2, 2})); // removed again
    QCOMPARE(colourOf(pctMy(), {2, 2}), game::ColorWater);

    placeFleet();
    QVERIFY(!pctMy()->isEnabled());
    QVERIFY(!child<QPushButton>("cmdGame")->isEnabled());
    QVERIFY(host->game().fleetPlaced());
    QCOMPARE(QByteArray::fromStdString(host->game().boardText()), MyBoard);
    QCOMPARE(gameLine(), QStringLiteral("Ждём, когда противник расставит корабли и подключится"));
    QCOMPARE(closer.boxes.size(), 1);
}

// The opening byte for byte, each message in an arrival of its own: "Wait" while the host
// places its fleet, "Ready", then the host's board in answer to the player's, or after the board
// wait for a player that waits for it.
void TestHost::opening_data() {
    QTest::addColumn<bool>("fleetFirst");
    QTest::addColumn<bool>("playerSendsItsBoard");
    QTest::addColumn<QList<QByteArray>>("reads");
    QTest::newRow("fleet placed, then the player")
        << true << true << QList<QByteArray>{"Ready", MyBoard};
    QTest::newRow("the player, then the fleet")
        << false << true << QList<QByteArray>{"Wait", "Ready", MyBoard};
    QTest::newRow("a player that waits for the host's board")
        << true << false << QList<QByteArray>{"Ready", MyBoard};
}

void TestHost::opening() {
    QFETCH(bool, fleetFirst);
    QFETCH(bool, playerSendsItsBoard);
    QFETCH(QList<QByteArray>, reads);
    // The board wait outlasts the test when the player sends its board, so only that answers.
    start(0, {protocol::WriteGap, playerSendsItsBoard ? 10min : protocol::BoardWait,
              protocol::BoardDeadline});
    if (fleetFirst) {
        placeFleet();
    }
    Player player(port);
    QVERIFY(
        QTest::qWaitFor([&] { return statusLine() == texts::StatusOpponentConnected; }, Timeout));
    QVERIFY(child<QPushButton>("cmdDisconnect")->isEnabled());
    if (!fleetFirst) {
        QVERIFY(player.waitReads(1));
        settle();
        QCOMPARE(player.reads, QList<QByteArray>{"Wait"});
        QCOMPARE(gameLine(), QStringLiteral("Противник ждёт. Располагайте корабли"));
        placeFleet();
    }
    QVERIFY(player.waitReads(reads.size() - 1));
    settle();
    QCOMPARE(player.reads, reads.mid(0, reads.size() - 1)); // nothing more before its board
    if (playerSendsItsBoard) {
        player.send(PlayerBoard);
    }
    QVERIFY(player.waitBytes(reads));
    settle();
    QCOMPARE(player.reads, reads);
    QCOMPARE(gameLine(), QStringLiteral("Ход противника"));
    QVERIFY(!pctHim()->isEnabled());
}

// A connection that has had "Ready" and sends no board by the deadline is dropped, and the slot is
// the friend's again; while the host has said "Wait", waiting in silence is right.
void TestHost::silentPlayerDropped() {
    start(0, {protocol::WriteGap, protocol::BoardWait, 400ms});
    Player early(port);
    QVERIFY(early.waitReads(1));
    QTest::qWait(600);
    QCOMPARE(early.socket.state(), QAbstractSocket::ConnectedState); // told to wait
    early.socket.abort();
    QVERIFY(QTest::qWaitFor([&] { return !host->hasPlayer(); }, Timeout));

    placeFleet();
    Player silent(port);
    QVERIFY(silent.waitReads(1));
    QCOMPARE(silent.reads.front(), QByteArray("Ready"));
    QVERIFY(QTest::qWaitFor(
        [&] { return silent.socket.state() == QAbstractSocket::UnconnectedState; }, Timeout));
    QVERIFY(QTest::qWaitFor([&] { return statusLine() == texts::host::StatusSilentPlayerDropped; },
                            Timeout));
    QCOMPARE(gameLine(), texts::host::WaitingForPlayer);
    QVERIFY(!child<QPushButton>("cmdDisconnect")->isEnabled());

    Player friendly(port);
    QVERIFY(friendly.waitReads(1));
    friendly.send(PlayerBoard);
    QVERIFY(friendly.waitReads(2));
    QCOMPARE(friendly.reads, (QList<QByteArray>{"Ready", MyBoard}));
    QVERIFY(host->game().boardsExchanged());
}

void TestHost::playerHasTheFirstMove() {
    const auto player = openBattle();
    QVERIFY(player);
    QVERIFY(!pctHim()->isEnabled());
    fire({1, 1}); // the board takes no click in the player's move
    settle();
    QCOMPARE(player->reads.size(), 2);
    QCOMPARE(host->game().shotsFired(), 0);

    player->send("R 1, 1");
    QVERIFY(QTest::qWaitFor([&] { return colourOf(pctMy(), {1, 1}) == game::ColorHit; }, Timeout));
    QVERIFY(!pctHim()->isEnabled()); // a hit keeps the move with the player
    playerMisses(*player);
    QCOMPARE(gameLine(), QStringLiteral("Противник промазал. Ваш ход"));
}

// Placement leaves the focus in «Ваш IP», where Space does nothing: the host's first move takes
// it to the player's board.
void TestHost::firstMoveTakesTheFocus() {
    start();
    host->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(host.get()));
    placeFleet();
    QCOMPARE(QApplication::focusWidget(), child<QLineEdit>("txtLocalIp"));
    Player player(port);
    QVERIFY(player.waitReads(1));
    player.send(PlayerBoard);
    QVERIFY(player.waitReads(2));
    playerMisses(player);
    QCOMPARE(QApplication::focusWidget(), pctHim());
}

void TestHost::playerReportsOnTheHostsBoard_data() {
    QTest::addColumn<QByteArray>("report");
    QTest::addColumn<int>("colour");
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("hostsMove");
    QTest::newRow("N") << shotText('N', {3, 7}) << int(game::ColorMiss)
                       << "Противник промазал. Ваш ход" << true;
    QTest::newRow("R") << shotText('R', {1, 1}) << int(game::ColorHit)
                       << "Противник ранил вас. Противник ходит еще раз" << false;
    QTest::newRow("Y") << shotText('Y', {10, 5}) << int(game::ColorHit)
                       << "Противник уничтожил ваш корабль. Противник ходит еще раз" << false;
}

void TestHost::playerReportsOnTheHostsBoard() {
    QFETCH(QByteArray, report);
    QFETCH(int, colour);
    QFETCH(QString, line);
    QFETCH(bool, hostsMove);
    const auto player = openBattle();
    QVERIFY(player);
    const QList<QByteArray> parts = report.mid(1).split(',');
    const CellXY cell{parts[0].trimmed().toInt(), parts[1].trimmed().toInt()};
    player->send(report);
    QVERIFY(QTest::qWaitFor([&] { return colourOf(pctMy(), cell) == colour; }, Timeout));
    QCOMPARE(gameLine(), line);
    QCOMPARE(pctHim()->isEnabled(), hostsMove);
    QCOMPARE(host->game().playerShots(), 1);
}

void TestHost::hostShotsGoOutOneAnArrival_data() {
    QTest::addColumn<QList<CellXY>>("cells");
    QTest::addColumn<QList<QByteArray>>("sent");
    QTest::addColumn<QString>("line");
    QTest::newRow("N") << QList<CellXY>{{1, 10}} << QList<QByteArray>{"N 1, 10"}
                       << "Вы промазали. Ход переходит к противнику!";
    QTest::newRow("R") << QList<CellXY>{{1, 1}} << QList<QByteArray>{"R 1, 1"}
                       << "Вы ранили противника. Ходите еще раз!";
    QTest::newRow("Y") << QList<CellXY>{{10, 5}} << QList<QByteArray>{"Y 10, 5"}
                       << "Вы уничтожили корабль противника. Ходите еще раз!";
    QTest::newRow("R R Y at once") << QList<CellXY>{{5, 3}, {6, 3}, {10, 5}}
                                   << QList<QByteArray>{"R 5, 3", "Y 6, 3", "Y 10, 5"}
                                   << "Вы уничтожили корабль противника. Ходите еще раз!";
}

void TestHost::hostShotsGoOutOneAnArrival() {
    QFETCH(QList<CellXY>, cells);
    QFETCH(QList<QByteArray>, sent);
    QFETCH(QString, line);
    const auto player = openBattle();
    QVERIFY(player);
    playerMisses(*player);
    for (const CellXY c : cells) {
        fire(c); // clicked at once, one after the other
    }
    QVERIFY(player->waitBytes(QList<QByteArray>{"Ready", MyBoard} + sent));
    settle();
    QCOMPARE(player->reads.mid(2), sent);
    QCOMPARE(gameLine(), line);
    QCOMPARE(statusLine(), QStringLiteral("Отправлены данные"));
    const bool missed = sent.last().startsWith('N');
    QCOMPARE(pctHim()->isEnabled(), !missed);
    for (qsizetype i = 0; i < cells.size(); ++i) {
        QCOMPARE(colourOf(pctHim(), cells[i]),
                 sent[i].startsWith('N') ? game::ColorMiss : game::ColorHit);
    }
}

void TestHost::hostWins() {
    const auto player = openBattle();
    QVERIFY(player);
    QTemporaryDir dir;
    host->keepGames(dir.filePath("games.sqlite"), {});
    playerMisses(*player);
    fire({1, 10}); // a miss first: the count is of shots, not of hits
    QVERIFY(player->waitReads(3));
    playerMisses(*player);
    for (const CellXY c : PlayerShips) {
        fire(c);
    }
    // Twenty writes a pause apart.
    QVERIFY(player->waitReads(3 + 20, Timeout + 20 * int(protocol::WriteGap.count())));
    settle();
    QCOMPARE(player->reads.size(), 23);
    QVERIFY(player->reads.last().startsWith("Y "));
    QCOMPARE(player->reads.last(), shotText('Y', PlayerShips.back()));
    QCOMPARE(gameLine(), QStringLiteral("Вы выиграли с  21 выстрела!!!"));
    QVERIFY(!pctHim()->isEnabled());
    QCOMPARE(host->game().result(), protocol::GameResult::Won);
    // The record holds the game: the host's, won with 21 shots against the player's two.
    const std::vector<store::FinishedGame> games = store::readGames(dir.filePath("games.sqlite"));
    QCOMPARE(games.size(), std::size_t(1));
    QCOMPARE(games[0].role, store::FinishedGame::Role::Host);
    QCOMPARE(games[0].opponent, QString("127.0.0.1"));
    QCOMPARE(games[0].level, std::optional<int>());
    QVERIFY(games[0].won);
    QCOMPARE(games[0].shots, 21);
    QCOMPARE(games[0].theirShots, 2);

    // Nothing more happens: a report changes nothing, a player who comes back is sent nothing.
    player->send("N 2, 2");
    settle();
    QCOMPARE(colourOf(pctMy(), {2, 2}), game::ColorWater);
    QVERIFY(!pctHim()->isEnabled());
    player->socket.disconnectFromHost();
    QVERIFY(
        QTest::qWaitFor([&] { return statusLine() == texts::host::StatusPlayerLeft; }, Timeout));
    QCOMPARE(gameLine(), QStringLiteral("Вы выиграли с  21 выстрела!!!"));
    Player again(port);
    QVERIFY(QTest::qWaitFor([&] { return host->game().playerConnected(); }, Timeout));
    settle();
    QVERIFY(again.reads.isEmpty());
}

void TestHost::hostLoses() {
    const auto player = openBattle();
    QVERIFY(player);
    QTemporaryDir dir;
    host->keepGames(dir.filePath("games.sqlite"), {});
    // A hit on every cell of the host's fleet in one write, the last reported as a kill.
    QByteArray reports;
    for (std::size_t i = 0; i < testing::ClassicCells.size(); ++i) {
        reports +=
            shotText(i + 1 == testing::ClassicCells.size() ? 'Y' : 'R', testing::ClassicCells[i]);
    }
    player->send(reports);
    QVERIFY(QTest::qWaitFor([&] { return gameLine() == texts::YouLost; }, Timeout));
    const std::vector<store::FinishedGame> games = store::readGames(dir.filePath("games.sqlite"));
    QCOMPARE(games.size(), std::size_t(1));
    QVERIFY(!games[0].won);
    QCOMPARE(games[0].shots, 0);
    QCOMPARE(games[0].theirShots, 20);
    QCOMPARE(host->game().result(), protocol::GameResult::Lost);
    QCOMPARE(host->game().playerHits(), 20);
    for (const CellXY c : testing::ClassicCells) {
        QCOMPARE(colourOf(pctMy(), c), game::ColorHit);
    }
    // The player's surviving cells show in blue: none was hit, so all twenty; water stays white.
    for (int Y = 1; Y <= 10; ++Y) {
        for (int X = 1; X <= 10; ++X) {
            const bool ship = PlayerBoard[(Y - 1) * 10 + (X - 1)] == '1';
            QCOMPARE(colourOf(pctHim(), {X, Y}), ship ? game::ColorShip : game::ColorWater);
        }
    }
    QVERIFY(!pctHim()->isEnabled());
    player->send("N 9, 9");
    settle();
    QVERIFY(!pctHim()->isEnabled());
    QCOMPARE(colourOf(pctMy(), {9, 9}), game::ColorWater);
}

void TestHost::secondConnectionIsClosedWithoutAWord() {
    const auto player = openBattle();
    QVERIFY(player);
    Player second(port);
    QVERIFY(second.waitClosed());
    QVERIFY(second.reads.isEmpty());
    QCOMPARE(statusLine(), texts::StatusOpponentConnected);
    // The first player plays on.
    playerMisses(*player);
    fire({1, 1});
    QVERIFY(player->waitReads(3));
    QCOMPARE(player->reads[2], QByteArray("R 1, 1"));
}

void TestHost::playerComesBackMidGame() {
    auto player = openBattle();
    QVERIFY(player);
    player->send("R 1, 1");
    playerMisses(*player);
    fire({1, 1}); // a hit: still the host's move when the player goes
    QVERIFY(player->waitReads(3));
    player->socket.disconnectFromHost();
    QVERIFY(
        QTest::qWaitFor([&] { return statusLine() == texts::host::StatusPlayerLeft; }, Timeout));
    QCOMPARE(gameLine(), texts::host::PlayerGone);
    QVERIFY(!pctHim()->isEnabled());
    QVERIFY(!child<QPushButton>("cmdDisconnect")->isEnabled());
    player.reset();

    Player back(port);
    QVERIFY(back.waitReads(2));
    settle();
    QCOMPARE(back.reads, (QList<QByteArray>{"Ready", MyBoard}));
    QCOMPARE(gameLine(), QStringLiteral("Противник вернулся. Ход противника"));
    QVERIFY(!pctHim()->isEnabled()); // "Ready" gave the player the move
    back.send(PlayerBoard);
    back.send("N 2, 2");
    QVERIFY(QTest::qWaitFor([&] { return pctHim()->isEnabled(); }, Timeout));
    // The game went on with what it had: both boards keep their marks, the counts go on.
    QCOMPARE(colourOf(pctMy(), {1, 1}), game::ColorHit);
    QCOMPARE(colourOf(pctMy(), {2, 2}), game::ColorMiss);
    QCOMPARE(colourOf(pctHim(), {1, 1}), game::ColorHit);
    BoxCloser closer;
    fire({1, 1});
    QCOMPARE(closer.boxes.size(), 1);
    QCOMPARE(closer.boxes[0].text, QStringLiteral("Сюда уже стрелял"));
    QCOMPARE(closer.boxes[0].title, QStringLiteral("Вельтарин - Сервер"));
    fire({2, 1});
    QVERIFY(back.waitReads(3));
    QCOMPARE(back.reads[2], QByteArray("R 2, 1"));
    QCOMPARE(host->game().shotsFired(), 2);
    QCOMPARE(host->game().playerHits(), 1);
}

// A player who leaves and connects again straight away, before the host has run again, is the
// player coming back, not a second player: it is let in and gets "Ready" and the board.
void TestHost::playerComesBackAtOnce() {
    auto player = openBattle();
    QVERIFY(player);
    // The blocking waits let no event of the host's run until both are done.
    player->socket.disconnectFromHost();
    QVERIFY(player->socket.state() == QAbstractSocket::UnconnectedState ||
            player->socket.waitForDisconnected(Timeout));
    Player back(port);
    QVERIFY(back.socket.waitForConnected(Timeout));
    player.reset();
    QVERIFY(back.waitReads(2));
    QCOMPARE(back.reads, (QList<QByteArray>{"Ready", MyBoard}));
    QVERIFY(host->hasPlayer());
}

// A connection from the paused game's address with another board is another player (one behind
// the same router, or one who placed anew): it gets no game, the paused game and its marks stay,
// and the player who left it, back with its board, goes on.
void TestHost::newcomerWithAnotherFleetLeavesThePausedGame() {
    auto player = openBattle();
    QVERIFY(player);
    player->send("R 1, 1");
    playerMisses(*player);
    fire({1, 1});
    QVERIFY(player->waitReads(3));
    player->socket.disconnectFromHost();
    QVERIFY(
        QTest::qWaitFor([&] { return statusLine() == texts::host::StatusPlayerLeft; }, Timeout));
    player.reset();

    Player newcomer(port);
    QVERIFY(newcomer.waitReads(1));
    QCOMPARE(newcomer.reads.front(), QByteArray("Ready"));
    newcomer.send(QByteArray(10, '0') + PlayerBoard.left(90));
    QVERIFY(newcomer.waitClosed());
    QVERIFY(!newcomer.reads.join().contains("N 1, 1"));
    QCOMPARE(gameLine(), texts::host::PlayerGone);
    QCOMPARE(colourOf(pctMy(), {1, 1}), game::ColorHit);
    QCOMPARE(host->game().shotsFired(), 1);
    QCOMPARE(host->game().playerHits(), 1);

    Player back(port);
    QVERIFY(back.waitReads(1));
    back.send(PlayerBoard);
    QVERIFY(back.waitBytes({"Ready", MyBoard}));
    QCOMPARE(back.reads.join(), QByteArray("Ready") + MyBoard);
    QCOMPARE(gameLine(), texts::host::PlayerBack);
    playerMisses(back);
    BoxCloser closer;
    fire({1, 1}); // fired at before the pause
    QCOMPARE(closer.boxes.size(), 1);
    QCOMPARE(host->game().shotsFired(), 1);
    fire({2, 1});
    QVERIFY(back.waitReads(3));
    QCOMPARE(back.reads.last(), QByteArray("R 2, 1"));
}

// While the player is away, the paused game is that player's: a connection from another address
// is closed as a second player is, and cannot take the game over; the player's return can.
void TestHost::pausedGameIsThePlayersOnly() {
    auto player = openBattle();
    QVERIFY(player);
    player->send("R 1, 1");
    player->socket.disconnectFromHost();
    QVERIFY(
        QTest::qWaitFor([&] { return statusLine() == texts::host::StatusPlayerLeft; }, Timeout));
    player.reset();

    Player stranger(port, QHostAddress(QStringLiteral("127.0.0.2")));
    QVERIFY(stranger.waitClosed());
    QVERIFY(stranger.reads.isEmpty());
    QCOMPARE(gameLine(), texts::host::PlayerGone);
    QCOMPARE(host->game().playerHits(), 1);

    Player back(port);
    QVERIFY(back.waitReads(1));
    QCOMPARE(back.reads.front(), QByteArray("Ready"));
    QCOMPARE(gameLine(), texts::host::PlayerBack);
}

// After the end «Игра» begins another game: the player goes, both boards are cleared, the host
// places a fleet again, and the next player is served as at the start.
void TestHost::playAgainAfterTheEnd() {
    auto player = openBattle();
    QVERIFY(player);
    for (const CellXY c : testing::ClassicCells) {
        player->send(shotText('R', c)); // every ship cell of the host: the host loses
    }
    QVERIFY(QTest::qWaitFor([&] { return gameLine() == texts::YouLost; }, Timeout));
    auto* again = child<QPushButton>("cmdGame");
    QVERIFY(again->isEnabled());
    QTest::mouseClick(again, Qt::LeftButton);
    QVERIFY(player->waitClosed());
    QCOMPARE(gameLine(), texts::PlaceShips);
    QVERIFY(pctMy()->isEnabled());
    QVERIFY(!pctHim()->isEnabled());
    QVERIFY(!again->isEnabled());
    for (const CellXY c : {CellXY{1, 1}, CellXY{10, 10}}) {
        QCOMPARE(colourOf(pctMy(), c), game::ColorWater);
        QCOMPARE(colourOf(pctHim(), c), game::ColorWater);
    }
    QCOMPARE(host->game().result(), protocol::GameResult::Playing);
    QVERIFY(!host->game().fleetPlaced());

    Player next(port, QHostAddress(QStringLiteral("127.0.0.2")));
    QVERIFY(next.waitReads(1));
    QCOMPARE(next.reads.front(), QByteArray("Wait"));
    placeFleet();
    QVERIFY(next.waitReads(2));
    QCOMPARE(next.reads[1], QByteArray("Ready"));
    next.send(PlayerBoard);
    QVERIFY(next.waitReads(3));
    QCOMPARE(next.reads[2], MyBoard);
}

void TestHost::playerLeavesBeforeTheBoards() {
    start();
    auto first = std::make_unique<Player>(port);
    QVERIFY(first->waitReads(1));
    QCOMPARE(first->reads, QList<QByteArray>{"Wait"});
    first->socket.disconnectFromHost();
    QVERIFY(
        QTest::qWaitFor([&] { return statusLine() == texts::host::StatusPlayerLeft; }, Timeout));
    QCOMPARE(gameLine(), texts::PlaceShips);
    first.reset();

    placeFleet();
    QCOMPARE(gameLine(), QStringLiteral("Ждём, когда противник расставит корабли и подключится"));
    auto second = std::make_unique<Player>(port);
    QVERIFY(second->waitReads(2));
    // Gone again after "Ready" and the board, before its own board: the next one starts afresh.
    second->socket.disconnectFromHost();
    QVERIFY(QTest::qWaitFor([&] { return !host->game().playerConnected(); }, Timeout));
    QCOMPARE(gameLine(), QStringLiteral("Ждём, когда противник расставит корабли и подключится"));
    QVERIFY(!host->game().boardsExchanged());
    Player third(port);
    QVERIFY(third.waitReads(2));
    QCOMPARE(third.reads, (QList<QByteArray>{"Ready", MyBoard}));
    QCOMPARE(gameLine(), QStringLiteral("Ход противника"));
}

void TestHost::hostDropsThePlayer() {
    const auto player = openBattle();
    QVERIFY(player);
    child<QPushButton>("cmdDisconnect")->click();
    QVERIFY(player->waitClosed());
    QCOMPARE(statusLine(), QStringLiteral("Отсоединено от противника"));
    QVERIFY(!child<QPushButton>("cmdDisconnect")->isEnabled());
    QCOMPARE(gameLine(), texts::host::PlayerGone);
    QVERIFY(host->isListening());
    Player back(port);
    QVERIFY(back.waitReads(2));
    QCOMPARE(back.reads, (QList<QByteArray>{"Ready", MyBoard}));
}

// The player's board and reports as a client might cut them: the host's board shows the same.
void TestHost::bytesFromThePlayerInAnyCutting_data() {
    QTest::addColumn<QList<QByteArray>>("writes");
    const QByteArray reports = "R 1, 1"
                               "Y 10, 5"
                               "N 3, 7";
    QTest::newRow("one write each")
        << QList<QByteArray>{PlayerBoard, "R 1, 1", "Y 10, 5", "N 3, 7"};
    QTest::newRow("all in one write") << QList<QByteArray>{PlayerBoard + reports};
    QList<QByteArray> bytes;
    for (const char c : PlayerBoard + reports) {
        bytes << QByteArray(1, c);
    }
    QTest::newRow("byte by byte") << bytes;
    QTest::newRow("junk before each")
        << QList<QByteArray>{"\x80\xfe" + PlayerBoard, QByteArray("\x00\x7f", 2) + "R 1, 1",
                             "??Y 10, 5", "\xff" + QByteArray("N 3, 7")};
    QTest::newRow("a flood of junk first")
        << QList<QByteArray>{QByteArray(300000, '\xee'), PlayerBoard + reports};
}

void TestHost::bytesFromThePlayerInAnyCutting() {
    QFETCH(QList<QByteArray>, writes);
    start();
    placeFleet();
    Player player(port);
    QVERIFY(player.waitReads(2));
    for (const QByteArray& w : writes) {
        player.send(w);
    }
    QVERIFY(QTest::qWaitFor([&] { return pctHim()->isEnabled(); }, Timeout));
    QCOMPARE(colourOf(pctMy(), {1, 1}), game::ColorHit);
    QCOMPARE(colourOf(pctMy(), {10, 5}), game::ColorHit);
    QCOMPARE(colourOf(pctMy(), {3, 7}), game::ColorMiss);
    QCOMPARE(host->game().playerShots(), 3);
    QCOMPARE(host->game().playerHits(), 2);
    QCOMPARE(gameLine(), QStringLiteral("Противник промазал. Ваш ход"));
    QVERIFY(host->seat() != nullptr);
    QVERIFY(host->seat()->decoder().unfinished().size() <= protocol::StreamDecoder::MaxUnfinished);
    // The board came whole: the host's shots are judged against it.
    fire({10, 5});
    QVERIFY(player.waitReads(3));
    QCOMPARE(player.reads[2], QByteArray("Y 10, 5"));
}

void TestHost::portTakenThenFreed() {
    auto blocker = std::make_unique<QTcpServer>();
    QVERIFY(blocker->listen(QHostAddress::Any, 0));
    const quint16 taken = blocker->serverPort();
    BoxCloser closer;
    start(taken);
    QVERIFY(QTest::qWaitFor([&] { return closer.boxes.size() == 1; }, Timeout));
    const QString status = QStringLiteral("Порт %1 занят другой программой").arg(taken);
    QCOMPARE(statusLine(), status);
    QCOMPARE(closer.boxes[0].title, QStringLiteral("Вельтарин - Сервер"));
    QCOMPARE(closer.boxes[0].icon, QMessageBox::Warning);
    QCOMPARE(closer.boxes[0].text, texts::host::boxPortTaken(taken));
    QVERIFY(closer.boxes[0].text.contains(QStringLiteral("нажмите «Слушать»")));
    // Centred on the window, not at the screen's corner.
    QVERIFY((closer.boxes[0].centre - closer.boxes[0].windowCentre).manhattanLength() <= 8);
    QVERIFY(closer.boxes[0].windowCentre.x() > 250);
    auto* listen = child<QPushButton>("cmdListen");
    QVERIFY(listen->isEnabled());

    // The window stays usable for placing the fleet.
    placeFleet();
    QVERIFY(host->game().fleetPlaced());

    // A retry while the port is still taken: the status line again, no second box.
    listen->click();
    settle();
    QCOMPARE(statusLine(), status);
    QCOMPARE(closer.boxes.size(), 1);
    QVERIFY(listen->isEnabled());

    // The cause is gone: the retry listens, and a player is served.
    blocker.reset();
    listen->click();
    QVERIFY(host->isListening());
    QCOMPARE(statusLine(), QStringLiteral("Ждём подключения противника"));
    QVERIFY(!listen->isEnabled());
    Player player(taken);
    QVERIFY(player.waitReads(2));
    QCOMPARE(player.reads, (QList<QByteArray>{"Ready", MyBoard}));
    QCOMPARE(closer.boxes.size(), 1);
}

void TestHost::noRightToThePort() {
    // Root may bind any port, and the tests often run as root: the case then runs again in a
    // child of this program as nobody, without any capability, and passes when the child does.
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("VELTARIN_TEST_AS_NOBODY")) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VELTARIN_TEST_AS_NOBODY"), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QStringLiteral("setpriv"),
                    {"--reuid=65534", "--regid=65534", "--clear-groups", "--inh-caps=-all",
                     QCoreApplication::applicationFilePath(), "noRightToThePort"});
        QVERIFY2(child.waitForFinished(60'000), "the child run as nobody did not finish");
        const QByteArray output = child.readAll();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                 output.constData());
        QVERIFY2(!output.contains("SKIP"), output.constData());
        return;
    }
    // Port 1 is below 1024; where this process may bind it anyway (the right given), the failure
    // cannot be brought about.
    {
        QTcpServer probe;
        if (probe.listen(QHostAddress::Any, 1)) {
            QSKIP("this process may bind ports below 1024");
        }
        if (probe.serverError() != QAbstractSocket::SocketAccessError) {
            QSKIP("port 1 is refused for another reason here");
        }
    }
    // The command to copy stands on one line of the box, however long the program's path.
    const QString command = QStringLiteral("sudo setcap cap_net_bind_service=+ep '") +
                            QCoreApplication::applicationFilePath() + QLatin1Char('\'');
    int commandPx = 0;
    int labelPx = 0;
    BoxCloser closer([&] {
        const auto* label = QApplication::activeModalWidget()->findChild<QLabel*>(
            QStringLiteral("qt_msgbox_label"));
        if (label != nullptr) {
            commandPx = label->fontMetrics().horizontalAdvance(command);
            labelPx = label->contentsRect().width();
        }
    });
    start(1);
    QVERIFY(QTest::qWaitFor([&] { return closer.boxes.size() == 1; }, Timeout));
    QCOMPARE(statusLine(), QStringLiteral("Не хватает прав, чтобы открыть порт 1"));
    QVERIFY(closer.boxes[0].text.contains(command));
    QVERIFY2(commandPx > 0 && labelPx >= commandPx,
             qPrintable(
                 QStringLiteral("%1 px of text for %2 px of command").arg(labelPx).arg(commandPx)));
    QVERIFY(child<QPushButton>("cmdListen")->isEnabled());
    placeFleet();
    QVERIFY(host->game().fleetPlaced());
}

QTEST_MAIN(TestHost)
#include "tst_host.moc"
