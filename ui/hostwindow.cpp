#include "ui/hostwindow.h"

#include "game/battle.h"
#include "game/colors.h"
#include "game/numbertext.h"
#include "game/placement.h"
#include "ui/boardcanvas.h"
#include "ui/host_list.h"
#include "ui/messagebox.h"
#include "ui/texts.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QNetworkInterface>
#include <QPushButton>

#include <string_view>

namespace ui {

QStringList friendAddresses(const QList<QHostAddress>& addresses) {
    QStringList ipv4;
    QStringList ipv6;
    for (const QHostAddress& a : addresses) {
        if (a.isLoopback()) {
            continue;
        }
        if (a.protocol() == QAbstractSocket::IPv4Protocol) {
            ipv4 << a.toString();
        } else if (a.protocol() == QAbstractSocket::IPv6Protocol && !a.isLinkLocal()) {
            ipv6 << a.toString();
        }
    }
    ipv4.removeDuplicates();
    ipv6.removeDuplicates();
    if (!ipv4.isEmpty()) {
        return ipv4;
    }
    if (!ipv6.isEmpty()) {
        return ipv6;
    }
    return {QHostAddress(QHostAddress::LocalHost).toString()};
}

QList<QHostAddress> machineAddresses() {
    QList<QHostAddress> addresses;
    for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
        const auto flags = i.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) ||
            !flags.testFlag(QNetworkInterface::IsRunning)) {
            continue;
        }
        for (const QNetworkAddressEntry& entry : i.addressEntries()) {
            addresses << entry.ip();
        }
    }
    return addresses;
}

} // namespace ui

HostWindow::HostWindow(quint16 port, QWidget* parent)
    : QWidget(parent, ui::windowFlags()), m_link(port), m_announcer(ui::hostServiceName(), port) {
    const QString addresses =
        ui::friendAddresses(ui::machineAddresses()).join(QStringLiteral(", "));
    c = ui::buildWindow(
        this, {texts::host::AppTitle, texts::host::Label1, addresses, texts::host::CmdListen});
    // The host's own roles for the client's two controls of the address row.
    c.cmdConnect->setObjectName(QStringLiteral("cmdListen"));
    c.txtRemoteIp->setObjectName(QStringLiteral("txtLocalIp"));
    c.txtRemoteIp->setReadOnly(true); // selectable, to copy into a message to the friend
    c.txtRemoteIp->setCursorPosition(0);
    c.txtRemoteIp->setToolTip(texts::host::AddressHint);
    c.cmdConnect->setEnabled(false);
    c.cmdDisconnect->setEnabled(false);

    connect(c.cmdGame, &QPushButton::clicked, this, &HostWindow::cmdGame_Click);
    connect(c.cmdConnect, &QPushButton::clicked, this, &HostWindow::cmdListen_Click);
    connect(c.cmdDisconnect, &QPushButton::clicked, this, &HostWindow::cmdDisconnect_Click);
    connect(c.pctMy, &BoardCanvas::MouseDown, this, &HostWindow::pctMy_MouseDown);
    connect(c.pctHim, &BoardCanvas::MouseDown, this, &HostWindow::pctHim_MouseDown);
    connect(&m_link, &net::Listener::playerConnected, this, &HostWindow::playerConnected);
    connect(&m_link, &net::Listener::arrived, this, &HostWindow::playerArrived);
    connect(&m_link, &net::Listener::playerLeft, this, &HostWindow::playerLeft);

    // The host listens from the start. When it cannot, the box waits until the window shows,
    // and placing the fleet goes on around it.
    listen();
    if (!m_link.isListening()) {
        QMetaObject::invokeMethod(this, &HostWindow::showListenFailure, Qt::QueuedConnection);
    }
}

void HostWindow::listen() {
    const int port = m_link.port();
    if (m_link.listen()) {
        m_announcer.start();
        c.lblStatus->setText(texts::host::StatusListening);
        c.cmdConnect->setEnabled(false);
        return;
    }
    switch (m_link.failure()) {
    case net::ListenFailure::NoRight:
        c.lblStatus->setText(texts::host::statusNoRight(port));
        break;
    case net::ListenFailure::PortTaken:
        c.lblStatus->setText(texts::host::statusPortTaken(port));
        break;
    case net::ListenFailure::None:
    case net::ListenFailure::Other:
        c.lblStatus->setText(texts::host::statusListenFailed(port));
        break;
    }
    c.cmdConnect->setEnabled(true);
}

void HostWindow::showListenFailure() {
    const int port = m_link.port();
    QString text;
    switch (m_link.failure()) {
    case net::ListenFailure::None:
        return; // listening after all
    case net::ListenFailure::NoRight:
        text = texts::host::boxNoRight(port, QCoreApplication::applicationFilePath());
        break;
    case net::ListenFailure::PortTaken:
        text = texts::host::boxPortTaken(port);
        break;
    case net::ListenFailure::Other:
        text = texts::host::boxListenFailed(port);
        break;
    }
    ui::showBox(this, QMessageBox::Warning, texts::host::AppTitle, text);
}

void HostWindow::cmdListen_Click() {
    // The box was shown once; a retry that fails again says so in the status line only.
    listen();
}

void HostWindow::pctMy_MouseDown(int, int, float x, float y) {
    if (ui::placeOnClick(this, c, m_placedCount, x, y)) {
        cmdGame_Click();
    }
}

void HostWindow::cmdGame_Click() {
    c.pctMy->setEnabled(false);
    c.cmdGame->setEnabled(false);
    game::GameState captured;
    game::captureBoard(captured, c.pctMy->colorReader());
    const protocol::ServerGame::Writes writes = m_game.placeFleet(captured.MyShips);
    if (writes.empty()) {
        showWaiting();
        return;
    }
    m_link.send(writes);
    c.lblGame->setText(texts::host::PlayerMoves); // the waiting player opens the battle
}

void HostWindow::playerConnected() {
    const bool returning = m_game.boardsExchanged();
    const protocol::ServerGame::Writes writes = m_game.connectPlayer();
    m_link.send(writes);
    m_announcer.setState(net::HostState::Playing);
    c.lblStatus->setText(texts::StatusOpponentConnected);
    c.cmdDisconnect->setEnabled(true);
    if (m_game.result() != protocol::GameResult::Playing) {
        return; // the end stays on the game line; the player is sent nothing
    }
    if (!m_game.fleetPlaced()) {
        c.lblGame->setText(texts::host::PlayerWaits);
    } else {
        c.lblGame->setText(returning ? texts::host::PlayerBack : texts::host::PlayerMoves);
    }
}

void HostWindow::playerArrived(const QByteArray& bytes) {
    const std::vector<protocol::PlayerEvent> events =
        m_game.receive(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    for (const protocol::PlayerEvent& event : events) {
        // The player's board changes nothing on the screen; our shots are judged against it.
        if (event.kind == protocol::PlayerEvent::Kind::Shot) {
            playerShot(event);
        }
    }
    c.pctHim->setEnabled(m_game.canFire());
}

void HostWindow::playerShot(const protocol::PlayerEvent& shot) {
    // Painted where the numbers say, whole, fractional or off the board, as the client paints
    // our reports.
    ui::showTheirShot(c, static_cast<float>(shot.X), static_cast<float>(shot.Y), shot.outcome);
    if (shot.outcome == game::IncomingOutcome::Kill && shot.lost) {
        Lose();
    }
}

void HostWindow::playerLeft() {
    m_game.disconnectPlayer();
    m_announcer.setState(net::HostState::Waiting);
    c.lblStatus->setText(texts::host::StatusPlayerLeft);
    c.cmdDisconnect->setEnabled(false);
    c.pctHim->setEnabled(false);
    showWaiting();
}

void HostWindow::cmdDisconnect_Click() {
    m_link.dropPlayer();
    m_game.disconnectPlayer();
    m_announcer.setState(net::HostState::Waiting);
    c.lblStatus->setText(texts::host::StatusDropped);
    c.cmdDisconnect->setEnabled(false);
    c.pctHim->setEnabled(false);
    showWaiting();
}

// The game line while nobody is connected.
void HostWindow::showWaiting() {
    if (m_game.result() != protocol::GameResult::Playing) {
        return; // the end stays
    }
    if (m_game.boardsExchanged()) {
        c.lblGame->setText(texts::host::PlayerGone);
    } else if (m_game.fleetPlaced()) {
        c.lblGame->setText(texts::host::WaitingForPlayer);
    } else {
        c.lblGame->setText(texts::PlaceShips);
    }
}

void HostWindow::pctHim_MouseDown(int /*button*/, int /*shift*/, float x, float y) {
    // Every button fires alike; the board takes clicks only while the move is ours.
    const game::Cell cell = game::cellAt(x, y);
    if (m_game.firedAt(cell)) {
        ui::showBox(this, QMessageBox::NoIcon, texts::host::AppTitle, texts::AlreadyFired);
        return;
    }
    const protocol::OurShot shot = m_game.fire(cell);
    if (shot.refusal != protocol::Refusal::None) {
        return; // the player left, or the move changed, while the click was on its way
    }
    ui::showOurShot(c, static_cast<float>(cell.X), static_cast<float>(cell.Y), shot.outcome);
    m_link.send({shot.report});
    c.lblStatus->setText(texts::StatusSent);
    if (shot.won) {
        Win();
    }
    c.pctHim->setEnabled(m_game.canFire());
}

void HostWindow::Win() {
    // NumberText keeps a blank for the sign, so two blanks stand before the digits.
    c.lblGame->setText(texts::WinPrefix +
                       QString::fromStdString(game::NumberText(m_game.shotsFired())) +
                       texts::WinSuffix);
    c.pctHim->setEnabled(false);
}

void HostWindow::Lose() {
    c.lblGame->setText(texts::YouLost);
    for (const game::Cell& cell : m_game.survivingPlayerCells()) {
        c.pctHim->FillCell(static_cast<float>(cell.X), static_cast<float>(cell.Y), game::ColorShip);
    }
}
