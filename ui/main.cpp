// The client: the one window is the program.
#include "ui/form1.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // Lets Wayland compositors and docks match the window to its installed desktop entry.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.veltarin.veltarin"));
    Form1 w(1000);
    w.show();
    return QApplication::exec();
}
