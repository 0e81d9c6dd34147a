// Start-up probe, the yardstick: the barest Qt window, one label on a plain widget.
#include "bench/bench_startup_probe.h"

#include <QLabel>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QWidget w;
    w.resize(383, 401); // the client's size, so only what is inside differs
    auto* label = new QLabel(QStringLiteral("Готов"), &w);
    label->move(16, 16);
    ShownProbe probe(w);
    w.show();
    return QApplication::exec();
}
