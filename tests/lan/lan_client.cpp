// A person at the client window, as a program of its own for the LAN test: it opens the real
// Form1 on the port it is given, with the classic fleet placed, and acts on lines from standard
// input through the window's controls, as the player would.
//
//   lan_client PORT
//
// Commands, one a line:
//   key N      open the list of hosts with the Down key in «IP сервера», and choose row N
//              (from 0) with Down and Return
//   button N   the same, opened with the button inside the box
//   popup      open the list with the Down key, say how it shows, and close it again
//   type TEXT  type TEXT into «IP сервера» in place of what it holds
//   connect    press «Соединиться»
//   disconnect press «Разъединиться»
// It writes on standard output, one line each, as things change:
//   rows ROW<TAB>ROW...   the rows of the list of hosts, as shown ("rows" alone when empty)
//   address TEXT          what «IP сервера» holds after a choice
//   popup SHOWN OF        after "popup": the rows the open list shows whole, and all it holds
//   lblGame TEXT, lblStatus TEXT
// and exits with status 0 when its standard input closes, 1 when the window cannot be driven.
#include "tests/support/window_driver.h"
#include "ui/form1.h"
#include "ui/host_list.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCompleter>
#include <QSocketNotifier>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <unistd.h>

#include <cstdio>

namespace {

void say(const QString& line) {
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// The button QLineEdit shows for an action.
QToolButton* buttonOf(QLineEdit* box, QAction* action) {
    for (QToolButton* b : box->findChildren<QToolButton*>()) {
        if (b->defaultAction() == action) {
            return b;
        }
    }
    return nullptr;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() != 2) {
        std::fputs("usage: lan_client PORT\n", stderr);
        return 1;
    }
    Form1 form(static_cast<quint16>(args[1].toUInt()));
    const testing::Controls ui = testing::showWithFleet(form);
    auto* hosts = ui.txtRemoteIp != nullptr ? ui.txtRemoteIp->findChild<ui::HostList*>() : nullptr;
    if (!ui.complete() || hosts == nullptr) {
        return 1;
    }

    const auto sayRows = [hosts] {
        const QStringList rows = hosts->rows();
        say(rows.isEmpty() ? QStringLiteral("rows")
                           : QStringLiteral("rows ") + rows.join(QLatin1Char('\t')));
    };
    QObject::connect(hosts, &ui::HostList::rowsChanged, &form, sayRows);
    sayRows();

    // The two lines as they change, looked at now and then as a player would.
    QString game;
    QString status;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &form, [&] {
        if (ui.lblGame->text() != game) {
            game = ui.lblGame->text();
            say(QStringLiteral("lblGame ") + game);
        }
        if (ui.lblStatus->text() != status) {
            status = ui.lblStatus->text();
            say(QStringLiteral("lblStatus ") + status);
        }
    });
    look.start(20);

    const auto choose = [&](bool withButton, int row) {
        if (hosts->completer() == nullptr) {
            say(QStringLiteral("no list"));
            return;
        }
        QAbstractItemView* popup = hosts->completer()->popup();
        if (withButton) {
            QToolButton* button = buttonOf(ui.txtRemoteIp, hosts->button());
            if (button == nullptr || !button->isVisible()) {
                say(QStringLiteral("no button"));
                return;
            }
            QTest::mouseClick(button, Qt::LeftButton);
        } else {
            ui.txtRemoteIp->setFocus();
            QTest::keyClick(ui.txtRemoteIp, Qt::Key_Down);
        }
        if (!popup->isVisible()) {
            say(QStringLiteral("no list"));
            return;
        }
        for (int i = 0; i <= row; ++i) {
            QTest::keyClick(popup, Qt::Key_Down);
        }
        QTest::keyClick(popup, Qt::Key_Return);
        say(QStringLiteral("address ") + ui.txtRemoteIp->text());
    };

    const auto showPopup = [&] {
        if (hosts->completer() == nullptr) {
            say(QStringLiteral("no list"));
            return;
        }
        ui.txtRemoteIp->setFocus();
        QTest::keyClick(ui.txtRemoteIp, Qt::Key_Down);
        QAbstractItemView* popup = hosts->completer()->popup();
        if (!popup->isVisible()) {
            say(QStringLiteral("no list"));
            return;
        }
        // Rows whose whole height lies inside the list's viewport.
        const QAbstractItemModel* model = popup->model();
        int shown = 0;
        for (int row = 0; row < model->rowCount(); ++row) {
            const QRect r = popup->visualRect(model->index(row, 0));
            shown += popup->viewport()->rect().contains(r) ? 1 : 0;
        }
        say(QStringLiteral("popup %1 %2").arg(shown).arg(model->rowCount()));
        QTest::keyClick(popup, Qt::Key_Escape);
    };

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &form, [&] {
        char buffer[256];
        const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            input.setEnabled(false);
            QApplication::quit();
            return;
        }
        pending.append(buffer, got);
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            const QStringList words = QString::fromUtf8(pending.left(end)).split(QLatin1Char(' '));
            pending.remove(0, end + 1);
            if (words.size() == 2 && (words[0] == "key" || words[0] == "button")) {
                choose(words[0] == "button", words[1].toInt());
            } else if (words.size() == 2 && words[0] == "type") {
                ui.txtRemoteIp->clear();
                QTest::keyClicks(ui.txtRemoteIp, words[1]);
            } else if (words[0] == "popup") {
                showPopup();
            } else if (words[0] == "connect") {
                QTest::mouseClick(ui.cmdConnect, Qt::LeftButton);
            } else if (words[0] == "disconnect") {
                QTest::mouseClick(ui.cmdDisconnect, Qt::LeftButton);
            }
        }
    });
    return QApplication::exec();
}
