// Faults injected against the real client window (Form1 on the offscreen platform, connecting to
// a loopback port): a server that cuts every message byte by byte with pauses, writes its whole
// game at once, closes or resets in the middle of a message, accepts and never speaks, or floods
// junk at full speed. The peer runs on a thread of its own with plain sockets, so it misbehaves
// whatever the window's event loop is doing; nothing the window was told may be lost.
#include "faults_support.h"

#include "game/battle.h"
#include "game/colors.h"
#include "ui/boardcanvas.h"
#include "ui/form1.h"
#include "ui/tests/window_driver.h"
#include "ui/texts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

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

// A fleet for the server's side: the client's fleet turned upside down (rows 10, 8 and 6).
std::string serverBoard() {
    std::string text(net::BoardLength, '0');
    for (int k = 0; k < 100; ++k)
        text[std::size_t((9 - k / 10) * 10 + k % 10)] = faults::FleetText[std::size_t(k)];
    return text;
}

struct Report {
    game::Cell cell;
    char letter;
};

// The server's shots at the client's fleet as an honest server would report them: a few misses
// (row 10 and column 10 among them), then every ship cell, the last one sinking the last ship.
std::vector<Report> serverReports() {
    std::vector<Report> reports = {{{3, 10}, 'N'}, {{10, 10}, 'N'}, {{1, 2}, 'N'}, {{10, 4}, 'N'}};
    const game::Grid board = faults::fleetGrid();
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
        all += net::ShotMessage(r.letter, r.cell.X, r.cell.Y);
    return all;
}

QPoint pixelOf(game::Cell cell) {
    return window_driver::centreOf({cell.X, cell.Y});
}

// The window with its fleet placed by mouse clicks and a connection asked for.
class Window {
public:
    explicit Window(quint16 port) : form(port), ui(window_driver::Controls::of(form)) {
        form.show();
    }

    bool placeFleet() {
        if (!ui.complete())
            return false;
        const game::Grid fleet = faults::fleetGrid();
        for (int Y = 1; Y <= 10; ++Y)
            for (int X = 1; X <= 10; ++X)
                if (fleet(X, Y) == 1)
                    QTest::mouseClick(ui.pctMy, Qt::LeftButton, {}, pixelOf({X, Y}));
        return form.gameState().MyBoardText == faults::FleetText && ui.cmdConnect->isEnabled();
    }
    void connectToPeer() {
        ui.txtRemoteIp->setText(QStringLiteral("127.0.0.1"));
        QTest::mouseClick(ui.cmdConnect, Qt::LeftButton);
    }
    void fire(game::Cell cell) { QTest::mouseClick(ui.pctHim, Qt::LeftButton, {}, pixelOf(cell)); }
    const game::GameState& st() const { return form.gameState(); }
    std::int32_t colourOnMyBoard(game::Cell c) const {
        return window_driver::colourOf(ui.pctMy, {c.X, c.Y});
    }

    Form1 form;
    window_driver::Controls ui;
};

game::Grid gridOf(std::string_view text) {
    game::Grid g;
    for (std::size_t i = 0; i < net::BoardLength; ++i)
        g.cells[i] = text[i] == '1' ? 1 : 0;
    return g;
}

// Counts the paint events a widget gets.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

long ownKb(std::string_view field) {
    return faults::statusKb("self", field);
}

} // namespace

class tst_FaultsClient : public QObject {
    Q_OBJECT

private slots:
    void cleanup() {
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
        const std::string board = serverBoard();
        const std::vector<Report> reports = serverReports();
        Peer peer;
        peer.run([&](Peer& p) {
            if (!p.accept())
                return;
            if (Cut(cut) == Cut::Whole) {
                p.send(std::string(net::WaitMessage) + std::string(net::ReadyMessage) + board +
                           reportText(reports),
                       Cut::Whole);
            } else {
                for (std::string_view m : {net::WaitMessage, net::ReadyMessage})
                    p.send(m, Cut::Bytes);
                p.send(board, Cut::Bytes);
                awaitStage(p, 1); // the window has fired its shots
                for (const Report& r : reports)
                    p.send(net::ShotMessage(r.letter, r.cell.X, r.cell.Y), Cut::Bytes);
            }
            awaitStage(p, 2);
        });
        Window w(peer.port());
        QVERIFY(w.placeFleet());
        w.connectToPeer();
        QTRY_VERIFY_WITH_TIMEOUT(w.st().HimBoard == gridOf(board), 20000);
        QTRY_VERIFY(w.ui.pctHim->isEnabled());

        // The window's shots: every ship cell of the server's board, twenty hits, a win.
        std::string shots;
        game::GameState judge;
        game::storeOpponentBoard(judge, net::readBoard(board));
        for (int Y = 1; Y <= 10; ++Y)
            for (int X = 1; X <= 10; ++X)
                if (judge.HimShips(X, Y) == 1) {
                    w.fire({X, Y});
                    shots += net::ShotMessage(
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
        QTRY_COMPARE(peer.received(), std::string(faults::FleetText) + shots);
        peer.stage = 2;
    }

    // The server goes away in the middle of a message, by close or by reset; the player
    // disconnects and connects again, and nothing of the broken message joins the new stream.
    void vanishingServer_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<bool>("reset");
        const QByteArray half = QByteArray(faults::FleetText.data(), 50);
        QTest::newRow("close in the middle of the board") << half << QByteArray(50, '1') << false;
        QTest::newRow("reset in the middle of the board") << half << QByteArray(50, '1') << true;
        QTest::newRow("reset in the middle of a report")
            << QByteArray("R 3") << QByteArray(", 7") << true;
    }
    void vanishingServer() {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        QFETCH(bool, reset);
        const std::string board = serverBoard();
        Peer peer;
        peer.run([&](Peer& p) {
            if (!p.accept())
                return;
            p.send("WaitReady", Cut::Whole);
            p.collectUntil([&] { return p.received().size() >= net::BoardLength; });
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
        QVERIFY(w.ui.cmdDisconnect->isEnabled());
        QTest::mouseClick(w.ui.cmdDisconnect, Qt::LeftButton);
        QTest::mouseClick(w.ui.cmdConnect, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(peer.stage >= 2, 20000);
        QTest::qWait(200);
        QCOMPARE(w.st().HimBoard, game::Grid{});
        QCOMPARE(w.st().HitsOnMe, 0);
        QCOMPARE(w.colourOnMyBoard({3, 7}), game::ColorWater);
        peer.stage = 3;
        QTRY_VERIFY_WITH_TIMEOUT(w.st().HimBoard == gridOf(board), 20000);
        QTRY_COMPARE(w.colourOnMyBoard({4, 5}), game::ColorMiss);
        QCOMPARE(w.st().HitsOnMe, 0);
        // The board went once on each connection's "Ready".
        QTRY_COMPARE(peer.received(),
                     std::string(faults::FleetText) + std::string(faults::FleetText));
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
        PaintCounter counter;
        w.ui.pctHim->installEventFilter(&counter);
        w.connectToPeer();
        QTRY_COMPARE(peer.accepted.load(), 1);
        for (int i = 0; i < 20; ++i) {
            w.ui.pctHim->update();
            QTest::qWait(50);
        }
        QVERIFY(counter.paints > 0);
        QCOMPARE(w.ui.lblStatus->text(), texts::StatusReady);
        QCOMPARE(w.ui.lblGame->text(), texts::GameStarted);
        QVERIFY(!w.ui.pctHim->isEnabled());
        QVERIFY(w.ui.cmdConnect->isEnabled());
        peer.stage = 1;
        // The same address would keep the silent connection; the player tries another spelling.
        w.ui.txtRemoteIp->setText(QStringLiteral("localhost"));
        QTest::mouseClick(w.ui.cmdConnect, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(w.ui.pctHim->isEnabled(), 10000);
        QTRY_COMPARE(peer.received(), std::string(faults::FleetText));
        peer.stage = 2;
    }

    // The server floods junk at full speed after its board. Meanwhile the window repaints, takes
    // every click the player makes (each one a shot that reaches the server whole, in the
    // opposite direction), and its memory stays within a bound whatever the amount of junk.
    void flood() {
        const std::size_t total = floodBytes();
        const std::string board = serverBoard();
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
        PaintCounter counter;
        w.ui.pctHim->installEventFilter(&counter);
        w.connectToPeer();
        QTRY_VERIFY_WITH_TIMEOUT(w.st().HimBoard == gridOf(board), 20000);
        const long startKb = ownKb("VmRSS");

        // Ship cells of the server's board: hits keep the board enabled whatever the junk says.
        game::GameState judge;
        game::storeOpponentBoard(judge, net::readBoard(board));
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
        std::string expected(faults::FleetText);
        while (!peer.done && peer.flooded < total && timer.elapsed() < 55000) {
            if (clicked < targets.size()) {
                const game::Cell c = targets[clicked];
                const int shotsBefore = w.st().ShotCount;
                const QPoint at = pixelOf(c);
                QElapsedTimer latency;
                latency.start();
                // Qt takes the posted event over and deletes it once delivered.
                QCoreApplication::postEvent(
                    w.ui.pctHim,
                    new QMouseEvent(QEvent::MouseButtonPress, at, w.ui.pctHim->mapToGlobal(at),
                                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
                QTRY_VERIFY_WITH_TIMEOUT(w.st().ShotCount == shotsBefore + 1, 10000);
                slowestClick = std::max(slowestClick, latency.elapsed());
                expected += net::ShotMessage(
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
};

QTEST_MAIN(tst_FaultsClient)
#include "tst_faults_client.moc"
