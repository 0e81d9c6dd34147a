// The two windows on a real display for the test through the accessibility bus (tst_atspi.py):
// the client, pointed at the built opponent program on a free port, and the host window on
// another free port, side by side. A screen reader's test then finds and plays them over AT-SPI
// alone. Nothing here touches the windows after they show.
//
//   atspi_windows [THINK_MS]
//
// THINK_MS is the opponent's pause before each of its shots: 60 by default, so that a whole game
// fits the test's time; 700, the opponent's own, to follow a game with a screen reader.
// It writes "ready" on standard output once both windows show, and exits with status 0 when its
// standard input closes, 1 when the opponent or a window cannot be had.
#include "tests/support/box_closer.h"
#include "tests/support/loopback.h"
#include "tests/support/opponent_process.h"
#include "ui/form1.h"
#include "ui/hostwindow.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTest>

#include <unistd.h>

#include <cstdio>
#include <memory>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    testing::OpponentProcess opponent;
    const QStringList args = QApplication::arguments();
    const QString think = args.size() > 1 ? args[1] : QStringLiteral("60");
    // A fixed fleet and play.
    if (!opponent.start({"--seed", "20", "--think-ms", think, "--gap-ms", "30"})) {
        std::fputs("atspi_windows: the opponent did not listen\n", stderr);
        return 1;
    }
    Form1 client(opponent.port);
    // A free port, and another one while a connection of another test takes it before the
    // window binds it: a host that cannot listen opens a box, which takes the keyboard from the
    // client.
    std::unique_ptr<HostWindow> listening;
    for (int attempt = 0; attempt < 10 && !(listening && listening->isListening()); ++attempt) {
        listening = std::make_unique<HostWindow>(testing::freePort());
    }
    HostWindow& host = *listening;
    // A box («Сюда уже стрелял») would wait for a key; the test never needs one open.
    testing::BoxCloser boxes;
    host.move(0, 0);
    client.move(host.frameGeometry().width() + 20, 0);
    host.show();
    client.show();
    if (!QTest::qWaitForWindowExposed(&client) || !QTest::qWaitForWindowExposed(&host)) {
        return 1;
    }
    // The keys the test sends go to the client, as to the window a player works in.
    client.activateWindow();
    if (!QTest::qWaitForWindowActive(&client)) {
        return 1;
    }
    std::puts("ready");
    std::fflush(stdout);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&input] {
        char buffer[256];
        if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            input.setEnabled(false);
            QApplication::quit();
        }
    });
    return QApplication::exec();
}
