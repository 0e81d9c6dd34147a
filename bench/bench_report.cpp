// The latency of an opponent's shot report: from the moment the server's bytes are handed to the
// kernel on loopback to the moment the real window, on the offscreen platform, has painted the
// cell of its own board and set its game label. The reports alternate between a miss and a hit on
// one cell, so every one changes both the paint and the label.
//
// BM_ReportToLabel stops the clock when the cell's colour and the label text have changed (what
// the handler does); the repaint that Qt does once the handler has returned is drained outside
// the clock. BM_ReportToScreen also waits for the own board's repaint, for comparison.
// BM_LoopbackAlone is the floor: the same bytes read by the window's kind of socket, bare, in the
// same event loop.
// Each prints the median and the 90th percentile of the single reports as counters.
#include "bench/qt_benchmark_main.h"
#include "game/colors.h"
#include "net/tcp_socket.h"
#include "tests/support/paint_counter.h"
#include "ui/boardcanvas.h"
#include "ui/form1.h"
#include "ui/texts.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

using testing::PaintCounter;

// The median and the 90th percentile of single reports, in microseconds, as counters.
void putPercentiles(benchmark::State& state, std::vector<double>& samples) {
    std::sort(samples.begin(), samples.end());
    if (!samples.empty()) {
        state.counters["median_us"] = samples[samples.size() / 2] * 1e6;
        state.counters["p90_us"] = samples[samples.size() * 9 / 10] * 1e6;
    }
}

// A window with its game started and connected to a server on loopback.
struct Table {
    Table() {
        if (!server.listen(QHostAddress::LocalHost)) {
            return;
        }
        form = std::make_unique<Form1>(server.serverPort());
        form->show();
        if (!QTest::qWaitForWindowExposed(form.get())) {
            return;
        }
        pctMy = form->findChild<BoardCanvas*>("pctMy");
        lblGame = form->findChild<QLabel*>("lblGame");
        auto* cmdConnect = form->findChild<QPushButton*>("cmdConnect");
        auto* txtRemoteIp = form->findChild<QLineEdit*>("txtRemoteIp");
        if (pctMy == nullptr || lblGame == nullptr || cmdConnect == nullptr ||
            txtRemoteIp == nullptr) {
            return;
        }
        // Twenty single ship cells on every other cell of the odd rows, none touching another.
        for (int Y = 1; Y <= 7; Y += 2) {
            for (int X = 1; X <= 9; X += 2) {
                QTest::mouseClick(pctMy, Qt::LeftButton, {},
                                  QPoint(int((X - 0.5) * 16.1), int((Y - 0.5) * 16.1)));
            }
        }
        txtRemoteIp->setText("127.0.0.1");
        QTest::mouseClick(cmdConnect, Qt::LeftButton);
        if (!QTest::qWaitFor([&] { return server.hasPendingConnections(); }, 5000)) {
            return;
        }
        peer = server.nextPendingConnection();
        peer->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        if (!QTest::qWaitFor([&] { return form->connection().isConnected(); }, 5000)) {
            return;
        }
        pctMy->installEventFilter(&paints);
        ok = true;
    }

    // Sends one report and spins the event loop until the window shows it; returns the seconds.
    double report(bool hit, bool toScreen) {
        const QByteArray& message = hit ? Hit : Miss;
        const QString& label = hit ? texts::OpponentWounded : texts::OpponentMissed;
        const std::int32_t colour = hit ? game::ColorHit : game::ColorMiss;
        const int paintsBefore = paints.paints;
        const auto start = Clock::now();
        peer->write(message);
        peer->flush();
        while (pctMy->ColorAt(2.5f, 6.5f) != colour || lblGame->text() != label ||
               (toScreen && paints.paints == paintsBefore)) {
            QCoreApplication::processEvents();
        }
        const auto end = Clock::now();
        return std::chrono::duration<double>(end - start).count();
    }

    static inline const QByteArray Miss = "N 3, 7";
    static inline const QByteArray Hit = "R 3, 7";

    QTcpServer server;
    std::unique_ptr<Form1> form;
    QTcpSocket* peer = nullptr;
    BoardCanvas* pctMy = nullptr;
    QLabel* lblGame = nullptr;
    PaintCounter paints;
    bool ok = false;
};

void run(benchmark::State& state, bool toScreen) {
    Table table;
    if (!table.ok) {
        state.SkipWithError("could not set up the window and its server on loopback");
        return;
    }
    std::vector<double> samples;
    bool hit = false;
    for (auto _ : state) {
        hit = !hit;
        const double seconds = table.report(hit, toScreen);
        state.SetIterationTime(seconds);
        samples.push_back(seconds);
        if (!toScreen) {
            // The repaint that the change asked for happens here, off the clock.
            QCoreApplication::processEvents();
        }
    }
    putPercentiles(state, samples);
}

// The floor under both: the same write on loopback read by a bare socket of the window's kind in
// the same event loop.
void BM_LoopbackAlone(benchmark::State& state) {
    QTcpServer server;
    net::TcpSocket client;
    if (!server.listen(QHostAddress::LocalHost)) {
        state.SkipWithError("no loopback server");
        return;
    }
    client.connectToHost(net::IpAddress::loopbackV4(), server.serverPort());
    // The wait turns the event loop, in which the server may take the connection already.
    if (!QTest::qWaitFor([&] { return client.isConnected() && server.hasPendingConnections(); },
                         5000)) {
        state.SkipWithError("no loopback connection");
        return;
    }
    QTcpSocket* peer = server.nextPendingConnection();
    peer->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    bool arrived = false;
    QObject::connect(&client, &net::TcpSocket::readyRead, &client, [&] {
        client.readAll();
        arrived = true;
    });
    std::vector<double> samples;
    for (auto _ : state) {
        arrived = false;
        const auto start = Clock::now();
        peer->write(Table::Miss);
        peer->flush();
        while (!arrived) {
            QCoreApplication::processEvents();
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        samples.push_back(seconds);
    }
    putPercentiles(state, samples);
}

void BM_ReportToLabel(benchmark::State& state) {
    run(state, false);
}
void BM_ReportToScreen(benchmark::State& state) {
    run(state, true);
}

} // namespace

BENCHMARK(BM_LoopbackAlone)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_ReportToLabel)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_ReportToScreen)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);

int main(int argc, char** argv) {
    // A window without a display: the same platform the tests use.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    return bench::runBenchmarksIn<QApplication>(argc, argv);
}
