// Start-up probe: the main of the window for playing the computer (ui/solo_main.cpp), line for
// line, with the probe watching the window. Nothing is started before «Играть», so the programs
// beside it need not exist.
#include "bench/bench_startup_probe.h"
#include "protocol/port.h"
#include "ui/application.h"
#include "ui/command_line.h"
#include "ui/solowindow.h"

int main(int argc, char* argv[]) {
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
    ShownProbe probe(w);
    w.show();
    return QApplication::exec();
}
