// The client: the one window is the program.
#include "protocol/port.h"
#include "ui/application.h"
#include "ui/form1.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    ui::useDesktopEntry(ui::DesktopEntry::Client);
    ui::useRussianQtTexts();
    Form1 w(protocol::ServerPort);
    w.show();
    return QApplication::exec();
}
