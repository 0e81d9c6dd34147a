// A person at the client window, as the client program that the window for playing the computer
// starts in its end-to-end test. It opens the real Form1 as the client's main does, with the
// address of its command line in «IP сервера», but connecting to the port the test gives in
// VELTARIN_SOLO_TEST_PORT (the product's client always uses port 1000). It places the classic
// fleet, connects, and fires row by row from the top-left whenever the opponent's board takes
// clicks, once the opponent's board has come. At the end of the game it writes, one line each,
//   address TEXT      what «IP сервера» showed at the start
//   result TEXT       the game line, lblGame, at the end
//   shots N           its shots
// to the file named by VELTARIN_SOLO_TEST_REPORT and exits with status 0; 1 on a broken setup.
#include "tests/support/box_closer.h"
#include "tests/support/window_driver.h"
#include "ui/command_line.h"
#include "ui/form1.h"
#include "ui/texts.h"

#include <QApplication>
#include <QFile>
#include <QTimer>

#include <algorithm>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const QString address = ui::clientCommandLine(QCoreApplication::arguments()).address;
    const auto port = static_cast<quint16>(qEnvironmentVariableIntValue("VELTARIN_SOLO_TEST_PORT"));
    QFile report(qEnvironmentVariable("VELTARIN_SOLO_TEST_REPORT"));
    if (port == 0 || !report.open(QIODevice::WriteOnly)) {
        return 1;
    }
    Form1 form(port);
    if (!address.isEmpty()) {
        form.setServerAddress(address);
    }
    testing::BoxCloser boxes;
    const testing::Controls ui = testing::showWithFleet(form);
    if (!ui.complete()) {
        return 1;
    }
    report.write("address " + ui.txtRemoteIp->text().toUtf8() + '\n');
    QTest::mouseClick(ui.cmdConnect, Qt::LeftButton);

    int next = 0;
    bool busy = false;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &form, [&] {
        if (busy) {
            return;
        }
        busy = true;
        const QString line = ui.lblGame->text();
        if (line == texts::YouLost || line.startsWith(texts::WinPrefix)) {
            look.stop();
            report.write("result " + line.toUtf8() + '\n');
            report.write("shots " + QByteArray::number(form.gameState().ShotCount) + '\n');
            report.close();
            QApplication::quit();
        } else {
            const game::Grid& his = form.gameState().HimBoard;
            const bool boardCame = std::count(his.cells.begin(), his.cells.end(), 1) > 0;
            if (ui.pctHim->isEnabled() && boardCame && next < 100) {
                const game::Cell c{next % 10 + 1, next / 10 + 1};
                ++next;
                QTest::mouseClick(ui.pctHim, Qt::LeftButton, {}, testing::centreOf(c));
            }
        }
        busy = false;
    });
    look.start(5);
    return QApplication::exec();
}
