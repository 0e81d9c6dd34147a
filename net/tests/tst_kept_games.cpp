// The games kept for returning players: found only by their own address and board, bounded per
// address and in all as the driver says, gone after their time, and, for the host, keeping every
// other address out while one waits.
#include "net/kept_games.h"
#include "protocol/seat_game.h"
#include "tests/support/fleets.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;

namespace {

const net::IpAddress A = net::IpAddress::v4(0x7f000002); // 127.0.0.2
const net::IpAddress B = net::IpAddress::v4(0x7f000003); // 127.0.0.3

// A game whose player's board has come: `board` is the player's.
std::unique_ptr<protocol::SeatGame> gameWith(std::string_view board) {
    auto game = std::make_unique<protocol::PlainSeatGame>(testing::classicFleet());
    game->game().connectPlayer();
    game->game().receive({std::string(board)});
    game->game().disconnectPlayer();
    return game;
}

} // namespace

class TestKeptGames : public QObject {
    Q_OBJECT

private slots:
    void takenByAddressAndBoard_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("sameBoard");
        QTest::addColumn<bool>("found");
        QTest::newRow("its address and board") << A.toString() << true << true;
        QTest::newRow("its address, another board") << A.toString() << false << false;
        QTest::newRow("another address, its board") << B.toString() << true << false;
    }
    void takenByAddressAndBoard() {
        QFETCH(QString, address);
        QFETCH(bool, sameBoard);
        QFETCH(bool, found);
        net::KeptGames kept({});
        QVERIFY(kept.keep(A, gameWith(testing::ClassicBoard)));
        const game::Grid board =
            testing::gridOf(sameBoard ? testing::ClassicBoard : testing::OtherBoard);
        const std::unique_ptr<protocol::SeatGame> game =
            kept.take(*net::IpAddress::parse(address), board);
        QCOMPARE(game != nullptr, found);
        QCOMPARE(kept.size(), found ? 0 : 1);
    }

    // Of two games left from one address with one board, the one left last comes back first.
    void lastLeftFirst() {
        net::KeptGames kept({});
        auto first = gameWith(testing::ClassicBoard);
        auto second = gameWith(testing::ClassicBoard);
        const protocol::SeatGame* firstGame = first.get();
        const protocol::SeatGame* secondGame = second.get();
        kept.keep(A, std::move(first));
        kept.keep(A, std::move(second));
        const game::Grid board = testing::gridOf(testing::ClassicBoard);
        QCOMPARE(kept.take(A, board).get(), secondGame);
        QCOMPARE(kept.take(A, board).get(), firstGame);
        QVERIFY(kept.take(A, board) == nullptr);
    }

    void bounds_data() {
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("perAddress");
        QTest::addColumn<QString>("leaving"); // an address for each game kept, in order
        QTest::addColumn<QString>("left");    // the addresses of the games still kept
        QTest::newRow("the host: one game") << 1 << 1 << "A"
                                            << "A";
        QTest::newRow("the host's one game, left again") << 1 << 1 << "AA"
                                                         << "A";
        QTest::newRow("an address over its bound gives up its own oldest") << 4 << 2 << "ABBB"
                                                                           << "ABB";
        QTest::newRow("a full table: the address that keeps the most gives up one")
            << 3 << 2 << "ABBA"
            << "BBA";
        QTest::newRow("none kept") << 0 << 4 << "AB"
                                   << "";
    }
    void bounds() {
        QFETCH(int, total);
        QFETCH(int, perAddress);
        QFETCH(QString, leaving);
        QFETCH(QString, left);
        net::KeptBounds bounds;
        bounds.total = total;
        bounds.perAddress = perAddress;
        net::KeptGames kept(bounds);
        for (const QChar c : leaving) {
            kept.keep(c == 'A' ? A : B, gameWith(testing::ClassicBoard));
        }
        QCOMPARE(kept.size(), left.size());
        const game::Grid board = testing::gridOf(testing::ClassicBoard);
        QString found;
        for (const QChar c : QStringLiteral("AB")) {
            while (kept.take(c == 'A' ? A : B, board)) {
                found += c;
            }
        }
        QString sorted = left;
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(found, sorted);
    }

    // The opponent's games go after their time, the host's never.
    void expiry() {
        net::KeptBounds bounds;
        bounds.keepFor = 100ms;
        net::KeptGames kept(bounds);
        QSignalSpy changed(&kept, &net::KeptGames::changed);
        kept.keep(A, gameWith(testing::ClassicBoard));
        QVERIFY(kept.holdsFor(A));
        QTRY_COMPARE_WITH_TIMEOUT(kept.size(), 0, 5000);
        QVERIFY(!kept.holdsFor(A));
        QCOMPARE(changed.size(), 2);

        net::KeptGames always({1, 1, std::nullopt, true});
        always.keep(A, gameWith(testing::ClassicBoard));
        QTest::qWait(200);
        QCOMPARE(always.size(), 1);
    }

    // While the host's game waits for its player, only the player's address is let in.
    void exclusiveAdmitsTheOwnerOnly() {
        net::KeptGames host({1, 1, std::nullopt, true});
        QVERIFY(host.admits(A) && host.admits(B));
        host.keep(A, gameWith(testing::ClassicBoard));
        QVERIFY(host.admits(A));
        QVERIFY(!host.admits(B));
        QVERIFY(host.takeLast(A) != nullptr);
        QVERIFY(host.admits(B));

        net::KeptGames opponent({});
        opponent.keep(A, gameWith(testing::ClassicBoard));
        QVERIFY(opponent.admits(B));
    }
};

QTEST_GUILESS_MAIN(TestKeptGames)
#include "tst_kept_games.moc"
