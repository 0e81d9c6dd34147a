// The window for playing the computer in a process of its own, as veltarin-solo runs it but on the
// port and with the settings file its command line names:
//   solo_window PORT SETTINGS
// It presses «Играть» at once; when the client window runs, it prints
//   opponent PID
//   client PID
// on standard output, and goes on as the product does until the client closes or it is killed.
// Exits with status 1 when the opponent or the client does not start.
#include "tests/support/opponent_process.h"
#include "ui/solowindow.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 3) {
        return 1;
    }
    SoloSetup setup;
    setup.client = QStringLiteral(VELTARIN_CLIENT_PATH);
    setup.opponent = testing::opponentPath();
    setup.port = static_cast<quint16>(arguments.at(1).toUInt());
    setup.settingsFile = arguments.at(2);
    setup.runOpponentAs = runOpponentAsForThisUser(); // as the product does
    setup.opponentOptions = {QStringLiteral("--think-ms"), QStringLiteral("0")};
    SoloWindow window(setup);
    QObject::connect(&window, &SoloWindow::finished, &app, &QApplication::exit);
    window.show();

    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &window, [&] {
        if (window.problem() != SoloWindow::Problem::None) {
            std::fprintf(stderr, "solo_window: problem %d\n", static_cast<int>(window.problem()));
            QApplication::exit(1);
        } else if (window.clientProcess().state() == QProcess::Running) {
            look.stop();
            std::printf("opponent %lld\nclient %lld\n", window.opponentProcess().processId(),
                        window.clientProcess().processId());
            std::fflush(stdout);
        }
    });
    look.start(20);
    QTimer::singleShot(0, &window, [&] { window.findChild<QPushButton*>("play")->click(); });
    return QApplication::exec();
}
