// Whole games between the real window and the real veltarin-opponent program on loopback, played
// by clicks as a person would. A relay between the two records every byte, so the test can hold
// each side's words against the other's state: both must agree on every shot and on who won.
// Also a game that the window leaves and connects to again, against the opponent's server in
// this process.
#include "game/colors.h"
#include "game/standard_fleet.h"
#include "game/state.h"
#include "opponent/server.h"
#include "tests/support/box_closer.h"
#include "tests/support/fleets.h"
#include "tests/support/opponent_process.h"
#include "tests/support/relay.h"
#include "tests/support/window_driver.h"
#include "ui/boardcanvas.h"
#include "ui/form1.h"
#include "ui/texts.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <array>
#include <memory>
#include <optional>
#include <random>
#include <vector>

namespace {

// Generous: a loaded two-core machine under the sanitizers is slow, and a wait that ends early
// costs nothing.
constexpr int LongWaitMs = 30'000;

// QTest::qWaitFor without its 10 ms sleep between looks: the relay in this process forwards only
// while events are processed, and a game passes two hundred messages through it. A timer wakes
// the loop now and then so that the deadline is seen even when nothing else happens.
template <typename Ready> bool waitFor(Ready ready, int timeoutMs = LongWaitMs) {
    if (ready()) {
        return true;
    }
    const QDeadlineTimer deadline(timeoutMs);
    QTimer tick;
    tick.start(20);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        if (ready()) {
            return true;
        }
    }
    return false;
}

using CellXY = game::Cell;
using testing::colourOf;
using testing::MyBoard;
using testing::Relay;
using testing::shotText;

constexpr std::size_t indexOf(CellXY c) {
    return static_cast<std::size_t>((c.Y - 1) * 10 + (c.X - 1));
}

constexpr bool onBoard(CellXY c) {
    return c.X >= 1 && c.X <= 10 && c.Y >= 1 && c.Y <= 10;
}

// A shot as one side reported it.
struct WireShot {
    char letter;
    CellXY cell;
};

// Shot reports written back to back, as a side sends them; nothing if anything else is there.
std::optional<std::vector<WireShot>> readShots(const QByteArray& bytes) {
    static const QRegularExpression report(QStringLiteral("([NRY]) (10|[1-9]), (10|[1-9])"));
    const QString text = QString::fromLatin1(bytes);
    std::vector<WireShot> shots;
    qsizetype at = 0;
    while (at < text.size()) {
        const QRegularExpressionMatch m =
            report.match(text, at, QRegularExpression::NormalMatch,
                         QRegularExpression::AnchorAtOffsetMatchOption);
        if (!m.hasMatch()) {
            return std::nullopt;
        }
        shots.push_back(
            {m.captured(1).front().toLatin1(), {m.captured(2).toInt(), m.captured(3).toInt()}});
        at = m.capturedEnd();
    }
    return shots;
}

// The cells of the ship on `board` that holds `c`: the run of ship cells through it.
std::vector<CellXY> shipAt(const QByteArray& board, CellXY c) {
    std::vector<CellXY> ship{c};
    for (std::size_t k = 0; k < ship.size(); ++k) {
        const CellXY s = ship[k];
        for (const CellXY n : {CellXY{s.X - 1, s.Y}, CellXY{s.X + 1, s.Y}, CellXY{s.X, s.Y - 1},
                               CellXY{s.X, s.Y + 1}}) {
            if (onBoard(n) && board[indexOf(n)] == '1' &&
                std::find(ship.begin(), ship.end(), n) == ship.end()) {
                ship.push_back(n);
            }
        }
    }
    return ship;
}

// The built opponent program, listening on a free loopback port, with everything it writes.
class Opponent : public testing::OpponentProcess {
public:
    bool start(quint64 seed) {
        return OpponentProcess::start(
            {"--think-ms", "0", "--gap-ms", "20", "--seed", QString::number(seed), "--verbose"});
    }

    // What the program logged as sent ('>') or received ('<') on the connection from `peer`.
    QByteArray logged(const QString& peer, char direction) {
        const QByteArray prefix = peer.toLatin1() + ' ' + direction + ' ';
        QByteArray bytes;
        for (const QByteArray& line : errors().split('\n')) {
            if (line.startsWith(prefix)) {
                bytes += line.mid(prefix.size());
            }
        }
        return bytes;
    }
};

// How the test's player picks the cell to fire at. It learns only what a person at the window
// learns: the letter of each of its shots, which the game line tells.
class Player {
public:
    virtual ~Player() = default;
    virtual CellXY next() = 0;
    virtual void record(CellXY c, char letter) = 0;
};

// Scans row by row from the top-left: the opponent's last ship is found late, so it loses.
class Scanner : public Player {
public:
    CellXY next() override { return {m_k % 10 + 1, m_k / 10 + 1}; }
    void record(CellXY, char) override { ++m_k; }

private:
    int m_k = 0;
};

// Hunts where the ships still afloat fit in the most ways and closes in on every wounded ship, as
// a careful person would. It never fires at water it can tell: its misses, the corners of every
// hit (no two ships touch) and the block around a hit reported "Y". The window says "Y" once no
// intact cell is left in the side-connected group of ship cells that holds the hit, so the whole
// ship is gone; but the hunter rules out only the block around the hit that sank it, so for the
// hunter a ship counts as sunk only once no unknown cell is left beside its hits (which now and
// then costs a shot at water beyond the ship's far end, and is never wrong).
class Hunter : public Player {
public:
    explicit Hunter(quint64 seed) {
        for (int k = 0; k < 100; ++k) {
            m_order.push_back({k % 10 + 1, k / 10 + 1});
        }
        std::mt19937_64 rng(seed);
        std::shuffle(m_order.begin(), m_order.end(), rng); // breaks ties, a new way each seed
    }

    CellXY next() override {
        // A cell next to a hit, preferring one that lies in line with two hits.
        std::optional<CellXY> beside;
        for (int Y = 1; Y <= 10; ++Y) {
            for (int X = 1; X <= 10; ++X) {
                const CellXY h{X, Y};
                if (m_known[indexOf(h)] != Known::Hit) {
                    continue;
                }
                for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                    const CellXY n{X + dx, Y + dy};
                    if (!unknown(n)) {
                        continue;
                    }
                    const CellXY behind{X - dx, Y - dy};
                    if (onBoard(behind) && m_known[indexOf(behind)] == Known::Hit) {
                        return n;
                    }
                    if (!beside) {
                        beside = n;
                    }
                }
            }
        }
        if (beside) {
            return *beside;
        }
        // Nothing wounded, so every run of hits is a whole sunk ship: the longer ships left are
        // laid over the unknown cells in every way they fit.
        std::array<int, game::LongestShip + 1> afloat = game::ClassicShipsByLength;
        for (const int length : sunkLengths()) {
            if (length >= 1 && length <= game::LongestShip && afloat[length] > 0) {
                --afloat[length];
            }
        }
        std::array<int, 100> ways{};
        for (int length = 2; length <= game::LongestShip; ++length) {
            for (int Y = 1; Y <= 10; ++Y) {
                for (int X = 1; X <= 10; ++X) {
                    for (const auto& [dx, dy] : {std::pair{1, 0}, {0, 1}}) {
                        bool fits = true;
                        for (int i = 0; i < length; ++i) {
                            fits = fits && unknown({X + i * dx, Y + i * dy});
                        }
                        for (int i = 0; fits && i < length; ++i) {
                            ways[indexOf({X + i * dx, Y + i * dy})] += afloat[length];
                        }
                    }
                }
            }
        }
        std::optional<CellXY> best;
        for (const CellXY c : m_order) {
            if (unknown(c) && (!best || ways[indexOf(c)] > ways[indexOf(*best)])) {
                best = c;
            }
        }
        return best.value_or(CellXY{1, 1}); // some cell is unknown while the game goes on
    }

    void record(CellXY c, char letter) override {
        if (letter == 'N') {
            m_known[indexOf(c)] = Known::Water;
            return;
        }
        m_known[indexOf(c)] = Known::Hit;
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const CellXY n{c.X + dx, c.Y + dy};
                const bool corner = dx != 0 && dy != 0;
                if (onBoard(n) && m_known[indexOf(n)] == Known::Unknown &&
                    (corner || letter == 'Y')) {
                    m_known[indexOf(n)] = Known::Water;
                }
            }
        }
    }

private:
    enum class Known : std::uint8_t { Unknown, Water, Hit };

    bool unknown(CellXY c) const { return onBoard(c) && m_known[indexOf(c)] == Known::Unknown; }

    // The lengths of the runs of hits; ships are straight, so a run's size is its length.
    std::vector<int> sunkLengths() const {
        std::vector<int> lengths;
        std::array<bool, 100> seen{};
        for (int k = 0; k < 100; ++k) {
            if (m_known[std::size_t(k)] != Known::Hit || seen[std::size_t(k)]) {
                continue;
            }
            std::vector<CellXY> run{{k % 10 + 1, k / 10 + 1}};
            seen[std::size_t(k)] = true;
            for (std::size_t i = 0; i < run.size(); ++i) {
                const CellXY s = run[i];
                for (const CellXY n : {CellXY{s.X - 1, s.Y}, CellXY{s.X + 1, s.Y},
                                       CellXY{s.X, s.Y - 1}, CellXY{s.X, s.Y + 1}}) {
                    if (onBoard(n) && m_known[indexOf(n)] == Known::Hit && !seen[indexOf(n)]) {
                        seen[indexOf(n)] = true;
                        run.push_back(n);
                    }
                }
            }
            lengths.push_back(int(run.size()));
        }
        return lengths;
    }

    std::array<Known, 100> m_known{};
    std::vector<CellXY> m_order;
};

enum class Strategy { HuntAndTarget, Scan };
enum class Outcome { ClientWon, ClientLost };

} // namespace

Q_DECLARE_METATYPE(Strategy)
Q_DECLARE_METATYPE(Outcome)

class TestEndToEnd : public QObject {
    Q_OBJECT
private slots:
    void wholeGame_data();
    void wholeGame();
    void reconnectMidGame();

private:
    // Plays one game against a fresh opponent started with `seed` and checks that both sides
    // agree on all of it; leaves its outcome in `outcome`.
    void playGame(quint64 seed, Strategy strategy, std::optional<Outcome>& outcome);
};

void TestEndToEnd::wholeGame_data() {
    QTest::addColumn<Strategy>("strategy");
    QTest::addColumn<Outcome>("wanted");
    QTest::addColumn<quint64>("firstSeed");
    QTest::newRow("hunt and target, to a win")
        << Strategy::HuntAndTarget << Outcome::ClientWon << quint64(1);
    QTest::newRow("scan row by row, to a loss")
        << Strategy::Scan << Outcome::ClientLost << quint64(1001);
}

// Each seed fixes a whole game (the opponent's fleet and shots, and the hunter's ties), so every
// run plays the same games. The opponent's player is the stronger one and the hunter wins about
// one game in three against it, so the loop goes on to the next seed until the outcome wanted
// comes. Should a change to that player move the win to another seed, sixteen lost in a row
// would come about once in five hundred such changes.
void TestEndToEnd::wholeGame() {
    QFETCH(Strategy, strategy);
    QFETCH(Outcome, wanted);
    QFETCH(quint64, firstSeed);
    constexpr int MaxGames = 16;
    for (int game = 0; game < MaxGames; ++game) {
        std::optional<Outcome> outcome;
        playGame(firstSeed + quint64(game), strategy, outcome);
        if (QTest::currentTestFailed()) {
            return;
        }
        QVERIFY(outcome);
        if (*outcome == wanted) {
            return;
        }
    }
    QFAIL("no game among the seeds tried ended as wanted");
}

void TestEndToEnd::playGame(quint64 seed, Strategy strategy, std::optional<Outcome>& outcome) {
    // Declared in this order so that they go in the other: the window closes its connection, the
    // relay passes the close on, and the opponent is stopped last.
    Opponent opponent;
    QVERIFY2(opponent.start(seed), opponent.errors().constData());
    Relay relay(opponent.port);
    QVERIFY(relay.port() != 0);

    Form1 form(relay.port());
    const testing::Controls ui = testing::showWithFleet(form);
    QVERIFY(ui.complete());
    const game::GameState& st = form.gameState();

    // The fleet placed; type the address over the one shown, connect, and wait for the opponent.
    QCOMPARE(QByteArray::fromStdString(st.MyBoardText), MyBoard);
    QVERIFY(ui.cmdConnect->isEnabled());
    QTest::keyClick(ui.txtRemoteIp, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(ui.txtRemoteIp, "127.0.0.1");
    QCOMPARE(ui.txtRemoteIp->text(), QString("127.0.0.1"));
    QTest::mouseClick(ui.cmdConnect, Qt::LeftButton);
    QVERIFY(waitFor([&] { return ui.lblStatus->text() == texts::StatusOpponentConnected; }));
    QVERIFY(ui.pctHim->isEnabled());
    // A person looks at the board before the first shot; the test waits for the opponent's board
    // to be in, which a shot is judged against.
    const qsizetype opening = 5 + 100; // "Ready", the board in answer to ours
    QVERIFY(waitFor(
        [&] {
            return relay.toClient.size() >= opening &&
                   QByteArray::fromStdString(testing::textOf(st.HimBoard)) ==
                       relay.toClient.mid(5, 100) &&
                   form.connection().socket().bytesAvailable() == 0;
        },
        LongWaitMs));
    const QByteArray hisBoard = relay.toClient.mid(5, 100);
    const QString peer = relay.peerName(); // how the opponent's log and result line name us

    std::unique_ptr<Player> player;
    if (strategy == Strategy::Scan) {
        player = std::make_unique<Scanner>();
    } else {
        player = std::make_unique<Hunter>(seed);
    }
    QByteArray sent = MyBoard;           // what the window must have sent so far
    std::vector<WireShot> clicked;       // the window's shots as the test saw them land
    const QString lost = texts::YouLost; // the loss leaves pctHim as it was: the label tells
    for (;;) {
        // The opponent owns up to its loss only after the window's winning shot, which is not
        // fired yet; its win comes before the window has read the last report, so that one waits.
        const auto theyGaveUp = [&] { return opponent.output().contains(" lost: "); };
        QVERIFY2(waitFor([&] {
                     return ui.pctHim->isEnabled() || ui.lblGame->text() == lost || theyGaveUp();
                 }),
                 qPrintable("the move never came back; the game line says " + ui.lblGame->text()));
        if (ui.lblGame->text() == lost) {
            break;
        }
        QVERIFY2(!theyGaveUp(),
                 "the opponent says it lost while the window plays on: " + opponent.output());
        QVERIFY(clicked.size() < 100);
        const CellXY c = player->next();
        QVERIFY(onBoard(c));
        QCOMPARE(st.HimShots(c.X, c.Y), 0); // a cell fired at would open a box and wait for it
        const std::int16_t shots = st.ShotCount;
        QTest::mouseClick(ui.pctHim, Qt::LeftButton, {}, testing::centreOf(c));
        QCOMPARE(st.ShotCount, shots + 1);

        // What the window showed tells the letter; its paint and the board it holds must agree.
        const QString line = ui.lblGame->text();
        const bool won = line == QStringLiteral("Вы выиграли с  %1 выстрела!!!").arg(st.ShotCount);
        const char letter = line == texts::YouMissed        ? 'N'
                            : line == texts::YouWounded     ? 'R'
                            : line == texts::YouSank || won ? 'Y'
                                                            : '?';
        QVERIFY2(letter != '?', qPrintable("after a shot the game line says " + line));
        const bool ship = hisBoard[indexOf(c)] == '1';
        QCOMPARE(letter != 'N', ship);
        QCOMPARE(colourOf(ui.pctHim, c), ship ? game::ColorHit : game::ColorMiss);
        QCOMPARE(ui.pctHim->isEnabled(), ship && !won);
        clicked.push_back({letter, c});
        player->record(c, letter);

        // The shot's message, exactly, and nothing else.
        sent += shotText(letter, c);
        // The opponent logs each read on one line, cut past 120 bytes: waiting for it to take
        // each shot in keeps its account whole for the comparison at the end.
        QVERIFY(waitFor([&] {
            return relay.toServer.size() >= sent.size() &&
                   opponent.logged(peer, '<').size() >= sent.size();
        }));
        QCOMPARE(relay.toServer, sent);
        if (won) {
            break;
        }
    }
    outcome = ui.lblGame->text() == lost ? Outcome::ClientLost : Outcome::ClientWon;

    // The opponent's line for the game: peer, result, shots of each side.
    QVERIFY2(waitFor([&] { return opponent.output().contains('\n'); }),
             opponent.errors().right(2000).constData());
    static const QRegularExpression resultLine(
        QStringLiteral("^(\\S+) (won|lost): opponent (\\d+) shots, client (\\d+) shots\n$"));
    const QRegularExpressionMatch result =
        resultLine.match(QString::fromLocal8Bit(opponent.output()));
    QVERIFY2(result.hasMatch(), opponent.output().constData());
    QCOMPARE(result.captured(1), peer);

    // Everything the opponent sent, read back: its opening, its board, then its reports.
    QVERIFY(relay.toClient.startsWith("Ready"));
    QCOMPARE(hisBoard.count('1'), 20);
    QCOMPARE(hisBoard.count('0'), 80);
    const auto hisShots = readShots(relay.toClient.mid(opening));
    QVERIFY2(hisShots, relay.toClient.constData());
    const auto myShots = readShots(relay.toServer.mid(MyBoard.size()));
    QVERIFY(myShots && myShots->size() == clicked.size());

    // Each of the opponent's reports against the window's fleet and its own board's paint: a miss
    // only on water, a hit only on a ship, "Y" exactly when the last cell of the ship goes.
    game::Grid hitOnMe;
    for (const WireShot& s : *hisShots) {
        const std::size_t k = indexOf(s.cell);
        QVERIFY2(hitOnMe.cells[k] == 0, "the opponent fired at a cell twice");
        hitOnMe.cells[k] = 1;
        const bool ship = MyBoard[k] == '1';
        QCOMPARE(s.letter != 'N', ship);
        if (ship) {
            bool sunk = true;
            for (const CellXY part : shipAt(MyBoard, s.cell)) {
                sunk = sunk && hitOnMe.cells[indexOf(part)] == 1;
            }
            QCOMPARE(s.letter, sunk ? 'Y' : 'R');
        }
    }
    for (int Y = 1; Y <= 10; ++Y) {
        for (int X = 1; X <= 10; ++X) {
            const std::size_t k = indexOf({X, Y});
            const bool ship = MyBoard[k] == '1';
            const std::int32_t expected = hitOnMe.cells[k] == 0
                                              ? (ship ? game::ColorShip : game::ColorWater)
                                          : ship ? game::ColorHit
                                                 : game::ColorMiss;
            QCOMPARE(colourOf(ui.pctMy, {X, Y}), expected);
        }
    }

    // The two streams as one game: the window moves first, a hit keeps the move, a miss passes
    // it, and the game ends at the twentieth hit of one side, with no shot after it.
    std::size_t mine = 0;
    std::size_t his = 0;
    int myHits = 0;
    int hisHits = 0;
    bool myMove = true;
    while (myHits < 20 && hisHits < 20) {
        const std::vector<WireShot>& shots = myMove ? *myShots : *hisShots;
        std::size_t& next = myMove ? mine : his;
        QVERIFY2(next < shots.size(), "a side stopped firing while it had the move");
        const WireShot s = shots[next++];
        if (s.letter == 'N') {
            myMove = !myMove;
        } else {
            ++(myMove ? myHits : hisHits);
        }
        if (myHits == 20 || hisHits == 20) {
            QCOMPARE(s.letter, 'Y');
        }
    }
    QCOMPARE(mine, myShots->size());
    QCOMPARE(his, hisShots->size());
    for (std::size_t i = 0; i < clicked.size(); ++i) {
        QCOMPARE((*myShots)[i].letter, clicked[i].letter);
        QVERIFY((*myShots)[i].cell == clicked[i].cell);
    }

    qInfo("seed %llu: the window %s, %d shots against the opponent's %d", seed,
          *outcome == Outcome::ClientWon ? "won" : "lost", int(myShots->size()),
          int(hisShots->size()));

    // Who won, and the counts, the same on both sides.
    QCOMPARE(int(st.ShotCount), int(myShots->size()));
    QCOMPARE(result.captured(4).toInt(), int(myShots->size()));
    QCOMPARE(result.captured(3).toInt(), int(hisShots->size()));
    QCOMPARE(int(st.HitsOnHim), myHits);
    QCOMPARE(int(st.HitsOnMe), hisHits);
    if (*outcome == Outcome::ClientWon) {
        QCOMPARE(result.captured(2), QString("lost"));
        QCOMPARE(myHits, 20);
        QVERIFY(!ui.pctHim->isEnabled());
    } else {
        QCOMPARE(result.captured(2), QString("won"));
        QCOMPARE(hisHits, 20);
        // The loss shows the opponent's ships that were never hit.
        for (int Y = 1; Y <= 10; ++Y) {
            for (int X = 1; X <= 10; ++X) {
                const std::size_t k = indexOf({X, Y});
                if (hisBoard[k] == '1' && st.HimShots(X, Y) == 0) {
                    QCOMPARE(colourOf(ui.pctHim, {X, Y}), game::ColorShip);
                }
            }
        }
    }

    // The opponent's own account of the bytes, from its log, is the relay's.
    QCOMPARE(opponent.logged(peer, '>'), relay.toClient);
    QCOMPARE(opponent.logged(peer, '<'), relay.toServer);
    QCOMPARE(relay.accepted, 1);
    QVERIFY(form.connection().isConnected()); // the end closes nothing

    // Closing the window's side frees the game, and the program stops cleanly on a signal.
    form.connection().close();
    QVERIFY(waitFor([&] { return opponent.errors().contains(peer.toLatin1() + " closed"); }));
    QVERIFY2(opponent.stop(), opponent.errors().right(2000).constData());
}

// «Разъединиться» then «Соединиться» in the middle of a game: the opponent answers with the board
// of the game left, so the window's marks lie where they belong, no fresh cell is refused with
// "Сюда уже стрелял", and the game plays on to its end, which both sides see.
void TestEndToEnd::reconnectMidGame() {
    using namespace std::chrono_literals;
    opponent::ServerOptions options;
    options.address = net::IpAddress::loopbackV4();
    options.port = 0;
    options.seed = 5;
    options.think = 0ms;
    options.gap = 20ms;
    opponent::Server server(options);
    QVERIFY(server.listen());
    QSignalSpy finished(&server, &opponent::Server::gameFinished);

    Form1 form(server.port());
    const testing::Controls ui = testing::showWithFleet(form);
    QVERIFY(ui.complete());
    const game::GameState& st = form.gameState();
    ui.txtRemoteIp->setText("127.0.0.1");
    // Connects and waits for the opponent's board, which a shot is judged against.
    const auto connectAndOpen = [&] {
        QTest::mouseClick(ui.cmdConnect, Qt::LeftButton);
        return waitFor([&] {
            return ui.lblStatus->text() == texts::StatusOpponentConnected &&
                   testing::shipCells(st.HimBoard) == 20 &&
                   form.connection().socket().bytesAvailable() == 0;
        });
    };
    QVERIFY(connectAndOpen());
    const game::Grid hisBoard = st.HimBoard;

    testing::BoxCloser boxes;
    Hunter player(5);
    const auto over = [&] {
        return ui.lblGame->text() == texts::YouLost ||
               ui.lblGame->text().startsWith(texts::WinPrefix);
    };
    bool reconnected = false;
    while (!over()) {
        QVERIFY2(waitFor([&] { return ui.pctHim->isEnabled() || over(); }),
                 qPrintable("the move never came back; the game line says " + ui.lblGame->text()));
        if (over()) {
            break;
        }
        if (!reconnected && st.ShotCount >= 8) {
            QTest::mouseClick(ui.cmdDisconnect, Qt::LeftButton);
            QCOMPARE(ui.lblStatus->text(), texts::StatusDisconnected);
            QVERIFY(waitFor([&] { return server.activeGames() == 0 && server.keptGames() == 1; }));
            QVERIFY(connectAndOpen());
            QTest::qWait(int(options.gap.count()) * 4); // our board, a gap after "Ready"
            QVERIFY(waitFor([&] { return form.connection().socket().bytesAvailable() == 0; }));
            QCOMPARE(server.keptGames(), 0);
            QVERIFY(st.HimBoard == hisBoard); // the fleet of the game left
            QVERIFY(ui.pctHim->isEnabled());  // and the window has the move
            reconnected = true;
            continue;
        }
        QVERIFY(st.ShotCount < 100);
        const CellXY c = player.next();
        QVERIFY(onBoard(c));
        QCOMPARE(st.HimShots(c.X, c.Y), 0);
        QTest::mouseClick(ui.pctHim, Qt::LeftButton, {}, testing::centreOf(c));
        const QString line = ui.lblGame->text();
        const char letter = line == texts::YouMissed                                      ? 'N'
                            : line == texts::YouWounded                                   ? 'R'
                            : line == texts::YouSank || line.startsWith(texts::WinPrefix) ? 'Y'
                                                                                          : '?';
        QVERIFY2(letter != '?', qPrintable("after a shot the game line says " + line));
        QCOMPARE(letter != 'N', hisBoard(c.X, c.Y) == 1);
        player.record(c, letter);
    }
    QVERIFY(reconnected);
    QVERIFY2(boxes.boxes.isEmpty(), qPrintable(boxes.boxes.value(0).text));

    // The end, on both sides: the opponent's line says the other half of the window's.
    QVERIFY(waitFor([&] { return finished.size() == 1; }));
    const QString result = finished.at(0).at(0).toString();
    const bool windowWon = ui.lblGame->text() != texts::YouLost;
    QVERIFY2(result.contains(windowWon ? " lost: " : " won: "), qPrintable(result));
    qInfo("after the reconnect the %s won: %s", windowWon ? "window" : "opponent",
          qPrintable(result));
}

QTEST_MAIN(TestEndToEnd)
#include "tst_end_to_end.moc"
