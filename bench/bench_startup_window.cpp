// Start-up probe: the client's own main (ui/main.cpp), line for line, with the probe watching the
// window.
#include "bench/bench_startup_probe.h"
#include "protocol/port.h"
#include "store/record.h"
#include "ui/application.h"
#include "ui/command_line.h"
#include "ui/form1.h"

int main(int argc, char* argv[]) {
    const ui::ClientCommandLine command = ui::clientCommandLine(ui::argumentList(argc, argv));
    if (command.exit) {
        return *command.exit;
    }
    QApplication app(argc, argv);
    ui::useDesktopEntry(ui::DesktopEntry::Client);
    ui::useRussianQtTexts();
    Form1 w(protocol::ServerPort);
    if (!command.address.isEmpty()) {
        w.setServerAddress(command.address);
    }
    w.setComputerLevel(command.level);
    w.keepGames(store::defaultRecordPath(), Form1::userGamePath());
    ShownProbe probe(w);
    w.show();
    return QApplication::exec();
}
