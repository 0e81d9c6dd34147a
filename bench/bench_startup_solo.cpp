// Start-up probe: the main of the window for playing the computer (ui/solo_main.cpp), line for
// line, with the probe watching the window. Nothing is started before «Играть», so the programs
// beside it need not exist.
#include "bench/bench_startup_probe.h"
#include "protocol/port.h"
#include "ui/application.h"
#include "ui/solowindow.h"

#include <QCommandLineParser>
#include <QDir>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    ui::useDesktopEntry(ui::DesktopEntry::Solo);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Play the Veltarin sea battle against the computer, at a level you "
                       "choose."));
    parser.addHelpOption();
    const QString here = QCoreApplication::applicationDirPath();
    parser.addOptions({
        {"client", "The client window's program (default: the one beside this program).", "PROGRAM",
         QDir(here).filePath(QStringLiteral("veltarin-client"))},
        {"opponent", "The computer opponent's program (default: the one beside this program).",
         "PROGRAM", QDir(here).filePath(QStringLiteral("veltarin-opponent"))},
    });
    parser.process(app);
    ui::useRussianQtTexts();

    SoloSetup setup;
    setup.client = parser.value(QStringLiteral("client"));
    setup.opponent = parser.value(QStringLiteral("opponent"));
    setup.port = protocol::ServerPort;
    setup.runOpponentAs = runOpponentAsForThisUser();
    SoloWindow w(setup);
    QObject::connect(&w, &SoloWindow::finished, &app, &QApplication::exit);
    ShownProbe probe(w);
    w.show();
    return QApplication::exec();
}
