// The host: the one window is the program. It listens for a friend's client from the start.
#include "ui/hostwindow.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    HostWindow w(1000); // the port every client connects to
    w.show();
    return QApplication::exec();
}
