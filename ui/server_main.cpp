// The host: the one window is the program. It listens for a friend's client from the start.
#include "protocol/port.h"
#include "ui/application.h"
#include "ui/hostwindow.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    ui::useDesktopEntry(ui::DesktopEntry::Host);
    ui::useRussianQtTexts();
    HostWindow w(protocol::ServerPort);
    w.show();
    return QApplication::exec();
}
