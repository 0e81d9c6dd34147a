// A person at the host window, as a program of its own for the end-to-end test: it opens the real
// HostWindow on the port it is given and plays it from a script through the window's controls,
// with mouse clicks, as the player would.
//
//   host_player PORT FLEET SHOTS [after-connect]
//
// FLEET is a board text (100 characters, '1' a ship cell), placed by clicking its cells on
// «Ваше поле» in order: at once, or with `after-connect` once a player is connected. SHOTS are
// the cells to fire at, "X,Y X,Y ...", one click on «Поле противника» each whenever that board
// takes clicks; when they run out the window is left as it is.
//
// It writes on standard output, one line each:
//   listening                  the window listens and is on screen (with the fleet placed, unless
//                              after-connect)
//   fired X Y                  a click on the opponent's board
//   lblGame TEXT, lblStatus TEXT, pctMy PAINT, pctHim PAINT, pctHimEnabled 0|1, boxes N, then
//   end                        once the game is over: the two lines' texts, the boards' paint
//                              (testing::paintOf) and the message boxes the window opened
// and exits with status 0 when its standard input closes, with status 2 at once when the port
// cannot be listened on (another program took it: the caller tries another), 1 on bad arguments.
#include "game/grid.h"
#include "tests/support/box_closer.h"
#include "tests/support/fleets.h"
#include "tests/support/window_driver.h"
#include "ui/boardcanvas.h"
#include "ui/hostwindow.h"

#include <QApplication>
#include <QLabel>
#include <QSocketNotifier>
#include <QTest>
#include <QTimer>

#include <unistd.h>

#include <cstdio>
#include <vector>

namespace {

void say(const QByteArray& line) {
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

std::vector<game::Cell> cellsOfScript(const QString& script) {
    std::vector<game::Cell> cells;
    for (const QString& cell : script.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList xy = cell.split(QLatin1Char(','));
        if (xy.size() == 2) {
            cells.push_back({xy[0].toInt(), xy[1].toInt()});
        }
    }
    return cells;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() < 4 || args[2].size() != 100) {
        std::fputs("usage: host_player PORT FLEET SHOTS [after-connect]\n", stderr);
        return 1;
    }
    const auto port = static_cast<quint16>(args[1].toUInt());
    const std::vector<game::Cell> fleet = testing::cellsOf(args[2].toStdString());
    const std::vector<game::Cell> shots = cellsOfScript(args[3]);
    const bool afterConnect = args.size() > 4 && args[4] == QStringLiteral("after-connect");

    HostWindow host(port);
    if (!host.isListening()) {
        return 2; // before the window's box about it shows
    }
    testing::BoxCloser boxes;
    host.show();
    if (!QTest::qWaitForWindowExposed(&host)) {
        return 1;
    }
    auto* pctMy = host.findChild<BoardCanvas*>(QStringLiteral("pctMy"));
    auto* pctHim = host.findChild<BoardCanvas*>(QStringLiteral("pctHim"));
    auto* lblGame = host.findChild<QLabel*>(QStringLiteral("lblGame"));
    auto* lblStatus = host.findChild<QLabel*>(QStringLiteral("lblStatus"));
    if (pctMy == nullptr || pctHim == nullptr || lblGame == nullptr || lblStatus == nullptr) {
        return 1;
    }

    bool placed = false;
    if (!afterConnect) {
        testing::placeFleet(pctMy, fleet);
        placed = true;
    }
    say("listening");

    // The player looks at the window now and then and acts on what it shows. A click that opens
    // a box spins the event loop, so a look while one is handled waits for the next.
    std::size_t next = 0;
    bool busy = false;
    bool over = false;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &host, [&] {
        if (busy || over) {
            return;
        }
        busy = true;
        if (!placed && host.hasPlayer()) {
            testing::placeFleet(pctMy, fleet);
            placed = true;
        }
        if (host.game().result() != protocol::GameResult::Playing) {
            over = true;
            say("lblGame " + lblGame->text().toUtf8());
            say("lblStatus " + lblStatus->text().toUtf8());
            say("pctMy " + testing::paintOf(pctMy));
            say("pctHim " + testing::paintOf(pctHim));
            say(QByteArray("pctHimEnabled ") + (pctHim->isEnabled() ? '1' : '0'));
            say("boxes " + QByteArray::number(boxes.boxes.size()));
            for (const testing::Box& box : boxes.boxes) {
                std::fprintf(stderr, "box: %s\n", qPrintable(box.text));
            }
            say("end");
        } else if (pctHim->isEnabled() && next < shots.size()) {
            const game::Cell c = shots[next++];
            say("fired " + QByteArray::number(c.X) + ' ' + QByteArray::number(c.Y));
            QTest::mouseClick(pctHim, Qt::LeftButton, {}, testing::centreOf(c));
        }
        busy = false;
    });
    look.start(10);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &host, [&input] {
        char buffer[256];
        if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            input.setEnabled(false);
            QApplication::quit();
        }
    });
    return QApplication::exec();
}
