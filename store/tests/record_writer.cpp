// Adds games to a record as fast as it can, as a window ending game after game would:
//   record_writer PATH COUNT
// Exits with status 0 once all are written, 1 at the first that is not (its reason on standard
// error).
#include "store/record.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 3) {
        return 1;
    }
    store::FinishedGame game;
    game.opponent = QStringLiteral("127.0.0.1");
    game.shots = 60;
    game.theirShots = 50;
    for (int i = 0; i < arguments[2].toInt(); ++i) {
        game.finishedAt = QDateTime::currentDateTimeUtc();
        if (const QString error = store::recordGame(game, arguments[1]); !error.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
    }
    return 0;
}
