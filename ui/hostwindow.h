// The host's one window: a person plays the server's side of a game against a friend's client.
// It has the client's controls in the client's places, built from the same parts; the address
// row shows this machine's addresses, and «Слушать» stands where the client has «Соединиться».
// The game is protocol::ServerGame's and the link net::Listener's; the handlers here turn their
// outcomes into paint, label texts and enabled states, as Form1's do for the client.
#pragma once

#include "protocol/port.h"

#include "net/listener.h"
#include "net/service_announcer.h"
#include "protocol/server_game.h"
#include "ui/windowparts.h"

#include <QHostAddress>
#include <QList>
#include <QStringList>
#include <QWidget>

#include <cstdint>

class HostWindow : public QWidget {
    Q_OBJECT
public:
    // `port` is the port listened on: the product passes protocol::ServerPort, tests a free port.
    explicit HostWindow(quint16 port = protocol::ServerPort, QWidget* parent = nullptr);

    // For tests: the game and the link, read-only views.
    const protocol::ServerGame& game() const { return m_game; }
    const net::Listener& listener() const { return m_link; }

private:
    // Listening, and the one box when it fails.
    void listen();
    void showListenFailure();
    void cmdListen_Click();

    // Placement and the game start.
    void pctMy_MouseDown(int button, int shift, float x, float y);
    void cmdGame_Click();

    // The player and the battle.
    void playerConnected();
    void playerArrived(const QByteArray& bytes);
    void playerShot(const protocol::PlayerEvent& shot);
    void playerLeft();
    void cmdDisconnect_Click();
    void pctHim_MouseDown(int button, int shift, float x, float y);
    void showWaiting();
    void Win();
    void Lose();

    protocol::ServerGame m_game;
    net::Listener m_link;
    // The announcement on the LAN while listening: waiting, or in a game while a player is there.
    net::ServiceAnnouncer m_announcer;
    std::int16_t m_placedCount = 0;
    ui::WindowControls c;
};

namespace ui {

// What a friend types to reach this machine, from its addresses: the IPv4 addresses that are not
// loopback; without any, the IPv6 ones that are neither loopback nor link-local (those need a
// scope nobody types); without those either, the IPv4 loopback, for a friend on this machine.
QStringList friendAddresses(const QList<QHostAddress>& addresses);

// The addresses of this machine's interfaces that are up, as friendAddresses takes them.
QList<QHostAddress> machineAddresses();

} // namespace ui
