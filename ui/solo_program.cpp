/*
 * Runs the solo window as a program: the command line may end the run at once, otherwise the event
 * loop's result is the exit status.
 */
#include "ui/solo_program.h"

#include "protocol/port.h"
#include "ui/application.h"
#include "ui/command_line.h"
#include "ui/solowindow.h"

#include <QApplication>

namespace ui {

int runSolo(int argc, char* argv[], const std::function<void(SoloWindow&)>& beforeShow) {
    // Before the application: --help needs no display.
    const ui::SoloCommandLine command = ui::soloCommandLine(ui::argumentList(argc, argv));
    if (command.exit) {
        return *command.exit;
    }
    QApplication app(argc, argv);
    ui::useDesktopEntry(ui::DesktopEntry::Solo);
    const SoloSetup setup = soloSetupFromCommandLine(command);
    ui::useRussianQtTexts();
    SoloWindow w(setup);
    // The client's exit code becomes what exec() returns below, and so the status of the whole
    // program.
    QObject::connect(&w, &SoloWindow::finished, &app, &QApplication::exit);
    if (beforeShow) {
        beforeShow(w);
    }
    w.show();
    return QApplication::exec();
}

} // namespace ui
