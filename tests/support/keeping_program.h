// The set-up of the programs that play a window which keeps its game, as the window's main keeps
// it, for a test that kills them mid-game and starts them again (keeping_player, keeping_host):
// the port of the command line, the window kept and shown, a line to the test, the next cell to
// fire at, and the player's steps until the end.
#pragma once

#include "store/record.h"
#include "tests/support/window_driver.h"

#include <QCoreApplication>
#include <QString>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <optional>

namespace testing {

// One line to the test that reads the program's output, at once.
inline void say(const QString& line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// The port of the command line's first argument; 0 when there is none.
inline quint16 portArgument() {
    return static_cast<quint16>(QCoreApplication::arguments().value(1).toUInt());
}

// `window` keeps its games in the record and the game file of the user that XDG_DATA_HOME and
// XDG_STATE_HOME name, as the window's main has it, and shows; its controls, which are not
// complete() when it did not show. `connectName` as Controls::of() takes it.
template <typename Window>
Controls showKept(Window& window, const QString& connectName = QStringLiteral("cmdConnect")) {
    window.keepGames(store::defaultRecordPath(), Window::userGamePath());
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        return {};
    }
    return Controls::of(window, connectName);
}

// The first cell of a board, rows from the top, for which `wanted` holds.
inline std::optional<game::Cell> firstCell(const std::function<bool(game::Cell)>& wanted) {
    for (int Y = 1; Y <= 10; ++Y) {
        for (int X = 1; X <= 10; ++X) {
            if (wanted({X, Y})) {
                return game::Cell{X, Y};
            }
        }
    }
    return std::nullopt;
}

// Runs the program: `step` every few milliseconds, in `window`'s event loop, until it says the
// game has ended (false), when the program quits with status 0.
inline int playUntilTheEnd(QObject& window, const std::function<bool()>& step) {
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &window, [&] {
        if (!step()) {
            look.stop();
            QCoreApplication::quit();
        }
    });
    look.start(5);
    return QCoreApplication::exec();
}

} // namespace testing
