// The chat between the real host window and the real client in one game on loopback: a message
// each way in «Вельтарин - Чат», opened by Ctrl+T or by the message itself without taking the
// board's focus, the status line's notice and the screen reader's notification; a server with
// only the game gets the game's bytes and nothing more; junk on the chat's port leaves the game
// playing.
#include "game/grid.h"
#include "net/chat_channel.h"
#include "tests/support/fleets.h"
#include "tests/support/loopback.h"
#include "tests/support/loopback_server.h"
#include "tests/support/window_driver.h"
#include "ui/boardcanvas.h"
#include "ui/chat_window.h"
#include "ui/form1.h"
#include "ui/hostwindow.h"
#include "ui/line_announcer.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpSocket>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {

constexpr int WaitMs = 10'000;

// A text as the other side shows it: one line between FIRST STRONG ISOLATE and POP DIRECTIONAL
// ISOLATE.
QString isolated(const QString& text) {
    return QChar(0x2068) + text + QChar(0x2069);
}

ui::ChatWindow* chatOf(const QWidget& window) {
    return window.findChild<ui::ChatWindow*>();
}

QString statusOf(const QWidget& window) {
    return window.findChild<QLabel*>(QStringLiteral("lblStatus"))->text();
}

QString announcementOf(const QWidget& window) {
    return window.findChild<ui::access::LineAnnouncer*>()->announcement();
}

// The platform activates a window from its event loop.
bool activate(QWidget& window) {
    window.activateWindow();
    return QTest::qWaitFor([&] { return QApplication::activeWindow() == &window; });
}

void pressCtrlT(QWidget& window) {
    QTest::keyClick(&window, Qt::Key_T, Qt::ControlModifier);
}

// Types `text` into a chat window's line, as an input method does, and presses Return.
void type(ui::ChatWindow& chat, const QString& text) {
    chat.input()->insert(text);
    QTest::keyClick(chat.input(), Qt::Key_Return);
}

} // namespace

class TstChatWindow : public QObject {
    Q_OBJECT
private slots:
    void cleanup() {
        client.reset();
        host.reset();
    }

    void messagesBothWays() {
        QVERIFY(openGame());
        ui::ChatWindow* hostChat = chatOf(*host);
        ui::ChatWindow* clientChat = chatOf(*client);
        QVERIFY(hostChat != nullptr && clientChat != nullptr);
        QVERIFY(!hostChat->isVisible());
        QVERIFY(!clientChat->isVisible());

        QVERIFY(activate(*client));
        pressCtrlT(*client);
        QVERIFY(clientChat->isVisible());
        QCOMPARE(clientChat->windowTitle(), QStringLiteral("Вельтарин - Чат"));
        QVERIFY(QTest::qWaitFor([&] { return QApplication::activeWindow() == clientChat; }));
        QCOMPARE(QApplication::focusWidget(), clientChat->input());
        const QString hostStatus = statusOf(*host);

        type(*clientChat, QStringLiteral("ещё партию?"));
        QCOMPARE(clientChat->conversation(), "Вы: " + isolated("ещё партию?"));
        QCOMPARE(clientChat->input()->text(), QString());
        // The host's chat window opens by itself, the status line tells, the reader hears it.
        QVERIFY(QTest::qWaitFor([&] { return hostChat->isVisible(); }, WaitMs));
        QCOMPARE(hostChat->conversation(), "Противник: " + isolated("ещё партию?"));
        QCOMPARE(statusOf(*host), QStringLiteral("Новое сообщение от противника"));
        QVERIFY(QTest::qWaitFor(
            [&] { return announcementOf(*host).contains("Противник: " + isolated("ещё партию?")); },
            WaitMs));

        // Activated, the host's chat window takes the notice back.
        QVERIFY(activate(*hostChat));
        QCOMPARE(statusOf(*host), hostStatus);
        type(*hostChat, QStringLiteral("давай!"));
        QVERIFY(QTest::qWaitFor([&] { return clientChat->conversation().contains("Противник"); },
                                WaitMs));
        QCOMPARE(clientChat->conversation(),
                 "Вы: " + isolated("ещё партию?") + "\nПротивник: " + isolated("давай!"));
        QCOMPARE(hostChat->conversation(),
                 "Противник: " + isolated("ещё партию?") + "\nВы: " + isolated("давай!"));
    }

    // The client aims at the opponent's board when a message comes: the chat shows, and the
    // focus stays on the board.
    void arrivingMessageLeavesTheFocus() {
        QVERIFY(openGame());
        const testing::Controls ui = testing::Controls::of(*client);
        QVERIFY(QTest::qWaitFor([&] { return ui.pctHim->isEnabled(); }, WaitMs));
        QVERIFY(activate(*client));
        ui.pctHim->setFocus(Qt::TabFocusReason);
        QVERIFY(host->chat().link().send(QStringLiteral("удачи")));
        ui::ChatWindow* clientChat = chatOf(*client);
        QVERIFY(QTest::qWaitFor([&] { return clientChat->isVisible(); }, WaitMs));
        QCOMPARE(clientChat->conversation(), "Противник: " + isolated("удачи"));
        QTest::qWait(200); // the platform activates a window shown from its event loop
        QCOMPARE(QApplication::activeWindow(), client.get());
        QCOMPARE(QApplication::focusWidget(), ui.pctHim);
        QCOMPARE(statusOf(*client), QStringLiteral("Новое сообщение от противника"));
    }

    // When the game's connection goes, so does the chat: its line is closed, and Ctrl+T says why.
    void closesWithTheGame() {
        QVERIFY(openGame());
        ui::ChatWindow* clientChat = chatOf(*client);
        QVERIFY(activate(*client));
        pressCtrlT(*client);
        QVERIFY(clientChat->input()->isEnabled());
        QTest::mouseClick(testing::Controls::of(*client).cmdDisconnect, Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return !host->chat().link().isOpen(); }, WaitMs));
        QVERIFY(!clientChat->input()->isEnabled());
        QCOMPARE(clientChat->conversation(), QStringLiteral("Чат закрыт"));
        clientChat->close();
        QVERIFY(activate(*client));
        pressCtrlT(*client);
        QVERIFY(!clientChat->isVisible());
        QCOMPARE(statusOf(*client), QStringLiteral("Чат недоступен: сервер его не поддерживает"));
        // And in the host window, nobody to talk to.
        QVERIFY(activate(*host));
        pressCtrlT(*host);
        QCOMPARE(statusOf(*host), QStringLiteral("Чат недоступен: противник не подключен"));
    }

    // A server that speaks only the game: one that has nothing on the chat's port, and one that
    // takes the connection there and never answers. Its game sees exactly the game's bytes, and
    // Ctrl+T tells the player there is no chat.
    void serverWithoutChat_data() {
        QTest::addColumn<bool>("silentListener");
        QTest::newRow("refuses the port") << false;
        QTest::newRow("ignores the port") << true;
    }
    void serverWithoutChat() {
        QFETCH(bool, silentListener);
        const quint16 port = testing::freePortPair();
        QVERIFY(port != 0);
        testing::LoopbackServer server(QHostAddress::LocalHost, port);
        QVERIFY(server.listening);
        std::unique_ptr<testing::LoopbackServer> silent;
        if (silentListener) {
            silent = std::make_unique<testing::LoopbackServer>(QHostAddress::LocalHost,
                                                               quint16(port + 1));
            QVERIFY(silent->listening);
        }
        client = std::make_unique<Form1>(port);
        client->chatLink().setHelloTimeout(500);
        const testing::Controls ui = testing::showWithFleet(*client);
        QVERIFY(ui.complete());
        ui.txtRemoteIp->setText(QStringLiteral("127.0.0.1"));
        QTest::mouseClick(ui.cmdConnect, Qt::LeftButton);
        testing::ServerPeer* peer = server.acceptFrom(client->connection());
        QVERIFY(peer != nullptr);
        QVERIFY(testing::deliver(peer, client->connection(), "Ready"));
        QVERIFY(peer->receivedAtLeast(testing::MyBoard.size()));
        QVERIFY(testing::deliver(peer, client->connection(), testing::HisBoard));
        if (silent) {
            testing::ServerPeer* chatPeer = silent->accept();
            QVERIFY(chatPeer != nullptr);
            QVERIFY(QTest::qWaitFor([&] { return !chatPeer->connected(); }, WaitMs));
        } else {
            QTest::qWait(500);
        }
        // (1, 2) is water on his board.
        QTest::mouseClick(ui.pctHim, Qt::LeftButton, {}, testing::centreOf({1, 2}));
        QVERIFY(peer->receivedAtLeast(testing::MyBoard.size() + 1));
        QVERIFY(activate(*client));
        pressCtrlT(*client);
        QCOMPARE(statusOf(*client), QStringLiteral("Чат недоступен: сервер его не поддерживает"));
        QVERIFY(!chatOf(*client)->isVisible());
        QTest::qWait(200);
        QCOMPARE(peer->received, testing::MyBoard + "N 1, 2");
    }

    // Bad bytes on the chat's port, from the player's address or another, end no game: a shot
    // after them is played as ever.
    void junkOnTheChatPortLeavesTheGamePlaying_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QByteArray>("junk");
        QTest::newRow("binary, from the player's address")
            << QStringLiteral("127.0.0.1") << QByteArray("\x00\xFF\xFE garbage\n\x01", 13);
        QTest::newRow("binary, from another address")
            << QStringLiteral("127.0.0.2") << QByteArray("\x00\xFF\xFE garbage\n\x01", 13);
        QTest::newRow("a flood after a hello")
            << QStringLiteral("127.0.0.1")
            << QByteArray("Veltarin 1\n" + QByteArray("M spam\n").repeated(500));
        QTest::newRow("an endless line")
            << QStringLiteral("127.0.0.1") << QByteArray("Veltarin 1\nM " + QByteArray(5000, 'a'));
        QTest::newRow("the game's messages")
            << QStringLiteral("127.0.0.1") << QByteArray("Ready") + testing::HisBoard;
    }
    void junkOnTheChatPortLeavesTheGamePlaying() {
        QFETCH(QString, from);
        QFETCH(QByteArray, junk);
        QVERIFY(openGame());
        const testing::Controls ui = testing::Controls::of(*client);
        QVERIFY(QTest::qWaitFor([&] { return boardsExchanged(); }, WaitMs));
        QTcpSocket intruder;
        intruder.bind(QHostAddress(from));
        intruder.connectToHost(QHostAddress::LocalHost, host->chat().port());
        QVERIFY(intruder.waitForConnected(WaitMs));
        intruder.write(junk);
        QVERIFY(QTest::qWaitFor(
            [&] { return intruder.state() == QAbstractSocket::UnconnectedState; }, WaitMs));

        QTest::mouseClick(ui.pctHim, Qt::LeftButton, {}, testing::centreOf({10, 10}));
        QVERIFY(QTest::qWaitFor([&] { return host->game().playerShots() == 1; }, WaitMs));
        QVERIFY(client->connection().isConnected());
        QVERIFY(host->hasPlayer());
        QVERIFY(!chatOf(*host)->conversation().contains(QStringLiteral("Противник")));
    }

private:
    // Both boards have crossed: the client may fire.
    bool boardsExchanged() const {
        const auto& his = client->gameState().HimBoard.cells;
        return host->game().boardsExchanged() &&
               std::any_of(his.begin(), his.end(), [](auto cell) { return cell != 0; });
    }

    // The host window with its fleet placed and the client connected to it, the chat's channel
    // open at both ends.
    bool openGame() {
        for (int attempt = 0; attempt < 10 && !host; ++attempt) {
            const quint16 port = testing::freePortPair();
            host = std::make_unique<HostWindow>(port);
            if (!host->isListening()) {
                host.reset(); // taken meanwhile
            } else {
                client = std::make_unique<Form1>(port);
            }
        }
        if (!host) {
            return false;
        }
        host->move(20, 20);
        host->show();
        if (!QTest::qWaitForWindowExposed(host.get())) {
            return false;
        }
        testing::placeFleet(host->findChild<BoardCanvas*>(QStringLiteral("pctMy")));
        client->move(440, 20);
        const testing::Controls ui = testing::showWithFleet(*client);
        if (!ui.complete()) {
            return false;
        }
        ui.txtRemoteIp->setText(QStringLiteral("127.0.0.1"));
        QTest::mouseClick(ui.cmdConnect, Qt::LeftButton);
        return QTest::qWaitFor(
            [&] { return host->chat().link().isOpen() && client->chatLink().isOpen(); }, WaitMs);
    }

    std::unique_ptr<HostWindow> host;
    std::unique_ptr<Form1> client;
};

QTEST_MAIN(TstChatWindow)
#include "tst_chat_window.moc"
