// A person at the client window who keeps the game, as the client's main does: the window on the
// port of its command line, with the record and the game file of the user that XDG_DATA_HOME and
// XDG_STATE_HOME name.
//   keeping_player PORT
// A window that restores a game prints "restored", connects and fires at the opponent's ship
// cells (its board comes in the clear) until it wins. Otherwise it places the classic fleet,
// connects, fires one miss, then eight hits, prints "fired 9" and waits to be killed. At the end
// of a game it prints "result TEXT" (the game line) and "shots N", and exits with status 0; 1 on a
// broken setup.
#include "store/record.h"
#include "tests/support/box_closer.h"
#include "tests/support/window_driver.h"
#include "ui/form1.h"
#include "ui/texts.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <optional>

namespace {

void say(const QString& line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// The first cell of the opponent's board, rows from the top, not fired at and holding a ship
// (or water).
std::optional<game::Cell> nextCell(const game::GameState& state, bool ship) {
    for (int Y = 1; Y <= 10; ++Y) {
        for (int X = 1; X <= 10; ++X) {
            if (state.HimShots(X, Y) == 0 && (state.HimBoard(X, Y) == 1) == ship) {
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
    if (port == 0) {
        return 1;
    }
    Form1 form(port);
    form.setServerAddress(QStringLiteral("127.0.0.1"));
    form.keepGames(store::defaultRecordPath(), Form1::userGamePath());
    testing::BoxCloser boxes;
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) {
        return 1;
    }
    const testing::Controls ui = testing::Controls::of(form);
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

    int fired = 0; // this run
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &form, [&] {
        const QString line = ui.lblGame->text();
        if (line == texts::YouLost || line.startsWith(texts::WinPrefix)) {
            look.stop();
            say(QStringLiteral("result ") + line);
            say(QStringLiteral("shots %1").arg(form.gameState().ShotCount));
            QApplication::quit();
            return;
        }
        const game::GameState& state = form.gameState();
        const bool boardCame = nextCell(state, true).has_value() || state.HitsOnHim > 0;
        if (!ui.pctHim->isEnabled() || !boardCame || (!restored && fired == 9)) {
            return;
        }
        const std::optional<game::Cell> cell = nextCell(state, restored || fired > 0);
        if (!cell) {
            return;
        }
        QTest::mouseClick(ui.pctHim, Qt::LeftButton, {}, testing::centreOf(*cell));
        if (++fired == 9 && !restored) {
            say(QStringLiteral("fired 9")); // saved: the click's handler wrote the game
        }
    });
    look.start(5);
    return QApplication::exec();
}
