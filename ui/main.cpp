// The client: the one window is the program; its one argument is the address it shows.
#include "protocol/port.h"
#include "ui/application.h"
#include "ui/form1.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    ui::useDesktopEntry(ui::DesktopEntry::Client);
    // Before Qt's Russian texts: the help for the command line is in English, as the others.
    const QString address = ui::clientAddressArgument(QCoreApplication::arguments());
    ui::useRussianQtTexts();
    Form1 w(protocol::ServerPort);
    if (!address.isEmpty()) {
        w.setServerAddress(address);
    }
    w.show();
    return QApplication::exec();
}
