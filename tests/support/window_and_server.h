// The client window in a game against a server side that the test plays on loopback: the test
// writes what the server says and reads every byte the window sends.
#pragma once

#include "game/battle.h"
#include "tests/support/fleets.h"
#include "tests/support/loopback_server.h"
#include "tests/support/window_driver.h"
#include "ui/form1.h"

#include <QByteArray>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <cstdint>
#include <memory>

namespace testing {

class WindowAndServer {
public:
    // Listens on a free loopback port and opens the window pointed at it.
    bool open(bool withFleet = true) {
        server = std::make_unique<LoopbackServer>();
        return server->listening && openWindow(server->port(), withFleet);
    }
    void close() {
        form.reset();
        server.reset();
    }

    // A window pointed at 127.0.0.1:port, its fleet placed (so the game has started) unless told
    // not to.
    bool openWindow(quint16 port, bool withFleet = true) {
        if (server) {
            server->peers.clear();
        }
        form = std::make_unique<Form1>(port);
        form->show();
        if (!QTest::qWaitForWindowExposed(form.get())) {
            return false;
        }
        ui = Controls::of(*form);
        if (!ui.complete()) {
            return false;
        }
        if (withFleet) {
            placeFleet(ui.pctMy, ClassicCells);
        }
        ui.txtRemoteIp->setText("127.0.0.1");
        return !withFleet || (QByteArray::fromStdString(form->gameState().MyBoardText) == MyBoard &&
                              ui.cmdConnect->isEnabled());
    }

    // Clicks cmdConnect and waits for the server to take the connection.
    ServerPeer* connectPeer() {
        QTest::mouseClick(ui.cmdConnect, Qt::LeftButton);
        return server->acceptFrom(form->connection());
    }

    // Writes bytes from the peer and waits until the window has taken them in.
    bool deliver(ServerPeer* peer, const QByteArray& bytes) {
        return testing::deliver(peer, form->connection(), bytes);
    }

    // Connects, has the peer say "Ready" and send its board: the player has the move.
    ServerPeer* openGame(const QByteArray& board = HisBoard) {
        ServerPeer* peer = connectPeer();
        if (!deliver(peer, "Ready") || !deliver(peer, board) ||
            !peer->receivedAtLeast(MyBoard.size())) {
            return nullptr;
        }
        return peer;
    }

    void fire(game::Cell c, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseClick(ui.pctHim, button, {}, centreOf(c));
    }

    std::int32_t myColour(game::Cell c) const { return colourOf(ui.pctMy, c); }
    std::int32_t hisColour(game::Cell c) const { return colourOf(ui.pctHim, c); }

    std::unique_ptr<LoopbackServer> server;
    std::unique_ptr<Form1> form;
    Controls ui;
};

} // namespace testing
