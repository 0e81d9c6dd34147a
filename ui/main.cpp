// The client: the one window is the program; its one argument is the address it shows.
//   veltarin-client [--level N] [ADDRESS]
#include "protocol/port.h"
#include "store/record.h"
#include "ui/application.h"
#include "ui/form1.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    ui::useDesktopEntry(ui::DesktopEntry::Client);
    // Before Qt's Russian texts: the help for the command line is in English, as the others.
    const ui::ClientCommandLine command = ui::clientCommandLine(QCoreApplication::arguments());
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
