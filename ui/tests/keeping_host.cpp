// A person at the host window who keeps the game, as the host's main does: the window on the port
// of its command line, with the record and the game file of the user that XDG_DATA_HOME and
// XDG_STATE_HOME name.
//   keeping_host PORT STOP
// It prints "listening" and the game line, "line TEXT", once the window shows. A window that
// restored no game places the tests' classic fleet by clicks. Whenever «Поле противника» takes
// clicks it fires at the player's first water cell not fired at yet, rows from the top (the
// player's board comes in the clear), so that it never wins, and prints "fired X Y"; at its
// STOP-th move of this run (none when STOP is 0) it prints "move STOP" instead and waits to be
// killed. At the end of the game it prints "result TEXT" (the game line), "shots N" (its own) and
// "theirs N" (the player's), and exits with status 0; 2 when the port cannot be listened on, 1 on
// a broken setup.
#include "store/record.h"
#include "tests/support/box_closer.h"
#include "tests/support/window_driver.h"
#include "ui/boardcanvas.h"
#include "ui/hostwindow.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <cstdio>
#include <optional>

namespace {

void say(const QString& line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

std::optional<game::Cell> nextWater(const protocol::ServerGame& game) {
    for (int Y = 1; Y <= 10; ++Y) {
        for (int X = 1; X <= 10; ++X) {
            if (game.playerBoard()(X, Y) == 0 && !game.firedAt({X, Y})) {
                return game::Cell{X, Y};
            }
        }
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const auto port = static_cast<quint16>(arguments.value(1).toUInt());
    bool stopOk = false;
    const int stop = arguments.value(2).toInt(&stopOk);
    if (port == 0 || !stopOk) {
        return 1;
    }
    HostWindow host(port);
    if (!host.isListening()) {
        return 2;
    }
    host.keepGames(store::defaultRecordPath(), HostWindow::userGamePath());
    testing::BoxCloser boxes;
    host.show();
    if (!QTest::qWaitForWindowExposed(&host)) {
        return 1;
    }
    const testing::Controls ui = testing::Controls::of(host, QStringLiteral("cmdListen"));
    if (ui.pctMy == nullptr || ui.pctHim == nullptr || ui.lblGame == nullptr) {
        return 1;
    }
    say(QStringLiteral("listening"));
    say(QStringLiteral("line ") + ui.lblGame->text());
    if (ui.pctMy->isEnabled()) {
        testing::placeFleet(ui.pctMy);
    }

    int moves = 0; // this run
    bool busy = false;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &host, [&] {
        if (busy) {
            return; // a click's box spins the event loop
        }
        busy = true;
        const protocol::ServerGame& game = host.game();
        if (game.result() != protocol::GameResult::Playing) {
            look.stop();
            say(QStringLiteral("result ") + ui.lblGame->text());
            say(QStringLiteral("shots %1").arg(game.shotsFired()));
            say(QStringLiteral("theirs %1").arg(game.playerShots()));
            QApplication::quit();
        } else if (ui.pctHim->isEnabled() && (stop == 0 || moves < stop)) {
            if (++moves == stop) {
                say(QStringLiteral("move %1").arg(moves)); // saved: the move came with a report
            } else if (const std::optional<game::Cell> cell = nextWater(game)) {
                say(QStringLiteral("fired %1 %2").arg(cell->X).arg(cell->Y));
                QTest::mouseClick(ui.pctHim, Qt::LeftButton, {}, testing::centreOf(*cell));
            }
        }
        busy = false;
    });
    look.start(5);
    return QApplication::exec();
}
