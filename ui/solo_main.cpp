// Playing the computer: the window to choose a level, which starts the opponent and the client.
//
//   veltarin-solo [--client PROGRAM] [--opponent PROGRAM]
//
// By default the two programs installed beside this one; ./run names the build tree's.
#include "protocol/port.h"
#include "ui/application.h"
#include "ui/solowindow.h"

#include <QApplication>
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
    w.show();
    return QApplication::exec();
}
