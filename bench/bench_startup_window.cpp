// Start-up probe: the client's own main (ui/main.cpp), line for line, with the probe watching the
// window.
#include "bench/bench_startup_probe.h"
#include "protocol/port.h"
#include "ui/application.h"
#include "ui/form1.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    ui::useDesktopEntry(ui::DesktopEntry::Client);
    ui::useRussianQtTexts();
    Form1 w(protocol::ServerPort);
    ShownProbe probe(w);
    w.show();
    return QApplication::exec();
}
