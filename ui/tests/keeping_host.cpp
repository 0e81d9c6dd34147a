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
#include "tests/support/box_closer.h"
#include "tests/support/keeping_program.h"
#include "ui/boardcanvas.h"
#include "ui/hostwindow.h"

#include <QApplication>
#include <QLabel>

using testing::say;

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const quint16 port = testing::portArgument();
    bool stopOk = false;
    const int stop = QCoreApplication::arguments().value(2).toInt(&stopOk);
    if (port == 0 || !stopOk) {
        return 1;
    }
    HostWindow host(port);
    if (!host.isListening()) {
        return 2;
    }
    testing::BoxCloser boxes;
    const testing::Controls ui = testing::showKept(host, QStringLiteral("cmdListen"));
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
    return testing::playUntilTheEnd(host, [&] {
        if (busy) {
            return true; // a click's box spins the event loop
        }
        const protocol::ServerGame& game = host.game();
        if (game.result() != protocol::GameResult::Playing) {
            say(QStringLiteral("result ") + ui.lblGame->text());
            say(QStringLiteral("shots %1").arg(game.shotsFired()));
            say(QStringLiteral("theirs %1").arg(game.playerShots()));
            return false;
        }
        if (!ui.pctHim->isEnabled() || (stop != 0 && moves >= stop)) {
            return true;
        }
        busy = true;
        if (++moves == stop) {
            say(QStringLiteral("move %1").arg(moves)); // saved: the move came with a report
        } else if (const std::optional<game::Cell> cell = testing::firstCell([&](game::Cell c) {
                       return game.playerBoard()(c.X, c.Y) == 0 && !game.firedAt(c);
                   })) {
            say(QStringLiteral("fired %1 %2").arg(cell->X).arg(cell->Y));
            QTest::mouseClick(ui.pctHim, Qt::LeftButton, {}, testing::centreOf(*cell));
        }
        busy = false;
        return true;
    });
}
