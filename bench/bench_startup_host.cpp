// Start-up probe: the host's own main (ui/server_main.cpp), line for line, with the probe watching
// the window. It listens on the port given as its one argument, a free one that bench_startup
// picks: port 1000 would need the right to bind it, and without it the window would open its
// box about that, which is not the start being measured.
#include "bench/bench_startup_probe.h"
#include "store/record.h"
#include "ui/application.h"
#include "ui/hostwindow.h"

#include <cstdio>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    ui::useDesktopEntry(ui::DesktopEntry::Host);
    ui::useRussianQtTexts();
    const QStringList args = QApplication::arguments();
    HostWindow w(args.size() > 1 ? static_cast<quint16>(args[1].toUInt()) : quint16(0));
    if (!w.isListening()) {
        std::fputs("bench_startup_host: cannot listen on the port given\n", stderr);
        return 2;
    }
    w.keepGames(store::defaultRecordPath(), HostWindow::userGamePath());
    ShownProbe probe(w);
    w.show();
    return QApplication::exec();
}
