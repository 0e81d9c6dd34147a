// The client window in a game against a server side that the test plays on loopback: the test
// writes what the server says and reads every byte the window sends.
#pragma once

#include "game/battle.h"
#include "tests/support/fleets.h"
#include "tests/support/window_driver.h"
#include "ui/form1.h"

#include <QByteArray>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <cstdint>
#include <memory>
#include <vector>

namespace testing {

// The server's side of one connection: writes what a case says, records every byte it gets.
struct ServerPeer {
    explicit ServerPeer(QTcpSocket* s) : socket(s) {
        QObject::connect(socket, &QTcpSocket::readyRead, socket,
                         [this] { received += socket->readAll(); });
    }
    QTcpSocket* socket; // the server's child
    QByteArray received;
};

class WindowAndServer {
public:
    // Listens on a free loopback port and opens the window pointed at it.
    bool open() {
        server = std::make_unique<QTcpServer>();
        return server->listen(QHostAddress::LocalHost) && openWindow(server->serverPort());
    }
    void close() {
        form.reset();
        peers.clear();
        server.reset();
    }

    // A window whose fleet is placed (so the game has started), pointed at 127.0.0.1:port.
    bool openWindow(quint16 port) {
        peers.clear();
        form = std::make_unique<Form1>(port);
        form->show();
        if (!QTest::qWaitForWindowExposed(form.get())) {
            return false;
        }
        ui = Controls::of(*form);
        if (!ui.complete()) {
            return false;
        }
        placeFleet(ui.pctMy, ClassicCells);
        ui.txtRemoteIp->setText("127.0.0.1");
        return QByteArray::fromStdString(form->gameState().MyBoardText) == MyBoard &&
               ui.cmdConnect->isEnabled();
    }

    // Clicks cmdConnect and waits for the server to take the connection.
    ServerPeer* connectPeer() {
        QTest::mouseClick(ui.cmdConnect, Qt::LeftButton);
        if (!QTest::qWaitFor([&] { return server->hasPendingConnections(); }, 5000)) {
            return nullptr;
        }
        peers.push_back(std::make_unique<ServerPeer>(server->nextPendingConnection()));
        if (!QTest::qWaitFor([&] { return form->connection().isConnected(); }, 5000)) {
            return nullptr;
        }
        return peers.back().get();
    }

    // Writes bytes from the peer and waits until the window has taken them in.
    bool deliver(ServerPeer* peer, const QByteArray& bytes) {
        if (peer == nullptr) {
            return false;
        }
        QTcpSocket& client = form->connection().socket();
        QSignalSpy read(&client, &QTcpSocket::readyRead);
        peer->socket->write(bytes);
        return peer->socket->waitForBytesWritten(5000) &&
               QTest::qWaitFor([&] { return read.count() > 0 && client.bytesAvailable() == 0; },
                               5000);
    }

    // Connects, has the peer say "Ready" and send its board: the player has the move.
    ServerPeer* openGame(const QByteArray& board = HisBoard) {
        ServerPeer* peer = connectPeer();
        if (!deliver(peer, "Ready") || !deliver(peer, board) ||
            !receivedAtLeast(peer, MyBoard.size())) {
            return nullptr;
        }
        return peer;
    }

    void fire(game::Cell c, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseClick(ui.pctHim, button, {}, centreOf(c));
    }

    // Waits until the peer has received `count` bytes in all.
    bool receivedAtLeast(ServerPeer* peer, qsizetype count) {
        return peer != nullptr &&
               QTest::qWaitFor([&] { return peer->received.size() >= count; }, 5000);
    }

    std::int32_t myColour(game::Cell c) const { return colourOf(ui.pctMy, c); }
    std::int32_t hisColour(game::Cell c) const { return colourOf(ui.pctHim, c); }

    std::unique_ptr<QTcpServer> server;
    std::unique_ptr<Form1> form;
    std::vector<std::unique_ptr<ServerPeer>> peers;
    Controls ui;
};

} // namespace testing
