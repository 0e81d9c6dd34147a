// The server's seat on loopback, driven as the host window drives it (one game, kept for its
// player alone) and as the opponent does (a fresh game of its own for every connection, many
// kept): which game a connection plays, settled by the player's board, and the close of a
// player that stopped reading, whose game is kept for its return.
#include "net/accept_guard.h"
#include "net/kept_games.h"
#include "net/server_seat.h"
#include "net/tcp_listener.h"
#include "net/tcp_socket.h"
#include "protocol/seat_game.h"
#include "tests/support/fleets.h"
#include "tests/support/loopback_client.h"

#include <QTest>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

using namespace std::chrono_literals;
using net::ServerSeat;
using testing::LoopbackClient;

namespace {

enum class Driver { Host, Opponent };

constexpr int Patience = 10'000;

const QByteArray PlayerBoard(testing::ClassicBoard.data(), testing::ClassicBoard.size());
const QByteArray AnotherBoard(testing::OtherBoard.data(), testing::OtherBoard.size());

// Our fleets: the host's one, and the opponent's, one for each game it begins.
game::Grid fleetOf(int game) {
    return testing::gridOf(game % 2 == 0 ? testing::OtherBoard : testing::ClassicBoard);
}

net::KeptBounds boundsOf(Driver driver) {
    net::KeptBounds bounds;
    if (driver == Driver::Host) {
        bounds.total = 1;
        bounds.perAddress = 1;
        bounds.exclusive = true;
    } else {
        bounds.keepFor = 10min;
    }
    return bounds;
}

// The drivers' accepting and bookkeeping, without a window or a computer player: the test picks
// the cells.
class Table : public QObject {
public:
    explicit Table(Driver driver) : kept(boundsOf(driver)), m_driver(driver), m_guard(m_listener) {
        m_listener.listen(net::IpAddress::loopbackV4(), 0);
        m_guard.start();
        connect(&m_guard, &net::AcceptGuard::waiting, this, &Table::acceptAll);
        if (driver == Driver::Host) {
            m_hostGame = std::make_unique<protocol::PlainSeatGame>(fleetOf(0));
        }
        options.times = {20ms, protocol::BoardWait, protocol::BoardDeadline};
    }

    quint16 port() const { return m_listener.port(); }
    // The game of the connection opened last.
    const protocol::ServerGame* lastGame() const {
        if (live.empty() || live.back()->seatGame() == nullptr) {
            return nullptr;
        }
        return &live.back()->seatGame()->game();
    }

    net::SeatOptions options;
    std::optional<qint64> nextMaxUnsent; // for the next connection only
    net::KeptGames kept;
    std::vector<ServerSeat*> live;
    std::vector<std::pair<ServerSeat::Close, bool>> closes;

private:
    void acceptAll() {
        while (std::unique_ptr<net::TcpSocket> socket = m_guard.acceptOne()) {
            std::unique_ptr<protocol::SeatGame> fresh;
            if (m_driver == Driver::Host) {
                if (!live.empty() || !kept.admits(socket->peerAddress())) {
                    socket->close();
                    continue;
                }
                fresh = std::move(m_hostGame);
            } else {
                fresh = std::make_unique<protocol::PlainSeatGame>(fleetOf(m_games++));
            }
            net::SeatOptions seatOptions = options;
            if (nextMaxUnsent) {
                seatOptions.maxUnsent = *std::exchange(nextMaxUnsent, std::nullopt);
            }
            auto* seat =
                new ServerSeat(std::move(socket), std::move(fresh), kept, seatOptions, this);
            live.push_back(seat);
            connect(seat, &ServerSeat::closed, this, [this, seat](ServerSeat::Close why, bool k) {
                closes.emplace_back(why, k);
                if (std::unique_ptr<protocol::SeatGame> game = seat->takeGame();
                    game && m_driver == Driver::Host) {
                    m_hostGame = std::move(game);
                }
                std::erase(live, seat);
                seat->deleteLater();
            });
            seat->open();
        }
    }

    Driver m_driver;
    net::TcpListener m_listener;
    net::AcceptGuard m_guard;
    std::unique_ptr<protocol::SeatGame> m_hostGame;
    int m_games = 0;
};

// Connects, answers "Ready" with `board` and returns our board; empty when either did not come.
QByteArray openWith(LoopbackClient& player, const QByteArray& board) {
    if (!player.waitReads(1, Patience) || player.reads[0] != "Ready") {
        return {};
    }
    player.send(board);
    if (!player.waitReads(2, Patience)) {
        return {};
    }
    return player.reads[1];
}

} // namespace

Q_DECLARE_METATYPE(Driver)

class TestServerSeat : public QObject {
    Q_OBJECT

private slots:
    void newcomerWithAnotherBoardLeavesTheKeptGame_data() {
        QTest::addColumn<Driver>("driver");
        QTest::newRow("host: one game, its player's alone") << Driver::Host;
        QTest::newRow("opponent: a game of its own") << Driver::Opponent;
    }
    // A player leaves mid-game; a newcomer from its address with another board does not get that
    // game: the opponent gives it a new game with another fleet, the host (whose one game it is)
    // closes it. The kept game stays, and its owner, back with its board, goes on where it stood.
    void newcomerWithAnotherBoardLeavesTheKeptGame() {
        QFETCH(Driver, driver);
        Table table(driver);
        auto owner = std::make_unique<LoopbackClient>(table.port());
        const QByteArray ours = openWith(*owner, PlayerBoard);
        QCOMPARE(ours.size(), 100);
        owner->send("R 1, 1");
        QTRY_VERIFY_WITH_TIMEOUT(table.lastGame() && table.lastGame()->playerShots() == 1,
                                 Patience);
        owner.reset();
        QTRY_COMPARE_WITH_TIMEOUT(table.kept.size(), 1, Patience);

        LoopbackClient newcomer(table.port());
        QVERIFY(newcomer.waitReads(1, Patience));
        QCOMPARE(newcomer.reads[0], QByteArray("Ready"));
        newcomer.send(AnotherBoard);
        if (driver == Driver::Host) {
            QVERIFY(newcomer.waitClosed(Patience));
            QCOMPARE(newcomer.reads.size(), 1);
            QCOMPARE(table.closes.back(), std::make_pair(ServerSeat::Close::NotItsGame, false));
        } else {
            QVERIFY(newcomer.waitReads(2, Patience));
            QCOMPARE(newcomer.reads[1].size(), 100);
            QVERIFY(newcomer.reads[1] != ours);
            QCOMPARE(table.lastGame()->playerShots(), 0);
        }
        QCOMPARE(table.kept.size(), 1);

        LoopbackClient back(table.port());
        QCOMPARE(openWith(back, PlayerBoard), ours);
        QCOMPARE(table.kept.size(), 0);
        QVERIFY(table.lastGame() != nullptr);
        QCOMPARE(table.lastGame()->playerShots(), 1);
        QCOMPARE(table.lastGame()->fleetCellsHit(), 1); // the hit on (1, 1) before the pause
    }

    void stalledPlayerClosedAndKept_data() {
        QTest::addColumn<Driver>("driver");
        QTest::newRow("host") << Driver::Host;
        QTest::newRow("opponent") << Driver::Opponent;
    }
    // A player that has stopped reading, so that our writes pile up unsent, is closed; its game is
    // kept, and it goes on when the player comes back with its board.
    void stalledPlayerClosedAndKept() {
        QFETCH(Driver, driver);
        Table table(driver);
        table.nextMaxUnsent = 50; // "Ready" fits, our board does not
        auto player = std::make_unique<LoopbackClient>(table.port());
        QVERIFY(player->waitReads(1, Patience));
        player->send(PlayerBoard + "N 1, 1");
        QTRY_COMPARE_WITH_TIMEOUT(table.closes.size(), std::size_t(1), Patience);
        QCOMPARE(table.closes[0], std::make_pair(ServerSeat::Close::NotReading, true));
        QCOMPARE(table.kept.size(), 1);
        player.reset();

        LoopbackClient back(table.port());
        QCOMPARE(openWith(back, PlayerBoard).size(), 100);
        QCOMPARE(table.kept.size(), 0);
        QCOMPARE(table.lastGame()->playerShots(), 1);
    }

    void reportOfRowTen_data() {
        QTest::addColumn<QByteArrayList>("arrivals");
        QTest::addColumn<bool>("leaves"); // the player closes right after its last arrival
        QTest::addColumn<int>("shots");
        // Our ship cells the reports hit: (1, 1) is one, (1, 10) and (2, 2) are not.
        QTest::addColumn<int>("onFleet");
        QTest::newRow("row 10 split before its 0")
            << QByteArrayList{"R 1, 1", "0"} << false << 1 << 0;
        QTest::newRow("row 1 with nothing after it") << QByteArrayList{"R 1, 1"} << false << 1 << 1;
        QTest::newRow("row 1, then the next report")
            << QByteArrayList{"R 1, 1", "N 2, 2"} << false << 2 << 1;
        QTest::newRow("row 1, and the player leaves") << QByteArrayList{"R 1, 1"} << true << 1 << 1;
    }
    // A report whose row ends an arrival with "1" waits for the next byte: a "0" makes it row 10,
    // anything else, the close, or a short wait with nothing, leaves it row 1.
    void reportOfRowTen() {
        QFETCH(QByteArrayList, arrivals);
        QFETCH(bool, leaves);
        QFETCH(int, shots);
        QFETCH(int, onFleet);
        Table table(Driver::Opponent);
        auto player = std::make_unique<LoopbackClient>(table.port());
        QCOMPARE(openWith(*player, PlayerBoard).size(), 100);
        const protocol::ServerGame* game = table.lastGame();
        for (const QByteArray& arrival : arrivals) {
            player->send(arrival);
            QTest::qWait(10); // apart, each an arrival of its own
        }
        if (leaves) {
            player.reset();
            QTRY_COMPARE_WITH_TIMEOUT(table.kept.size(), 1, Patience);
            // The game it left, with the report it sent before it went.
            player = std::make_unique<LoopbackClient>(table.port());
            QCOMPARE(openWith(*player, PlayerBoard).size(), 100);
            game = table.lastGame();
        }
        QTRY_COMPARE_WITH_TIMEOUT(game->playerShots(), shots, Patience);
        QCOMPARE(game->fleetCellsHit(), onFleet);
    }

    // A returning player that waits for our board before it sends its own gets the board of the
    // game kept for its address; the host's game then goes on only with that game's own board.
    void returningPlayerWaitsForOurBoard_data() {
        QTest::addColumn<QByteArray>("board");
        QTest::addColumn<bool>("goesOn");
        QTest::newRow("its board: the game goes on") << PlayerBoard << true;
        QTest::newRow("another board: closed, the game stays") << AnotherBoard << false;
    }
    void returningPlayerWaitsForOurBoard() {
        QFETCH(QByteArray, board);
        QFETCH(bool, goesOn);
        Table table(Driver::Host);
        table.options.times.boardWait = 100ms;
        auto owner = std::make_unique<LoopbackClient>(table.port());
        const QByteArray ours = openWith(*owner, PlayerBoard);
        QCOMPARE(ours.size(), 100);
        owner.reset();
        QTRY_COMPARE_WITH_TIMEOUT(table.kept.size(), 1, Patience);

        LoopbackClient back(table.port());
        QVERIFY(back.waitReads(2, Patience));
        QCOMPARE(back.reads, (QList<QByteArray>{"Ready", ours}));
        back.send(board);
        if (goesOn) {
            back.send("N 1, 1");
            QTRY_VERIFY_WITH_TIMEOUT(table.lastGame() && table.lastGame()->playerShots() == 1,
                                     Patience);
            QCOMPARE(table.kept.size(), 0);
        } else {
            QVERIFY(back.waitClosed(Patience));
            QCOMPARE(table.kept.size(), 1);
        }
    }

    // A driver that saves its game whenever the seat says it changed has every step of it: the
    // board, each report and each of our shots, saved before the seat tells of them; "Ready" and
    // bytes of no message change nothing.
    void everyChangeIsSavedBeforeItIsTold() {
        Table table(Driver::Opponent);
        LoopbackClient player(table.port());
        QVERIFY(player.waitReads(1, Patience));
        QTRY_COMPARE_WITH_TIMEOUT(table.live.size(), std::size_t(1), Patience);
        ServerSeat* seat = table.live.back();
        std::vector<std::string> saves;
        int toldBeforeSaved = 0;
        connect(seat, &ServerSeat::gameChanged, seat,
                [&] { saves.push_back(seat->seatGame()->game().saved()); });
        connect(seat, &ServerSeat::playerFired, seat, [&](const protocol::PlayerEvent& shot) {
            const std::optional<protocol::ServerGame> saved =
                protocol::ServerGame::restored(saves.empty() ? "" : saves.back());
            toldBeforeSaved += !saved || saved->playerShots() == 0 ? 1 : 0;
            QCOMPARE(shot.letter, 'N');
        });

        player.send(PlayerBoard);
        QVERIFY(player.waitReads(2, Patience));
        QCOMPARE(saves.size(), std::size_t(1));
        player.send("Ready\x80\xfe");
        player.send("N 10, 10");
        QTRY_VERIFY_WITH_TIMEOUT(seat->canFire(), Patience);
        QCOMPARE(saves.size(), std::size_t(2));
        QCOMPARE(seat->fire({1, 1}).refusal, protocol::Refusal::None);
        QCOMPARE(saves.size(), std::size_t(3));
        QCOMPARE(toldBeforeSaved, 0);

        const std::optional<protocol::ServerGame> last = protocol::ServerGame::restored(saves[2]);
        QVERIFY(last);
        QCOMPARE(last->playerBoard(), testing::gridOf(testing::ClassicBoard));
        QCOMPARE(last->playerShots(), 1);
        QVERIFY(last->firedAt({1, 1}));
    }
};

QTEST_GUILESS_MAIN(TestServerSeat)
#include "tst_server_seat.moc"
