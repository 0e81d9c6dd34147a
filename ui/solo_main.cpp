// Playing the computer: the window to choose a level, which starts the opponent and the client.
//
//   veltarin-solo [--client PROGRAM] [--opponent PROGRAM]
//
// By default the two programs installed beside this one; ./run names the build tree's.
#include "protocol/port.h"
#include "ui/application.h"
#include "ui/command_line.h"
#include "ui/solowindow.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    // Before the application: --help needs no display.
    const ui::SoloCommandLine command = ui::soloCommandLine(ui::argumentList(argc, argv));
    if (command.exit) {
        return *command.exit;
    }
    QApplication app(argc, argv);
    ui::useDesktopEntry(ui::DesktopEntry::Solo);
    const SoloSetup setup = soloSetupFromCommandLine(command);
    ui::useRussianQtTexts();
    SoloWindow w(setup);
    QObject::connect(&w, &SoloWindow::finished, &app, &QApplication::exit);
    w.show();
    return QApplication::exec();
}
