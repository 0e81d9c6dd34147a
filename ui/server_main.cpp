// The host: the one window is the program. It listens for a friend's client from the start.
//   veltarin-server
#include "protocol/port.h"
#include "store/record.h"
#include "ui/application.h"
#include "ui/command_line.h"
#include "ui/hostwindow.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    // Before the application: --help needs no display, and listens on nothing.
    if (const auto exit = ui::hostCommandLine(ui::argumentList(argc, argv))) {
        return *exit;
    }
    QApplication app(argc, argv);
    ui::useDesktopEntry(ui::DesktopEntry::Host);
    ui::useRussianQtTexts();
    HostWindow w(protocol::ServerPort);
    // The user's record and game in progress; a restored game waits for its player at once.
    w.keepGames(store::defaultRecordPath(), HostWindow::userGamePath());
    w.show();
    return QApplication::exec();
}
