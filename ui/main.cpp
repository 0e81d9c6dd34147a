// The client: the one window is the program.
#include "ui/form1.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    Form1 w(1000);
    w.show();
    return QApplication::exec();
}
