// Faults injected against the real client window (Form1 on the offscreen platform, connecting to
// a loopback port): a server that cuts every message byte by byte with pauses, writes its whole
// game at once, closes or resets in the middle of a message, accepts and never speaks, or floods
// junk at full speed. That peer runs on a thread of its own with plain sockets, so it misbehaves
// whatever the window's event loop is doing; nothing the window was told may be lost. The last
// cases put the server in this thread, where the test sees each arrival: a close right behind a
// message or in the middle of one, a reset, a listener that never answers the handshake, and a
// megabyte of garbage.
#include "tests/faults/faults_support.h"

#include "game/battle.h"
#include "game/colors.h"
#include "game/standard_fleet.h"
#include "net/connection.h"
#include "protocol/decoder.h"
#include "tests/support/fleets.h"
#include "tests/support/loopback.h"
#include "tests/support/paint_counter.h"
#include "tests/support/process_status.h"
#include "tests/support/window_and_server.h"
#include "tests/support/window_driver.h"
#include "ui/boardcanvas.h"
#include "ui/form1.h"
#include "ui/texts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// In the sanitizer build freed memory waits in AddressSanitizer's quarantine (256 MB by default)
// before reuse; a small one keeps the memory figures about the window's own memory.
extern "C" const char* __asan_default_options() {
    return "quarantine_size_mb=16";
}

namespace {

using faults::Fd;
using testing::HisBoard;
using testing::MyBoard;

// How many bytes of junk the flood sends; VELTARIN_FLOOD_MB sets another figure.
std::size_t floodBytes() {
    const QByteArray env = qgetenv("VELTARIN_FLOOD_MB");
    return static_cast<std::size_t>(env.isEmpty() ? 100 : env.toLong()) * 1024 * 1024;
}

enum class Cut { Whole, Bytes };

// The misbehaving server: a script run on its own thread against whatever connects.
class Peer {
public:
    Peer() : m_listener(faults::listenLoopback(m_port)) {}
    ~Peer() { join(); }

    void run(std::function<void(Peer&)> script) {
        m_thread = std::thread([this, script = std::move(script)] {
            script(*this);
            done = true;
        });
    }
    void join() {
        if (m_thread.joinable())
            m_thread.join();
    }

    quint16 port() const { return m_port; }

    // --- for the script, on the peer's thread ---
    bool accept() {
        m_fd = faults::acceptOne(m_listener.get(), 10000);
        if (m_fd.valid())
            ++accepted;
        return m_fd.valid();
    }
    // Whole: one write. Bytes: every byte a write of its own with a pause after it, except that
    // the two digits of a Y of 10 travel together (the window hands a report on as soon as its Y
    // has a digit and the arrival ends, so "1" then "0" a moment later reads as row 1).
    void send(std::string_view bytes, Cut cut) {
        if (cut == Cut::Whole) {
            faults::sendAll(m_fd.get(), bytes);
            collect(0);
            return;
        }
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            std::size_t n = 1;
            if (bytes.compare(i, 2, "10") == 0 && bytes.find(',') < i)
                n = 2;
            faults::sendAll(m_fd.get(), bytes.substr(i, n));
            i += n - 1;
            faults::sleepMs(1);
            collect(0);
        }
    }
    // Reads what the window sends until `until` holds or the time is up.
    void collectUntil(const std::function<bool()>& until, int timeoutMs = 20000) {
        QElapsedTimer timer;
        timer.start();
        while (!until() && timer.elapsed() < timeoutMs)
            collect(20);
    }
    void collect(int timeoutMs) {
        bool closed = false;
        std::string bytes = faults::receiveSome(m_fd.get(), timeoutMs, &closed);
        while (!bytes.empty()) {
            {
                const std::lock_guard lock(m_mutex);
                m_received += bytes;
            }
            bytes = faults::receiveSome(m_fd.get(), 0, &closed);
        }
    }
    // Junk at full speed, reading whatever the window sends meanwhile.
    void flood(std::size_t total) {
        std::uint64_t seed = 42;
        const std::string block = faults::junk(1 << 16, seed);
        while (flooded < total) {
            pollfd p{m_fd.get(), POLLIN | POLLOUT, 0};
            if (::poll(&p, 1, 1000) <= 0)
                continue;
            if (p.revents & POLLIN)
                collect(0);
            if (p.revents & POLLOUT) {
                const ssize_t n =
                    ::send(m_fd.get(), block.data(), block.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n < 0 && errno != EAGAIN)
                    return;
                if (n > 0)
                    flooded += std::size_t(n);
            }
        }
    }
    void close() { m_fd.reset(); }
    void reset() { faults::resetClose(m_fd); }

    // --- for the test, on any thread ---
    std::string received() {
        const std::lock_guard lock(m_mutex);
        return m_received;
    }
    void clearReceived() {
        const std::lock_guard lock(m_mutex);
        m_received.clear();
    }

    std::atomic<bool> done{false};
    std::atomic<int> accepted{0};
    std::atomic<int> stage{0}; // steps of the script and the test, agreed per test
    std::atomic<std::size_t> flooded{0};

private:
    std::uint16_t m_port = 0;
    Fd m_listener;
    Fd m_fd;
    std::thread m_thread;
    std::mutex m_mutex;
    std::string m_received;
};

// Waits on the peer's thread until the test has moved `stage` to at least `value`.
void awaitStage(Peer& peer, int value, int timeoutMs = 30000) {
    peer.collectUntil([&] { return peer.stage >= value; }, timeoutMs);
}

struct Report {
    game::Cell cell;
    char letter;
};

// The server's shots at the client's fleet as an honest server would report them: a few misses
// (row 10 and column 10 among them), then every ship cell, the last one sinking the last ship.
std::vector<Report> serverReports() {
    std::vector<Report> reports = {{{3, 10}, 'N'}, {{10, 10}, 'N'}, {{1, 2}, 'N'}, {{10, 4}, 'N'}};
    const game::Grid board = testing::classicFleet();
    game::Grid intact = board;
    for (int Y = 1; Y <= 10; ++Y)
        for (int X = 1; X <= 10; ++X)
            if (board(X, Y) == 1) {
                intact(X, Y) = 0;
                reports.push_back({{X, Y}, game::sinksShip(board, intact, X, Y) ? 'Y' : 'R'});
            }
    return reports;
}

std::string reportText(const std::vector<Report>& reports) {
    std::string all;
    for (const Report& r : reports)
        all += protocol::ShotMessage(r.letter, r.cell.X, r.cell.Y);
    return all;
}

// The window with its fleet placed by mouse clicks and a connection asked for.
class Window {
public:
    explicit Window(quint16 port) : form(port), ui(testing::Controls::of(form)) { form.show(); }

    bool placeFleet() {
        if (!ui.complete())
            return false;
        testing::placeFleet(ui.pctMy, testing::ClassicCells);
        return form.gameState().MyBoardText == testing::ClassicBoard && ui.cmdConnect->isEnabled();
    }
    void connectToPeer() {
        ui.txtRemoteIp->setText(QStringLiteral("127.0.0.1"));
        QTest::mouseClick(ui.cmdConnect, Qt::LeftButton);
    }
    void fire(game::Cell cell) {
        QTest::mouseClick(ui.pctHim, Qt::LeftButton, {}, testing::centreOf(cell));
    }
    const game::GameState& st() const { return form.gameState(); }
    std::int32_t colourOnMyBoard(game::Cell c) const { return testing::colourOf(ui.pctMy, c); }

    Form1 form;
    testing::Controls ui;
};

long ownKb(std::string_view field) {
    return testing::statusKb("self", field);
}

} // namespace

class TestFaultsClient : public QObject {
    Q_OBJECT

private slots:
    void cleanup() {
        session.close();
        qInfo("test process memory: RSS %ld kB, peak so far %ld kB", ownKb("VmRSS"),
              ownKb("VmHWM"));
    }

    // A whole game from the server's side, cut byte by byte with pauses or written at once: the
    // window stores the board, sends its own exactly once, takes every report (painting each
    // cell and counting every hit up to the loss), and the server receives each of its shots.
    void wholeGame_data() {
        QTest::addColumn<int>("cut");
        QTest::newRow("byte by byte with pauses") << int(Cut::Bytes);
        QTest::newRow("all messages in one write") << int(Cut::Whole);
    }
    void wholeGame() {
        QFETCH(int, cut);
        const std::string board(testing::OtherBoard); // the server's fleet
        const std::vector<Report> reports = serverReports();
        Peer peer;
        peer.run([&](Peer& p) {
            if (!p.accept())
                return;
            if (Cut(cut) == Cut::Whole) {
                p.send(std::string(protocol::WaitMessage) + std::string(protocol::ReadyMessage) +
                           board + reportText(reports),
                       Cut::Whole);
            } else {
                for (std::string_view m : {protocol::WaitMessage, protocol::ReadyMessage})
                    p.send(m, Cut::Bytes);
                p.send(board, Cut::Bytes);
                awaitStage(p, 1); // the window has fired its shots
                for (const Report& r : reports)
                    p.send(protocol::ShotMessage(r.letter, r.cell.X, r.cell.Y), Cut::Bytes);
            }
            awaitStage(p, 2);
        });
        Window w(peer.port());
        QVERIFY(w.placeFleet());
        w.connectToPeer();
        QTRY_VERIFY_WITH_TIMEOUT(w.st().HimBoard == testing::gridOf(board), 20000);
        QTRY_VERIFY(w.ui.pctHim->isEnabled());

        // The window's shots: every ship cell of the server's board, twenty hits, a win.
        std::string shots;
        game::GameState judge;
        game::storeOpponentBoard(judge, protocol::readBoard(board));
        for (int Y = 1; Y <= 10; ++Y)
            for (int X = 1; X <= 10; ++X)
                if (judge.HimShips(X, Y) == 1) {
                    w.fire({X, Y});
                    shots += protocol::ShotMessage(
                        game::letterOf(game::resolveShot(judge, X, Y).outcome), X, Y);
                }
        QCOMPARE(w.st().HitsOnHim, game::FleetCells);
        peer.stage = 1;

        QTRY_COMPARE_WITH_TIMEOUT(w.st().HitsOnMe, game::FleetCells, 30000);
        // Written at once, the reports come before the window fires, so its win has the last word.
        if (Cut(cut) == Cut::Bytes)
            QCOMPARE(w.ui.lblGame->text(), texts::YouLost);
        else
            QVERIFY(w.ui.lblGame->text().startsWith(texts::WinPrefix));
        for (const Report& r : reports)
            QCOMPARE(w.colourOnMyBoard(r.cell), r.letter == 'N' ? game::ColorMiss : game::ColorHit);
        QTRY_COMPARE(peer.received(), std::string(testing::ClassicBoard) + shots);
        peer.stage = 2;
    }

    // The server goes away in the middle of a message, by close or by reset; the player
    // disconnects and connects again, and nothing of the broken message joins the new stream.
    void vanishingServer_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<bool>("reset");
        const QByteArray half = QByteArray(testing::ClassicBoard.data(), 50);
        QTest::newRow("close in the middle of the board") << half << QByteArray(50, '1') << false;
        QTest::newRow("reset in the middle of the board") << half << QByteArray(50, '1') << true;
        QTest::newRow("reset in the middle of a report")
            << QByteArray("R 3") << QByteArray(", 7") << true;
    }
    void vanishingServer() {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        QFETCH(bool, reset);
        const std::string board(testing::OtherBoard); // the server's fleet
        Peer peer;
        peer.run([&](Peer& p) {
            if (!p.accept())
                return;
            p.send("WaitReady", Cut::Whole);
            p.collectUntil([&] { return p.received().size() >= protocol::BoardLength; });
            p.send(std::string_view(before.constData(), std::size_t(before.size())), Cut::Whole);
            faults::sleepMs(100);
            reset ? p.reset() : p.close();
            p.stage = 1;
            if (!p.accept())
                return;
            // The rest of the broken message first: it must not complete the old part.
            p.send(std::string_view(after.constData(), std::size_t(after.size())), Cut::Whole);
            p.stage = 2;
            awaitStage(p, 3);
            p.send("Ready" + board + "N 4, 5", Cut::Whole);
            awaitStage(p, 4);
        });
        Window w(peer.port());
        QVERIFY(w.placeFleet());
        w.connectToPeer();
        QTRY_VERIFY_WITH_TIMEOUT(peer.stage >= 1, 20000);
        QTest::qWait(200);
        QCOMPARE(w.st().HimBoard, game::Grid{});
        // A dead link is dropped at once: «Соединиться» takes the next press.
        QVERIFY(!w.ui.cmdDisconnect->isEnabled());
        QVERIFY(w.ui.cmdConnect->isEnabled());
        QTest::mouseClick(w.ui.cmdConnect, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(peer.stage >= 2, 20000);
        QTest::qWait(200);
        QCOMPARE(w.st().HimBoard, game::Grid{});
        QCOMPARE(w.st().HitsOnMe, 0);
        QCOMPARE(w.colourOnMyBoard({3, 7}), game::ColorWater);
        peer.stage = 3;
        QTRY_VERIFY_WITH_TIMEOUT(w.st().HimBoard == testing::gridOf(board), 20000);
        QTRY_COMPARE(w.colourOnMyBoard({4, 5}), game::ColorMiss);
        QCOMPARE(w.st().HitsOnMe, 0);
        // The board went once on each connection's "Ready".
        QTRY_COMPARE(peer.received(),
                     std::string(testing::ClassicBoard) + std::string(testing::ClassicBoard));
        peer.stage = 4;
    }

    // A server that accepts and never speaks: the window stays as it was and keeps working, and
    // the player can connect again, to a server that does speak.
    void silentServer() {
        Peer peer;
        peer.run([&](Peer& p) {
            if (!p.accept())
                return;
            awaitStage(p, 1); // not a byte
            if (!p.accept())
                return;
            p.send("Ready", Cut::Whole);
            awaitStage(p, 2);
        });
        Window w(peer.port());
        QVERIFY(w.placeFleet());
        testing::PaintCounter counter;
        w.ui.pctHim->installEventFilter(&counter);
        w.connectToPeer();
        QTRY_COMPARE(peer.accepted.load(), 1);
        for (int i = 0; i < 20; ++i) {
            w.ui.pctHim->update();
            QTest::qWait(50);
        }
        QVERIFY(counter.paints > 0);
        QCOMPARE(w.ui.lblStatus->text(), texts::StatusConnected);
        QCOMPARE(w.ui.lblGame->text(), texts::GameStarted);
        QVERIFY(!w.ui.pctHim->isEnabled());
        QVERIFY(w.ui.cmdConnect->isEnabled());
        peer.stage = 1;
        // The same address would keep the silent connection; the player tries another spelling.
        w.ui.txtRemoteIp->setText(QStringLiteral("localhost"));
        QTest::mouseClick(w.ui.cmdConnect, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(w.ui.pctHim->isEnabled(), 10000);
        QTRY_COMPARE(peer.received(), std::string(testing::ClassicBoard));
        peer.stage = 2;
    }

    // The server floods junk at full speed after its board. Meanwhile the window repaints, takes
    // every click the player makes (each one a shot that reaches the server whole, in the
    // opposite direction), and its memory stays within a bound whatever the amount of junk.
    void flood() {
        const std::size_t total = floodBytes();
        const std::string board(testing::OtherBoard); // the server's fleet
        Peer peer;
        peer.run([&](Peer& p) {
            if (!p.accept())
                return;
            p.send("Ready" + board, Cut::Whole);
            p.flood(total);
            awaitStage(p, 1);
        });
        Window w(peer.port());
        QVERIFY(w.placeFleet());
        testing::PaintCounter counter;
        w.ui.pctHim->installEventFilter(&counter);
        w.connectToPeer();
        QTRY_VERIFY_WITH_TIMEOUT(w.st().HimBoard == testing::gridOf(board), 20000);
        const long startKb = ownKb("VmRSS");

        // Ship cells of the server's board: hits keep the board enabled whatever the junk says.
        game::GameState judge;
        game::storeOpponentBoard(judge, protocol::readBoard(board));
        std::vector<game::Cell> targets;
        for (int Y = 1; Y <= 10; ++Y)
            for (int X = 1; X <= 10; ++X)
                if (judge.HimShips(X, Y) == 1)
                    targets.push_back({X, Y});
        targets.pop_back(); // not the twentieth: a win would disable the board

        // A click on every tick while the junk comes in. Clicks go through the event queue like
        // the player's, so they wait behind whatever the window is doing.
        QElapsedTimer timer;
        timer.start();
        std::size_t clicked = 0;
        qint64 slowestClick = 0;
        int paintsBefore = counter.paints;
        int ticksWithPaint = 0;
        int ticks = 0;
        long peakKb = startKb;
        std::string expected(testing::ClassicBoard);
        while (!peer.done && peer.flooded < total && timer.elapsed() < 55000) {
            if (clicked < targets.size()) {
                const game::Cell c = targets[clicked];
                const int shotsBefore = w.st().ShotCount;
                const QPoint at = testing::centreOf(c);
                QElapsedTimer latency;
                latency.start();
                // Qt takes the posted event over and deletes it once delivered.
                QCoreApplication::postEvent(
                    w.ui.pctHim,
                    new QMouseEvent(QEvent::MouseButtonPress, at, w.ui.pctHim->mapToGlobal(at),
                                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
                QTRY_VERIFY_WITH_TIMEOUT(w.st().ShotCount == shotsBefore + 1, 10000);
                slowestClick = std::max(slowestClick, latency.elapsed());
                expected += protocol::ShotMessage(
                    game::letterOf(game::resolveShot(judge, c.X, c.Y).outcome), c.X, c.Y);
                ++clicked;
            }
            w.ui.pctHim->update();
            QTest::qWait(20);
            ++ticks;
            if (counter.paints > paintsBefore)
                ++ticksWithPaint;
            paintsBefore = counter.paints;
            peakKb = std::max(peakKb, ownKb("VmRSS"));
        }
        const double seconds = double(timer.elapsed()) / 1000;
        QVERIFY2(peer.flooded >= total, "the flood did not get through in time");
        qInfo("flood: %zu MB in %.1f s (%.0f MB/s); %zu clicks taken, the slowest after %lld ms; "
              "repainted in %d of %d ticks; RSS %ld kB at the start, at most %ld kB (peak %ld kB)",
              peer.flooded.load() >> 20, seconds, double(peer.flooded.load() >> 20) / seconds,
              clicked, slowestClick, ticksWithPaint, ticks, startKb, peakKb, ownKb("VmHWM"));
        QVERIFY(clicked > 0);
        QVERIFY(ticksWithPaint > ticks / 2);
        // Bounded: the connection reads at most 64 kB at a time and the decoder keeps at most
        // 100 bytes, so nothing grows with the amount of junk.
        QVERIFY2(peakKb - startKb < 64 * 1024, qPrintable(QString::number(peakKb - startKb)));
        // Every shot reached the server whole, in order, with nothing between them.
        QTRY_COMPARE_WITH_TIMEOUT(peer.received(), expected, 10000);
        peer.stage = 1;
    }

    // --- a server in this thread, on the window's own event loop ---------------------------------

    // The server's last message comes with its close: it is still handled, then the game waits
    // for the next connection, and no shot is fired into the void.
    void peerClosesRightAfterAMessage() {
        QVERIFY(session.open());
        testing::ServerPeer* peer = session.connectPeer();
        QVERIFY(peer);
        peer->socket->write("Ready" + HisBoard + "N 3, 3");
        QVERIFY(peer->socket->waitForBytesWritten(5000));
        peer->socket->disconnectFromHost();
        QTRY_VERIFY_WITH_TIMEOUT(!session.form->connection().isConnected(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(session.ui.lblStatus->text(), texts::StatusConnectionLost, 5000);
        QCOMPARE(session.myColour({3, 3}), game::ColorMiss);
        QCOMPARE(session.ui.lblGame->text(), texts::LinkLost);
        QVERIFY(session.ui.cmdConnect->isEnabled());
        QVERIFY(!session.ui.cmdDisconnect->isEnabled());
        QVERIFY(!session.ui.pctHim->isEnabled());
        QCOMPARE(session.form->gameState().HimBoard, testing::gridOf(HisBoard.toStdString()));
    }

    // Half a board left by a server that went away must not join the next server's bytes.
    void peerClosesInTheMiddleOfAMessage() {
        QVERIFY(session.open());
        QByteArray other(100, '0');
        other[0] = '1'; // (1, 1) alone
        testing::ServerPeer* first = session.connectPeer();
        QVERIFY(first);
        first->socket->write("Ready" + HisBoard.left(50));
        QVERIFY(first->socket->waitForBytesWritten(5000));
        first->socket->disconnectFromHost();
        QTRY_VERIFY_WITH_TIMEOUT(!session.form->connection().isConnected(), 5000);
        QCOMPARE(session.ui.lblGame->text(), texts::YourMove);

        QTest::mouseClick(session.ui.cmdDisconnect, Qt::LeftButton);
        testing::ServerPeer* second = session.connectPeer();
        QVERIFY(second);
        QVERIFY(session.deliver(second, other.left(30)));
        QVERIFY(session.deliver(second, other.mid(30) + "Ready"));
        session.fire({1, 1});
        QCOMPARE(session.ui.lblGame->text(), texts::YouSank);
        QVERIFY(second->receivedAtLeast(MyBoard.size() + 6));
        QCOMPARE(second->received, MyBoard + "Y 1, 1");
    }

    void peerResets() {
        QVERIFY(session.open());
        testing::ServerPeer* peer = session.openGame();
        QVERIFY(peer);
        QVERIFY(session.deliver(peer, "R 1, 1"));
        peer->socket->abort();
        QTRY_VERIFY_WITH_TIMEOUT(!session.form->connection().isConnected(), 5000);
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(session.ui.lblStatus->text(), texts::StatusConnectionLost, 5000);
        QCOMPARE(session.ui.lblGame->text(), texts::LinkLost);
        QCOMPARE(session.myColour({1, 1}), game::ColorHit);
        QVERIFY(!session.ui.pctHim->isEnabled());
    }

    // A server that never answers the handshake: the attempt is given up and said so, the
    // buttons stay, and a later click connects once the server is there.
    void listenerThatNeverAnswers() {
        QVERIFY(session.open());
        testing::DeafListener deaf;
        if (!deaf.ok) {
            QSKIP("this kernel completes every handshake");
        }
        QVERIFY(session.openWindow(deaf.server.serverPort()));
        session.form->connection().setConnectTimeout(200);
        QTest::mouseClick(session.ui.cmdConnect, Qt::LeftButton);
        QTest::qWait(50);
        QCOMPARE(session.form->connection().socket().state(), net::TcpSocket::State::Connecting);
        QTRY_COMPARE_WITH_TIMEOUT(session.form->connection().socket().state(),
                                  net::TcpSocket::State::Unconnected, 5000);
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        QCOMPARE(session.ui.lblStatus->text(), texts::StatusConnectFailed);
        QVERIFY(session.ui.cmdConnect->isEnabled());
        QVERIFY(!session.ui.cmdDisconnect->isEnabled());

        deaf.fillers.clear();
        deaf.server.resumeAccepting();
        session.form->connection().setConnectTimeout(net::Connection::ConnectTimeoutMs);
        QTest::mouseClick(session.ui.cmdConnect, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(session.form->connection().isConnected(), 5000);
    }

    void megabyteOfGarbage_data() {
        QTest::addColumn<bool>("random");
        QTest::newRow("bytes no message starts with") << false;
        QTest::newRow("random bytes") << true;
    }

    // A flood is taken in slices with the event loop running between them, the decoder keeps at
    // most one message's worth, and the window goes on afterwards.
    void megabyteOfGarbage() {
        QVERIFY(session.open());
        QFETCH(bool, random);
        testing::ServerPeer* peer = session.openGame();
        QVERIFY(peer);
        QByteArray garbage(1 << 20, '#');
        if (random) {
            QRandomGenerator gen(20261222);
            for (char& c : garbage) {
                c = char(gen.bounded(256));
            }
        }
        const net::Connection& conn = session.form->connection();
        std::size_t longestTail = 0;
        int arrivals = 0;
        std::uint64_t deliveredBytes = 0;
        connect(&session.form->connection(), &net::Connection::dataArrival, this,
                [&](const std::vector<std::string>& messages) {
                    ++arrivals;
                    for (const std::string& m : messages) {
                        deliveredBytes += m.size();
                    }
                    longestTail = std::max(longestTail, conn.decoder().unfinished().size());
                });
        // The event loop must run between the slices the flood is read in: timer ticks counted
        // between the first and the last read of the client.
        int ticks = 0;
        int reads = 0;
        int ticksAtFirstRead = -1;
        int ticksAtLastRead = 0;
        QTimer tick;
        connect(&tick, &QTimer::timeout, this, [&] { ++ticks; });
        connect(&session.form->connection().socket(), &net::TcpSocket::readyRead, this, [&] {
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
                return deliveredBytes + conn.decoder().skipped() +
                           conn.decoder().unfinished().size() ==
                       std::uint64_t(garbage.size());
            },
            20000));
        QTest::qWait(50);
        tick.stop();
        longestTail = std::max(longestTail, conn.decoder().unfinished().size());
        QVERIFY(longestTail <= protocol::StreamDecoder::MaxUnfinished);
        QVERIFY(session.form->connection().socket().readBufferSize() <=
                net::Connection::ReadBufferBytes);
        QVERIFY(reads > 1);
        QVERIFY(ticksAtLastRead > ticksAtFirstRead);
        QVERIFY(session.form->gameState().HitsOnMe >= 0);
        if (!random) {
            // Nothing in it could start a message: nothing changed.
            QCOMPARE(conn.decoder().skipped(), std::uint64_t(garbage.size()));
            QCOMPARE(arrivals, 0);
            QCOMPARE(session.ui.lblGame->text(), texts::YourMove);
        }

        // A new connection starts clean and plays.
        QTest::mouseClick(session.ui.cmdDisconnect, Qt::LeftButton);
        testing::ServerPeer* next = session.connectPeer();
        QVERIFY(next);
        QVERIFY(session.deliver(next, "Ready"));
        QVERIFY(session.deliver(next, "N 7, 7"));
        QCOMPARE(session.ui.lblGame->text(), texts::OpponentMissed);
        QCOMPARE(session.myColour({7, 7}), game::ColorMiss);
        QVERIFY(next->receivedAtLeast(MyBoard.size()));
        QCOMPARE(next->received, MyBoard);
    }

private:
    // The window and the server side of the tests above; the tests before make their own.
    testing::WindowAndServer session;
};

QTEST_MAIN(TestFaultsClient)
#include "tst_faults_client.moc"
