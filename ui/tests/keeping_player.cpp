// A person at the client window who keeps the game, as the client's main does: the window on the
// port of its command line, with the record and the game file of the user that XDG_DATA_HOME and
// XDG_STATE_HOME name.
//   keeping_player PORT
// A window that restores a game prints "restored", connects and fires at the opponent's ship
// cells (its board comes in the clear) until it wins. Otherwise it places the classic fleet,
// connects, fires one miss, then eight hits, prints "fired 9" and waits to be killed. At the end
// of a game it prints "result TEXT" (the game line) and "shots N", and exits with status 0; 1 on a
// broken setup.
#include "tests/support/box_closer.h"
#include "tests/support/keeping_program.h"
#include "ui/form1.h"
#include "ui/texts.h"

#include <QApplication>

using testing::say;

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const quint16 port = testing::portArgument();
    if (port == 0) {
        return 1;
    }
    Form1 form(port);
    form.setServerAddress(QStringLiteral("127.0.0.1"));
    testing::BoxCloser boxes;
    const testing::Controls ui = testing::showKept(form);
    if (!ui.complete()) {
        return 1;
    }
    const bool restored = ui.lblGame->text() == texts::ClientGameRestored;
    if (restored) {
        say(QStringLiteral("restored"));
    } else {
        testing::placeFleet(ui.pctMy);
    }
    QTest::mouseClick(ui.cmdConnect, Qt::LeftButton);

    const game::GameState& state = form.gameState();
    // The first cell of the opponent's board not fired at and holding a ship (or water).
    const auto nextCell = [&](bool ship) {
        return testing::firstCell([&](game::Cell c) {
            return state.HimShots(c.X, c.Y) == 0 && (state.HimBoard(c.X, c.Y) == 1) == ship;
        });
    };
    int fired = 0; // this run
    return testing::playUntilTheEnd(form, [&] {
        const QString line = ui.lblGame->text();
        if (line == texts::YouLost || line.startsWith(texts::WinPrefix)) {
            say(QStringLiteral("result ") + line);
            say(QStringLiteral("shots %1").arg(state.ShotCount));
            return false;
        }
        const bool boardCame = nextCell(true).has_value() || state.HitsOnHim > 0;
        if (!ui.pctHim->isEnabled() || !boardCame || (!restored && fired == 9)) {
            return true;
        }
        const std::optional<game::Cell> cell = nextCell(restored || fired > 0);
        if (!cell) {
            return true;
        }
        QTest::mouseClick(ui.pctHim, Qt::LeftButton, {}, testing::centreOf(*cell));
        if (++fired == 9 && !restored) {
            say(QStringLiteral("fired 9")); // saved: the click's handler wrote the game
        }
        return true;
    });
}
