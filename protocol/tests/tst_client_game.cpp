// The client's side of a game without a socket or a window: what each arrival shows and sends,
// whose move it is, our shots judged and reported, the opponent's reports counted, and the end.
#include "protocol/client_game.h"
#include "protocol/messages.h"
#include "tests/support/fleets.h"

#include <QTest>

#include <string>
#include <vector>

namespace {

using protocol::ClientEvent;
using protocol::ClientGame;
using protocol::ClientShot;

// The own fleet read off a board as the window's capture reads it: the tests' classic fleet.
game::ColorReader classicBoardColours() {
    const game::Grid fleet = testing::classicFleet();
    return [fleet](float x, float y) {
        const game::Cell cell = game::cellAt(x, y);
        return fleet(cell.X, cell.Y) == 1 ? game::ColorShip : game::ColorWater;
    };
}

const std::string Opponent(testing::OtherBoard);
// Another fleet: the opponent's board with a ship cell at (2, 2) and water at (10, 1).
const std::string Other = [] {
    std::string board(testing::OtherBoard);
    board[game::Grid::index(2, 2)] = '1';
    board[game::Grid::index(10, 1)] = '0';
    return board;
}();
// The opponent's board with its hit cell (10, 1) sent as water, as a server might after a hit.
const std::string OpponentHitCleared = Opponent.substr(0, 9) + "0" + Opponent.substr(10);

// A game whose fleet is placed.
ClientGame started() {
    ClientGame g;
    g.startGame(classicBoardColours());
    return g;
}

QString shown(const std::vector<ClientEvent>& events) {
    QStringList words;
    for (const ClientEvent& e : events) {
        switch (e.kind) {
        case ClientEvent::Kind::Ready:
            if (e.send.empty()) {
                words << QStringLiteral("Ready");
            } else {
                words << (e.send == testing::ClassicBoard ? QStringLiteral("Ready+board")
                                                          : QStringLiteral("Ready+wrong-board"));
            }
            break;
        case ClientEvent::Kind::Wait:
            words << QStringLiteral("Wait");
            break;
        case ClientEvent::Kind::NewGame:
            words << QStringLiteral("new-game");
            break;
        case ClientEvent::Kind::TheirShot: {
            static const char* const Names[] = {"miss", "hit", "kill", "other"};
            words << QStringLiteral("their-%1%2")
                         .arg(QLatin1String(Names[e.outcome ? static_cast<int>(*e.outcome) : 3]))
                         .arg(e.lost ? QStringLiteral("-lost") : QString());
            break;
        }
        }
    }
    return words.join(' ');
}

QString shown(const ClientShot& shot) {
    switch (shot.refusal) {
    case ClientShot::Refusal::NoOpponent:
        return QStringLiteral("refused-no-board");
    case ClientShot::Refusal::NotOurMove:
        return QStringLiteral("refused-move");
    case ClientShot::Refusal::OffBoard:
        return QStringLiteral("refused-off");
    case ClientShot::Refusal::AlreadyFired:
        return QStringLiteral("refused-again");
    case ClientShot::Refusal::None:
        break;
    }
    return QString::fromStdString(shot.message) + (shot.won ? QStringLiteral(" won") : QString());
}

// Runs a script of steps, each "<" an arrival (messages split by '|', '_' a blank inside one, "B"
// the opponent's board, "O" another fleet, "H" the opponent's board without its cell (10, 1)),
// ">X,Y" a click at the centre of cell (X, Y), or "x" the connection ending; returns one entry
// of what was shown per step ("-" for nothing), joined by " ; ".
QString play(ClientGame& g, const QString& script) {
    QStringList trace;
    for (const QString& step : script.split(' ', Qt::SkipEmptyParts)) {
        if (step.startsWith('<')) {
            std::vector<std::string> messages;
            for (QString m : step.mid(1).split('|')) {
                m.replace('_', ' ');
                messages.push_back(m == "B"   ? Opponent
                                   : m == "O" ? Other
                                   : m == "H" ? OpponentHitCleared
                                              : m.toStdString());
            }
            const QString events = shown(g.receive(messages));
            trace << (events.isEmpty() ? QStringLiteral("-") : events);
        } else if (step.startsWith('>')) {
            const QStringList xy = step.mid(1).split(',');
            trace << shown(g.fire(xy[0].toFloat() - 0.5f, xy[1].toFloat() - 0.5f));
        } else {
            g.connectionEnded();
            trace << QStringLiteral("ended");
        }
    }
    return trace.join(QStringLiteral(" ; "));
}

} // namespace

class TestClientGame : public QObject {
    Q_OBJECT
private slots:
    void script_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("expected");
        QTest::newRow("wait, then ready sends our board") << "<Wait <Ready|B"
                                                          << "Wait ; Ready+board";
        QTest::newRow("the board once per arrival, again on the next")
            << "<Ready|Ready <Ready"
            << "Ready+board Ready ; Ready+board";
        QTest::newRow("no shot before the server is ready")
            << ">2,2 <Ready|B >2,2"
            << "refused-no-board ; Ready+board ; N 2, 2";
        // Before its board a shot would be judged against a board of zeros.
        QTest::newRow("no shot between Ready and the opponent's board")
            << "<Ready >2,2 <B >2,2"
            << "Ready+board ; refused-no-board ; - ; N 2, 2";
        // A shot that cannot reach the opponent must not count: the game could never end.
        QTest::newRow("no shot once the connection ended, until the board comes again")
            << "<Ready|B x >2,2 <Ready >2,2 <B >2,2"
            << "Ready+board ; ended ; refused-no-board ; Ready+board ; refused-no-board ; - ; "
               "N 2, 2";
        QTest::newRow("the same board again goes on with the game")
            << "<Ready|B >10,1 x <Ready|B >10,1"
            << "Ready+board ; Y 10, 1 ; ended ; Ready+board ; refused-again";
        // (10, 1) hit, (2, 2) missed: another fleet means another game.
        QTest::newRow("another board is a new game")
            << "<Ready|B >10,1 >2,2 x <Ready|O >2,2 >10,1"
            << "Ready+board ; Y 10, 1 ; N 2, 2 ; ended ; Ready+board new-game ; R 2, 2 ; N 10, 1";
        QTest::newRow("a board that differs only where we hit is the same game")
            << "<Ready|B >10,1 x <Ready|H >10,1"
            << "Ready+board ; Y 10, 1 ; ended ; Ready+board ; refused-again";
        QTest::newRow("a miss passes the move, their miss gives it back")
            << "<Ready|B >2,2 >3,2 <N_1,_1 >3,2"
            << "Ready+board ; N 2, 2 ; refused-move ; their-miss ; N 3, 2";
        QTest::newRow("their hits keep the move with them")
            << "<Ready|B >2,2 <R_1,_1 <Y_2,_1 >3,2"
            << "Ready+board ; N 2, 2 ; their-hit ; their-kill ; refused-move";
        QTest::newRow("hits keep our move; a whole ship is a kill")
            << "<Ready|B >10,1 >10,9 >10,10"
            << "Ready+board ; Y 10, 1 ; R 10, 9 ; Y 10, 10";
        QTest::newRow("a cell fired at is refused, hit or miss")
            << "<Ready|B >10,1 >10,1 >2,2 <N_1,_1 >2,2"
            << "Ready+board ; Y 10, 1 ; refused-again ; N 2, 2 ; their-miss ; refused-again";
        QTest::newRow("a point off the board fires nothing") << "<Ready|B >0,3 >11,3 >3,0"
                                                             << "Ready+board ; refused-off ; "
                                                                "refused-off ; refused-off";
        QTest::newRow("a board sent again keeps what was fired at")
            << "<Ready|B >1,1 <Ready|B >1,1 >2,1"
            << "Ready+board ; R 1, 1 ; Ready+board ; refused-again ; R 2, 1";
        QTest::newRow("an unknown letter or an unreadable report shows nothing")
            << "<Ready|B <n_3,_7 <N <Q_1,_x"
            << "Ready+board ; their-other ; - ; -";
    }
    void script() {
        QFETCH(QString, script);
        QFETCH(QString, expected);
        ClientGame g = started();
        QCOMPARE(play(g, script), expected);
    }

    // What one report of the opponent counts, before any "Ready" as well: every message acts
    // whenever it comes, and a report is trusted whatever the own fleet holds at its cell.
    void reportCounts_data() {
        QTest::addColumn<QString>("report");
        QTest::addColumn<bool>("moveToUs");
        QTest::addColumn<int>("hits"); // on our fleet afterwards
        QTest::addColumn<QString>("lastResult");
        QTest::newRow("N: a miss passes the move") << "N 3, 7" << true << 0 << "N";
        QTest::newRow("R: a hit, on water as well") << "R 3, 7" << false << 1 << "R";
        QTest::newRow("Y: a ship destroyed") << "Y 1, 1" << false << 1 << "Y";
        QTest::newRow("R without blanks") << "R5,6" << false << 1 << "R";
        QTest::newRow("lower-case n does nothing") << "n 3, 7" << false << 0 << "n";
        QTest::newRow("no X: paints off the board") << "N, 4" << true << 0 << "N";
        QTest::newRow("off the board still counts") << "R 11, 3" << false << 1 << "R";
        QTest::newRow("fractional: the square as read") << "R 3.5, 7.5" << false << 1 << "R";
        QTest::newRow("unreadable: only the letter is taken") << "N 3, x" << false << 0 << "N";
        QTest::newRow("ready in lower case is an unreadable report")
            << "ready" << false << 0 << "r";
    }
    void reportCounts() {
        QFETCH(QString, report);
        QFETCH(bool, moveToUs);
        QFETCH(int, hits);
        QFETCH(QString, lastResult);
        ClientGame g = started();
        g.receive({report.toStdString()});
        QCOMPARE(g.ourMove(), moveToUs);
        QCOMPARE(int(g.state().HitsOnMe), hits);
        QCOMPARE(QString::fromStdString(g.state().LastResult), lastResult);
    }

    // The twentieth hit, a kill, wins with the count of shots, misses and all; the board takes
    // no more shots afterwards.
    void winCountsEveryShot() {
        ClientGame g = started();
        play(g, "<Ready|B >2,2 <N_1,_1");
        ClientShot last;
        for (const game::Cell& c : testing::cellsOf(testing::OtherBoard)) {
            last = g.fire(static_cast<float>(c.X) - 0.5f, static_cast<float>(c.Y) - 0.5f);
            QCOMPARE(last.refusal, ClientShot::Refusal::None);
            QVERIFY(!last.won || (c == game::Cell{10, 10}));
        }
        QVERIFY(last.won);
        QCOMPARE(last.message.front(), 'Y');
        QCOMPARE(g.state().ShotCount, std::int16_t(21));
        QCOMPARE(g.state().HitsOnHim, std::int16_t(20));
        QVERIFY(!g.ourMove());
        QCOMPARE(play(g, ">3,2"), QStringLiteral("refused-move"));
    }

    // The loss comes with the twentieth hit reported with "Y" only: a twentieth "R" does not
    // lose, nor does a later "Y" lose twice.
    void lossOnTheTwentiethKill_data() {
        QTest::addColumn<QString>("twentieth");
        QTest::addColumn<bool>("lost");
        QTest::newRow("Y") << "Y" << true;
        QTest::newRow("R") << "R" << false;
    }
    void lossOnTheTwentiethKill() {
        QFETCH(QString, twentieth);
        QFETCH(bool, lost);
        ClientGame g = started();
        play(g, "<Ready|B >2,2");
        for (int i = 0; i < 19; ++i) {
            QCOMPARE(play(g, "<R_1,_1"), QStringLiteral("their-hit"));
        }
        const QString last = play(g, "<" + twentieth + "_3,_3");
        QCOMPARE(last.endsWith(QStringLiteral("-lost")), lost);
        QCOMPARE(g.state().HitsOnMe, std::int16_t(20));
        QCOMPARE(play(g, "<Y_4,_4"), QStringLiteral("their-kill"));
        QCOMPARE(g.state().HitsOnMe, std::int16_t(21));
    }

    // What a loss shows: the opponent's ship cells never hit, rows from the top.
    void survivingShips() {
        ClientGame g = started();
        play(g, "<Ready|B >1,1 >2,1 >3,1 >4,1 >10,1");
        const std::vector<game::Cell> left = g.survivingShips();
        QCOMPARE(int(left.size()), 15);
        QCOMPARE(left.front(), (game::Cell{6, 1}));
        QCOMPARE(left.back(), (game::Cell{10, 10}));
    }

    // A new game keeps our fleet and clears everything else: every count, every cell fired at,
    // the end of a game already over.
    void newGameClearsTheCounts() {
        ClientGame g = started();
        play(g, "<Ready|B >10,1 >2,2 <R_1,_1 <R_2,_1");
        QVERIFY(g.state().ShotCount == 2 && g.state().HitsOnMe == 2);
        QCOMPARE(play(g, "x <Ready|O"), QStringLiteral("ended ; Ready+board new-game"));
        QCOMPARE(g.state().ShotCount, std::int16_t(0));
        QCOMPARE(g.state().HitsOnHim, std::int16_t(0));
        QCOMPARE(g.state().HitsOnMe, std::int16_t(0));
        QCOMPARE(g.state().HimShots, game::Grid{});
        QCOMPARE(g.state().MyShips, testing::classicFleet());
        QCOMPARE(g.state().MyBoardText, std::string(testing::ClassicBoard));
        QVERIFY(g.ourMove()); // the "Ready" of this connection gave it
        QVERIFY(!g.over());
    }

    // The opponent's board counts for the connection it came on.
    void boardBelongsToItsConnection() {
        ClientGame g = started();
        QVERIFY(!g.opponentBoardHere());
        play(g, "<Ready|B");
        QVERIFY(g.opponentBoardHere());
        play(g, "x <Ready");
        QVERIFY(!g.opponentBoardHere());
        play(g, "<B");
        QVERIFY(g.opponentBoardHere());
    }

    // A game saved and restored goes on where it stood: both boards, the counts, the opponent's
    // shots, not connected; the next connection's board goes on with it (a cell fired at stays
    // fired at), another board begins a new game.
    void restoredGoesOnWhereItStood_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("expected");
        QTest::newRow("mid-game: a cell fired at stays fired at")
            << "<Ready|B >10,1 >2,2 <R_1,_1 <N_2,_1"
            << "<Ready|B >10,1 >10,9 >2,2"
            << "Ready+board ; refused-again ; R 10, 9 ; refused-again";
        QTest::newRow("the fleet placed, nothing exchanged") << ""
                                                             << "<Ready|B >2,2"
                                                             << "Ready+board ; N 2, 2";
        QTest::newRow("the opponent's move") << "<Ready|B >2,2 <R_1,_1"
                                             << "<Ready|B >2,4"
                                             << "Ready+board ; N 2, 4";
        QTest::newRow("another board is a new game") << "<Ready|B >10,1 >2,2"
                                                     << "<Ready|O >2,2"
                                                     << "Ready+board new-game ; R 2, 2";
        QTest::newRow("a report of no known letter is kept") << "<Ready|B <n_3,_7 >2,2"
                                                             << "<Ready|B >2,2"
                                                             << "Ready+board ; refused-again";
    }
    void restoredGoesOnWhereItStood() {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QString, expected);
        ClientGame g = started();
        play(g, before);
        const std::optional<ClientGame> back = ClientGame::restored(g.saved());
        QVERIFY(back);
        const game::GameState& was = g.state();
        const game::GameState& is = back->state();
        QCOMPARE(is.MyShips, testing::classicFleet());
        QCOMPARE(is.MyBoardText, std::string(testing::ClassicBoard));
        QCOMPARE(is.PlacedCount, std::int16_t(20));
        QCOMPARE(is.HimShots, was.HimShots);
        QCOMPARE(is.HimShips, was.HimShips);
        QCOMPARE(is.HimBoard, was.HimBoard);
        QCOMPARE(is.HitsOnHim, was.HitsOnHim);
        QCOMPARE(is.HitsOnMe, was.HitsOnMe);
        QCOMPARE(is.ShotCount, was.ShotCount);
        QCOMPARE(back->theirShotCount(), g.theirShotCount());
        QCOMPARE(back->ourMove(), g.ourMove());
        QVERIFY(!back->opponentBoardHere() && !back->heardFromServer());
        ClientGame restored = *back;
        QCOMPARE(play(restored, after), expected);
    }

    // The win after a restore counts every shot, from before it and after.
    void winAfterRestoreCountsEveryShot() {
        ClientGame g = started();
        const std::vector<game::Cell> ships = testing::cellsOf(testing::OtherBoard);
        play(g, "<Ready|B >2,2 <N_1,_1");
        for (std::size_t i = 0; i < 8; ++i) {
            g.fire(static_cast<float>(ships[i].X) - 0.5f, static_cast<float>(ships[i].Y) - 0.5f);
        }
        std::optional<ClientGame> back = ClientGame::restored(g.saved());
        QVERIFY(back);
        play(*back, "<Ready|B");
        ClientShot last;
        for (std::size_t i = 8; i < ships.size(); ++i) {
            last = back->fire(static_cast<float>(ships[i].X) - 0.5f,
                              static_cast<float>(ships[i].Y) - 0.5f);
            QCOMPARE(last.refusal, ClientShot::Refusal::None);
        }
        QVERIFY(last.won && back->over());
        QCOMPARE(back->state().ShotCount, std::int16_t(21));
        QCOMPARE(back->theirShotCount(), 1);
    }

    // The replay gives every shot of the game in order, judged as it was, for the window to
    // paint; lines of other keys beside the game are skipped.
    void replayGivesEveryShotInOrder() {
        ClientGame g = started();
        play(g, "<Ready|B >10,1 >2,2 <R_1,_1 <N_2,_1 >10,9");
        std::vector<protocol::ReplayedShot> replay;
        QVERIFY(ClientGame::restored("address 10.0.0.2\n" + g.saved() + "level 3\n", &replay) ==
                std::nullopt); // the header comes first
        QVERIFY(ClientGame::restored(g.saved() + "address 10.0.0.2\nlevel 3\n", &replay));
        QStringList shots;
        for (const protocol::ReplayedShot& r : replay) {
            shots << (r.ours ? shown(r.shot) : shown(std::vector<ClientEvent>{r.report}));
        }
        QCOMPARE(shots.join(" ; "), "Y 10, 1 ; N 2, 2 ; their-hit ; their-miss ; R 10, 9");
        QCOMPARE(replay[2].report.X, 1.0);
        QCOMPARE(replay[2].report.Y, 1.0);
    }

    // An opponent that floods reports far past any game's length leaves nothing to save, so the
    // save neither grows nor slows without end; the game itself goes on.
    void floodOfReportsLeavesNothingToSave() {
        ClientGame g = started();
        play(g, "<Ready|B >2,2");
        QVERIFY(!g.saved().empty());
        for (int i = 0; i < 5000; ++i) {
            g.receive({"R 1, 1"});
        }
        QCOMPARE(g.saved(), std::string());
        QCOMPARE(g.theirShotCount(), 5000);
        g.receive({"N 3, 3"});
        QVERIFY(g.ourMove());
    }

    // Nothing is saved before the fleet is placed.
    void nothingSavedBeforeTheFleet() { QCOMPARE(ClientGame{}.saved(), std::string()); }

    // A text that is not a whole game restores nothing.
    void brokenTextRestoresNothing_data() {
        const std::string header = "veltarin client game 1\n";
        const std::string fleet = "fleet " + std::string(testing::ClassicBoard) + "\n";
        std::string board = "board ";
        for (char c : std::string(testing::OtherBoard)) {
            board += c == '1' ? "31" : "30";
        }
        board += "\n";
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("another header") << QByteArray(("veltarin client game 9\n" + fleet).c_str());
        QTest::newRow("no fleet") << QByteArray(header.c_str());
        QTest::newRow("a short fleet")
            << QByteArray((header + "fleet " + std::string(99, '0') + "\n").c_str());
        QTest::newRow("a fleet of other digits")
            << QByteArray((header + "fleet " + std::string(100, '2') + "\n").c_str());
        QTest::newRow("a shot before the board")
            << QByteArray((header + fleet + "ours 1 1\n").c_str());
        QTest::newRow("a cell fired at twice")
            << QByteArray((header + fleet + board + "ours 2 2\nours 2 2\n").c_str());
        QTest::newRow("a shot off the board")
            << QByteArray((header + fleet + board + "ours 11 1\n").c_str());
        QTest::newRow("a report that is not hex")
            << QByteArray((header + fleet + board + "theirs 4e2zz\n").c_str());
        QTest::newRow("a cut board") << QByteArray((header + fleet + "board 3130\n").c_str());
        // As a sanity check of the rows above: the same lines, whole, restore.
        QTest::newRow("(whole: restores)")
            << QByteArray((header + fleet + board + "ours 2 2\n").c_str());
    }
    void brokenTextRestoresNothing() {
        QFETCH(QByteArray, text);
        const bool whole = QByteArray(QTest::currentDataTag()).startsWith("(whole");
        QCOMPARE(ClientGame::restored(text.toStdString()).has_value(), whole);
    }
};

QTEST_APPLESS_MAIN(TestClientGame)
#include "tst_client_game.moc"
