// Start-up probe: the main of the window for playing the computer (ui/solo_main.cpp), line for
// line, with the probe watching the window. Nothing is started before «Играть», so the programs
// beside it need not exist.
#include "bench/bench_startup_probe.h"
#include "protocol/port.h"
#include "ui/application.h"
#include "ui/solowindow.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    ui::useDesktopEntry(ui::DesktopEntry::Solo);
    const SoloSetup setup = soloSetupFromCommandLine(app);
    ui::useRussianQtTexts();
    SoloWindow w(setup);
    QObject::connect(&w, &SoloWindow::finished, &app, &QApplication::exit);
    ShownProbe probe(w);
    w.show();
    return QApplication::exec();
}
