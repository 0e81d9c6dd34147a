// The client: the one window is the program; its one argument is the address it shows.
//   veltarin-client [--level N] [ADDRESS]
#include "protocol/port.h"
#include "store/record.h"
#include "ui/application.h"
#include "ui/command_line.h"
#include "ui/form1.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    // Before the application: --help needs no display. In English, as the other programs'.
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
    // The user's record and game in progress; a restored game brings its own address and level.
    w.keepGames(store::defaultRecordPath(), Form1::userGamePath());
    w.show();
    return QApplication::exec();
}
