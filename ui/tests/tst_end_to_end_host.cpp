// Whole games between the real client window (here) and the real host window (host_player, a
// process of its own), each played by mouse clicks on its boards, over loopback through a relay
// that records every byte. Both sides fire from a script, so each game is known move for move:
// the test plays it out on paper first and then holds both windows, their texts, their boards'
// paint and the bytes each way, against that.
#include "game/grid.h"
#include "game/standard_fleet.h"
#include "tests/support/box_closer.h"
#include "tests/support/fleets.h"
#include "tests/support/host_window.h"
#include "tests/support/loopback.h"
#include "tests/support/relay.h"
#include "tests/support/window_driver.h"
#include "ui/boardcanvas.h"
#include "ui/form1.h"
#include "ui/hostwindow.h"
#include "ui/texts.h"

#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QProcess>
#include <QPushButton>
#include <QTcpSocket>
#include <QTest>

#include <array>
#include <memory>
#include <vector>

namespace {

using CellXY = game::Cell;
using Cells = std::vector<CellXY>;
using testing::MyBoard;
using testing::shotText;

// Generous: a loaded machine under the sanitizers is slow, and a wait that ends early costs
// nothing. The host paces its writes, so a game of thirty shots takes seconds even when idle.
constexpr int LongWaitMs = 60'000;

constexpr std::size_t indexOf(CellXY c) {
    return static_cast<std::size_t>((c.Y - 1) * 10 + (c.X - 1));
}

// The host's fleet in these games; the client's is testing::MyBoard.
const QByteArray HostBoard = testing::HisBoard;

QString scriptOf(const Cells& cells) {
    QStringList parts;
    for (const CellXY c : cells) {
        parts << QStringLiteral("%1,%2").arg(c.X).arg(c.Y);
    }
    return parts.join(QLatin1Char(' '));
}

Cells concat(std::initializer_list<Cells> parts) {
    Cells all;
    for (const Cells& p : parts) {
        all.insert(all.end(), p.begin(), p.end());
    }
    return all;
}

// The cells of a row of the board, from column `from` to column `to`.
Cells row(int Y, int from, int to) {
    Cells cells;
    for (int X = from; X <= to; ++X) {
        cells.push_back({X, Y});
    }
    return cells;
}

// A fleet under fire, judged as a player reads it off the boards: a ship is the run of ship cells
// joined side by side, and the hit on its last whole cell sinks it.
class Target {
public:
    explicit Target(QByteArray board) : m_board(std::move(board)) {}

    char fire(CellXY c) {
        m_fired[indexOf(c)] = true;
        if (m_board[qsizetype(indexOf(c))] != '1') {
            return 'N';
        }
        ++hits;
        std::vector<CellXY> ship{c};
        std::array<bool, 100> seen{};
        seen[indexOf(c)] = true;
        bool sunk = true;
        for (std::size_t k = 0; k < ship.size(); ++k) {
            const CellXY s = ship[k];
            sunk = sunk && m_fired[indexOf(s)];
            for (const CellXY n : {CellXY{s.X - 1, s.Y}, CellXY{s.X + 1, s.Y}, CellXY{s.X, s.Y - 1},
                                   CellXY{s.X, s.Y + 1}}) {
                if (n.X >= 1 && n.X <= 10 && n.Y >= 1 && n.Y <= 10 && !seen[indexOf(n)] &&
                    m_board[qsizetype(indexOf(n))] == '1') {
                    seen[indexOf(n)] = true;
                    ship.push_back(n);
                }
            }
        }
        return sunk ? 'Y' : 'R';
    }

    // The paint of this fleet's own board in its window: its ships blue, hit red, misses black.
    QByteArray ownPaint() const { return paint(true); }
    // The paint of the board that fires at it: hits red, misses black, and, when `showFleet`
    // (the firing side lost), the ships never hit in blue.
    QByteArray theirPaint(bool showFleet) const { return paint(showFleet); }

    int hits = 0;

private:
    QByteArray paint(bool showFleet) const {
        QByteArray letters;
        for (std::size_t k = 0; k < 100; ++k) {
            const bool ship = m_board[qsizetype(k)] == '1';
            letters += m_fired[k] ? (ship ? 'x' : 'o') : (ship && showFleet ? 's' : '.');
        }
        return letters;
    }

    QByteArray m_board;
    std::array<bool, 100> m_fired{};
};

// A game played out on paper from the two scripts: the client moves first, a hit keeps the move,
// a miss passes it, and the side whose twentieth hit sinks a ship wins.
struct PaperGame {
    PaperGame(const Cells& clientScript, const Cells& hostScript) {
        std::size_t nextClient = 0;
        std::size_t nextHost = 0;
        bool clientMoves = true;
        while (clientHits() < game::FleetCells && hostHits() < game::FleetCells) {
            const Cells& script = clientMoves ? clientScript : hostScript;
            std::size_t& next = clientMoves ? nextClient : nextHost;
            if (next == script.size()) {
                complete = false; // a side would have the move and nothing to fire at
                return;
            }
            const CellXY c = script[next++];
            Target& target = clientMoves ? onHost : onClient;
            const char letter = target.fire(c);
            (clientMoves ? clientShots : hostShots).push_back(c);
            (clientMoves ? clientSent : hostSent) += shotText(letter, c);
            if (letter == 'N') {
                clientMoves = !clientMoves;
            }
        }
        clientWon = clientHits() == game::FleetCells;
    }
    int clientHits() const { return onHost.hits; }
    int hostHits() const { return onClient.hits; }

    Target onHost{HostBoard};
    Target onClient{MyBoard};
    Cells clientShots;
    Cells hostShots;
    QByteArray clientSent; // the client's shot messages, one after the other
    QByteArray hostSent;   // the host's
    bool clientWon = false;
    bool complete = true;
};

// The win text with the winner's count of shots; two blanks stand before the digits.
QString winText(std::size_t shots) {
    return QStringLiteral("Вы выиграли с  %1 выстрела!!!").arg(shots);
}

QString hostPlayerPath() {
    return QStringLiteral(VELTARIN_HOST_PLAYER_PATH);
}

// The host window in its own process, played from a script (see host_player.cpp).
class HostPlayer {
public:
    HostPlayer() = default;
    HostPlayer(const HostPlayer&) = delete;
    HostPlayer& operator=(const HostPlayer&) = delete;
    ~HostPlayer() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }

    // Starts it on a free port and waits until it listens. The port may be taken between the
    // pick and the bind; the program then exits with status 2 and another port is tried.
    bool start(const QByteArray& fleet, const Cells& shots, bool afterConnect) {
        for (int attempt = 0; attempt < 5; ++attempt) {
            port = testing::freePort();
            QStringList args{QString::number(port), QString::fromLatin1(fleet), scriptOf(shots)};
            if (afterConnect) {
                args << QStringLiteral("after-connect");
            }
            m_output.clear();
            process.start(hostPlayerPath(), args);
            if (!process.waitForStarted(LongWaitMs)) {
                return false;
            }
            (void)QTest::qWaitFor(
                [&] {
                    return output().contains("listening\n") ||
                           process.state() == QProcess::NotRunning;
                },
                LongWaitMs);
            if (output().contains("listening\n")) {
                return true;
            }
            if (process.state() == QProcess::Running || process.exitCode() != 2) {
                return false;
            }
        }
        return false;
    }

    QByteArray output() {
        m_output += process.readAllStandardOutput();
        return m_output;
    }
    bool over() { return output().contains("\nend\n"); }
    // The window's state at the end, by key: lblGame, lblStatus, pctMy, pctHim, ...
    QMap<QByteArray, QString> ending() {
        QMap<QByteArray, QString> values;
        for (const QByteArray& line : output().split('\n')) {
            const qsizetype space = line.indexOf(' ');
            if (space > 0) {
                values[line.left(space)] = QString::fromUtf8(line.mid(space + 1));
            }
        }
        return values;
    }
    // The cells it clicked on the opponent's board, in order.
    Cells fired() {
        Cells cells;
        for (const QByteArray& line : output().split('\n')) {
            const QList<QByteArray> words = line.split(' ');
            if (words.size() == 3 && words[0] == "fired") {
                cells.push_back({words[1].toInt(), words[2].toInt()});
            }
        }
        return cells;
    }

    // Closes its input, on which it quits; true when it exits by itself with status 0.
    bool stop() {
        process.closeWriteChannel();
        if (!process.waitForFinished(LongWaitMs)) {
            return false;
        }
        return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

    quint16 port = 0;
    QProcess process;

private:
    QByteArray m_output;
};

} // namespace

Q_DECLARE_METATYPE(Cells)

class TestEndToEndHost : public QObject {
    Q_OBJECT
private slots:
    void wholeGame_data();
    void wholeGame();
    void playAgain();
};

void TestEndToEndHost::wholeGame_data() {
    QTest::addColumn<Cells>("clientScript");
    QTest::addColumn<Cells>("hostScript");
    QTest::addColumn<bool>("hostPlacesAfterConnect");
    QTest::addColumn<bool>("clientWins");
    QTest::addColumn<int>("clientShots");
    QTest::addColumn<int>("hostShots");

    // Rows 2, 4, 6 to 10 of the client's board are water, rows 2, 4 and 6 to 8 of the host's.
    const Cells hostFleet = testing::cellsOf(testing::OtherBoard);
    const Cells clientFleet = testing::ClassicCells;

    // The client misses once, the host hits twice and misses, the client misses again, the host
    // misses, and the client sinks the host's whole fleet; the host then shows what is left of
    // the client's fleet in blue.
    QTest::newRow("the client wins; the host's fleet placed before it connects")
        << concat({row(7, 1, 2), hostFleet})
        << concat({{clientFleet[0], clientFleet[1]}, row(10, 1, 10)}) << false << true << 22 << 4;
    // The client misses, the host hits twice and misses, the client hits twice and misses, and
    // the host sinks the rest of the client's fleet; the client then shows the host's ships it
    // never hit in blue. The host places its fleet with the client waiting ("Wait" first).
    QTest::newRow("the host wins; its fleet placed after the client connects")
        << concat({{{1, 7}, {1, 1}, {2, 1}}, row(7, 2, 10)})
        << concat({{clientFleet[0], clientFleet[1], {1, 10}},
                   Cells(clientFleet.begin() + 2, clientFleet.end())})
        << true << false << 4 << 21;
}

void TestEndToEndHost::wholeGame() {
    QFETCH(Cells, clientScript);
    QFETCH(Cells, hostScript);
    QFETCH(bool, hostPlacesAfterConnect);
    QFETCH(bool, clientWins);
    QFETCH(int, clientShots);
    QFETCH(int, hostShots);
    const PaperGame paper(clientScript, hostScript);
    QVERIFY(paper.complete);
    QCOMPARE(paper.clientWon, clientWins);
    QCOMPARE(int(paper.clientShots.size()), clientShots);
    QCOMPARE(int(paper.hostShots.size()), hostShots);

    // Declared in this order so that they go in the other: the window closes its connection, the
    // relay passes the close on, and the host is stopped last.
    HostPlayer host;
    QVERIFY2(host.start(HostBoard, hostScript, hostPlacesAfterConnect),
             host.process.readAllStandardError().constData());
    testing::Relay relay(host.port);
    QVERIFY(relay.port() != 0);
    testing::BoxCloser boxes; // none may open: every shot of the script is a new cell

    Form1 form(relay.port());
    const testing::Controls ui = testing::showWithFleet(form);
    QVERIFY(ui.complete());
    const game::GameState& st = form.gameState();

    QTest::keyClick(ui.txtRemoteIp, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(ui.txtRemoteIp, "127.0.0.1");
    QTest::mouseClick(ui.cmdConnect, Qt::LeftButton);
    QVERIFY2(QTest::qWaitFor([&] { return ui.lblStatus->text() == texts::StatusOpponentConnected; },
                             LongWaitMs),
             qPrintable("the client's status line says " + ui.lblStatus->text()));
    // The first shot is judged against the host's board, which follows "Ready".
    const QByteArray opening =
        QByteArray(hostPlacesAfterConnect ? "Wait" : "") + "Ready" + HostBoard;
    QVERIFY(QTest::qWaitFor(
        [&] {
            return relay.toClient.size() >= opening.size() &&
                   QByteArray::fromStdString(testing::textOf(st.HimBoard)) == HostBoard &&
                   form.connection().socket().bytesAvailable() == 0;
        },
        LongWaitMs));
    QCOMPARE(relay.toClient.left(opening.size()), opening);

    // The client's player fires whenever its board takes clicks, until the game line tells the
    // end.
    Cells clicked;
    for (;;) {
        QVERIFY2(QTest::qWaitFor(
                     [&] { return ui.pctHim->isEnabled() || ui.lblGame->text() == texts::YouLost; },
                     LongWaitMs),
                 qPrintable("the move never came back; the client's game line says " +
                            ui.lblGame->text() + "; the host wrote:\n" +
                            QString::fromUtf8(host.output())));
        if (ui.lblGame->text() == texts::YouLost) {
            break;
        }
        QVERIFY2(clicked.size() < clientScript.size(), "the client has the move out of turn");
        const CellXY c = clientScript[clicked.size()];
        QTest::mouseClick(ui.pctHim, Qt::LeftButton, {}, testing::centreOf(c));
        clicked.push_back(c);
        if (ui.lblGame->text().startsWith(texts::WinPrefix)) {
            break;
        }
    }
    QVERIFY2(QTest::qWaitFor([&] { return host.over(); }, LongWaitMs), host.output().constData());
    // Everything either side wrote has passed the relay: the loser's end came from the last of it.
    QVERIFY(QTest::qWaitFor(
        [&] {
            return relay.toServer.size() >= MyBoard.size() + paper.clientSent.size() &&
                   relay.toClient.size() >= opening.size() + paper.hostSent.size();
        },
        LongWaitMs));

    // The game went as on paper, shot for shot, on both sides and on the wire.
    QVERIFY(clicked == paper.clientShots);
    QVERIFY(host.fired() == paper.hostShots);
    QCOMPARE(relay.toServer, MyBoard + paper.clientSent);
    QCOMPARE(relay.toClient, opening + paper.hostSent);
    QCOMPARE(relay.accepted, 1);

    // The client's window at the end.
    const QString clientLine = clientWins ? winText(paper.clientShots.size()) : texts::YouLost;
    QCOMPARE(ui.lblGame->text(), clientLine);
    QCOMPARE(ui.lblStatus->text(), texts::StatusSent);
    QCOMPARE(testing::paintOf(ui.pctMy), paper.onClient.ownPaint());
    QCOMPARE(testing::paintOf(ui.pctHim), paper.onHost.theirPaint(!clientWins));
    QVERIFY(!ui.pctHim->isEnabled());
    QCOMPARE(int(st.ShotCount), clientShots);
    QCOMPARE(int(st.HitsOnHim), paper.clientHits());
    QCOMPARE(int(st.HitsOnMe), paper.hostHits());
    QVERIFY(boxes.boxes.isEmpty());           // "Сюда уже стрелял" above all
    QVERIFY(form.connection().isConnected()); // the end closes nothing

    // The host's window at the end.
    const QMap<QByteArray, QString> end = host.ending();
    const QString hostLine = clientWins ? texts::YouLost : winText(paper.hostShots.size());
    QCOMPARE(end.value("lblGame"), hostLine);
    QCOMPARE(end.value("lblStatus"), texts::StatusSent);
    QCOMPARE(end.value("pctMy").toLatin1(), paper.onHost.ownPaint());
    QCOMPARE(end.value("pctHim").toLatin1(), paper.onClient.theirPaint(clientWins));
    QCOMPARE(end.value("pctHimEnabled"), QStringLiteral("0"));
    QCOMPARE(end.value("boxes"), QStringLiteral("0"));

    form.connection().close();
    QVERIFY2(host.stop(), host.process.readAllStandardError().constData());
}

// Two games in a row between the real client window and the real host window: the client wins
// the first; «Игра» in both windows returns them to placement; the host wins the second. Both
// windows run in this process, the host with short pauses between its writes.
void TestEndToEndHost::playAgain() {
    using namespace std::chrono_literals;
    quint16 port = 0;
    const std::unique_ptr<HostWindow> window = testing::shownHostWindow(
        port, protocol::ServerTimes{20ms, protocol::BoardWait, protocol::BoardDeadline});
    QVERIFY(window);
    HostWindow& host = *window;
    const testing::Controls h = testing::Controls::of(host, QStringLiteral("cmdListen"));
    const Cells hostFleet = testing::cellsOf(HostBoard.toStdString());
    const Cells clientFleet = testing::ClassicCells;
    testing::BoxCloser boxes; // none may open

    Form1 form(port);
    const testing::Controls c = testing::showWithFleet(form);
    QVERIFY(c.complete());
    const auto connect = [&] {
        c.txtRemoteIp->setText(QStringLiteral("127.0.0.1"));
        QTest::mouseClick(c.cmdConnect, Qt::LeftButton);
        return QTest::qWaitFor(
            [&] {
                return c.pctHim->isEnabled() &&
                       form.gameState().HimBoard == testing::gridOf(HostBoard.toStdString());
            },
            LongWaitMs);
    };
    const auto fireAll = [](BoardCanvas* board, const Cells& cells) {
        for (const CellXY cell : cells) {
            QTest::mouseClick(board, Qt::LeftButton, {}, testing::centreOf(cell));
        }
    };

    // The first game: the host's fleet is out, the client sinks it without a miss.
    testing::placeFleet(h.pctMy, hostFleet);
    QVERIFY(connect());
    fireAll(c.pctHim, hostFleet);
    QCOMPARE(c.lblGame->text(), winText(20));
    QVERIFY(QTest::qWaitFor([&] { return h.lblGame->text() == texts::YouLost; }, LongWaitMs));
    QVERIFY(c.cmdGame->isEnabled());
    QVERIFY(h.cmdGame->isEnabled());

    // «Игра» in both windows: back to placement, every count gone.
    QTest::mouseClick(c.cmdGame, Qt::LeftButton);
    QTest::mouseClick(h.cmdGame, Qt::LeftButton);
    for (const testing::Controls* w : {&c, &h}) {
        QCOMPARE(w->lblGame->text(), texts::PlaceShips);
        QVERIFY(w->pctMy->isEnabled());
        QVERIFY(!w->pctHim->isEnabled());
        QCOMPARE(testing::paintOf(w->pctMy), QByteArray(100, '.'));
        QCOMPARE(testing::paintOf(w->pctHim), QByteArray(100, '.'));
    }
    QCOMPARE(int(form.gameState().ShotCount), 0);
    QVERIFY(QTest::qWaitFor([&] { return !host.hasPlayer(); }, LongWaitMs));

    // The second game: both place again, the client misses once, and the host sinks its fleet.
    testing::placeFleet(c.pctMy, clientFleet);
    QCOMPARE(c.lblGame->text(), texts::GameStarted);
    testing::placeFleet(h.pctMy, hostFleet);
    QVERIFY(connect());
    QTest::mouseClick(c.pctHim, Qt::LeftButton, {}, testing::centreOf({1, 2})); // water
    QVERIFY(QTest::qWaitFor([&] { return h.pctHim->isEnabled(); }, LongWaitMs));
    for (const CellXY cell : clientFleet) {
        QVERIFY(QTest::qWaitFor([&] { return h.pctHim->isEnabled(); }, LongWaitMs));
        QTest::mouseClick(h.pctHim, Qt::LeftButton, {}, testing::centreOf(cell));
    }
    QCOMPARE(h.lblGame->text(), winText(20));
    QVERIFY(QTest::qWaitFor([&] { return c.lblGame->text() == texts::YouLost; }, LongWaitMs));
    QCOMPARE(int(form.gameState().HitsOnMe), 20);
    QCOMPARE(int(form.gameState().ShotCount), 1);
    QVERIFY(boxes.boxes.isEmpty());
}

QTEST_MAIN(TestEndToEndHost)
#include "tst_end_to_end_host.moc"
