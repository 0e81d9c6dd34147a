// The link and the battle: connecting, incoming messages, firing, win and loss. The rules (what a
// shot is, when a ship sinks, when the game is won or lost, what to send) are
// protocol::ClientGame's; these handlers ask it and turn its answers into paint, label texts and
// enabled states.
//
// Reentrancy. Two message boxes spin nested event loops: the corner-rule box of placement
// (form1.cpp) and the "already fired here" box of the firing handler. Placement is over before the
// window can connect, so no message arrives inside the first. Messages that arrive while the
// second is open are handled at once, inside that loop, each once and in order: the firing
// handler has changed nothing before the box and does nothing after it, so no handler sees state
// change under its feet. The message handler itself never spins an event loop; should one ever
// do so, the connection holds back the bytes that come in meanwhile and delivers them after the
// handler returns, so the order still holds.
#include "game/battle.h"
#include "ui/boardcanvas.h"
#include "ui/form1.h"
#include "ui/messagebox.h"
#include "ui/shot_painting.h"
#include "ui/texts.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

void Form1::cmdConnect_Click() {
    // The server's first message tells the window it is there; a failure is reported by the
    // connection (ws_ConnectFailed). Meanwhile the status line says that an attempt is on.
    if (ws.connectTo(txtRemoteIp->text().trimmed())) {
        m_address = txtRemoteIp->text().trimmed();
        m_game.connectionEnded(); // whatever connection there was gave way to the attempt
        lblStatus->setText(texts::StatusConnecting);
    }
}

void Form1::txtRemoteIp_Return() {
    // Return in the address box is a press of «Соединиться», only while that button takes one.
    if (cmdConnect->isEnabled()) {
        cmdConnect->click();
    }
}

void Form1::ws_ConnectFailed() {
    // The buttons stay as they are: «Соединиться» is still there for the next attempt.
    m_game.connectionEnded();
    lblStatus->setText(texts::StatusConnectFailed);
}

void Form1::ws_ConnectionLost() {
    // A server that closes before its first message did not take us as its player.
    lblStatus->setText(m_game.heardFromServer() ? texts::StatusConnectionLost
                                                : texts::StatusNotAccepted);
    m_game.connectionEnded();
    // The dead link needs no «Разъединиться»: connecting again is the way on.
    cmdDisconnect->setEnabled(false);
    cmdConnect->setEnabled(true);
    if (m_game.underWay()) {
        pctHim->setEnabled(false);
        lblGame->setText(texts::LinkLost);
    }
}

void Form1::cmdDisconnect_Click() {
    ws.close();
    m_game.connectionEnded();
    lblStatus->setText(texts::StatusDisconnected);
    cmdDisconnect->setEnabled(false);
    cmdConnect->setEnabled(true);
}

void Form1::ws_DataArrival(const std::vector<std::string>& messages) {
    for (const protocol::ClientEvent& event : m_game.receive(messages)) {
        switch (event.kind) {
        case protocol::ClientEvent::Kind::Ready:
            showOpponentReady(event);
            break;
        case protocol::ClientEvent::Kind::Wait:
            lblGame->setText(texts::WaitForOpponent);
            break;
        case protocol::ClientEvent::Kind::TheirShot:
            showTheirShot(event);
            break;
        case protocol::ClientEvent::Kind::NewGame:
            // The server began anew with another fleet: nothing of the old game stands.
            ui::showFreshBoards(*this, m_game.state().MyShips);
            cmdGame->setEnabled(false);
            lblGame->setText(texts::OpponentNewGame);
            break;
        }
    }
    saveGame();
}

void Form1::showOpponentReady(const protocol::ClientEvent& ready) {
    lblStatus->setText(texts::StatusOpponentConnected);
    cmdConnect->setEnabled(false);
    cmdDisconnect->setEnabled(true);
    if (!m_game.over()) {
        cmdGame->setEnabled(false); // a restored game goes on
    }
    lblGame->setText(texts::YourMove);
    pctHim->setEnabled(true);
    if (!ready.send.empty()) {
        ws.send(ready.send);
    }
}

void Form1::showTheirShot(const protocol::ClientEvent& shot) {
    // Painted where the numbers say, whole, fractional or off the board.
    ui::showTheirShot(*this, static_cast<float>(shot.X), static_cast<float>(shot.Y), shot.outcome);
    if (shot.outcome == game::ShotOutcome::Miss) {
        pctHim->setEnabled(true);
    } else if (shot.outcome == game::ShotOutcome::Kill && shot.lost) {
        Lose();
    }
}

void Form1::pctHim_MouseDown(int /*button*/, int /*shift*/, float x, float y) {
    // Every button fires alike; the board takes clicks only while the move is ours.
    const protocol::ClientShot shot = m_game.fire(x, y);
    switch (shot.refusal) {
    case protocol::ClientShot::Refusal::AlreadyFired:
        ui::showBox(this, QMessageBox::NoIcon, texts::AppTitle, texts::AlreadyFired);
        return;
    case protocol::ClientShot::Refusal::NoOpponent:
        // Nothing is judged before the opponent's board is here: it would be judged against no
        // board, or never reach the opponent.
        lblStatus->setText(texts::StatusConnectFirst);
        return;
    case protocol::ClientShot::Refusal::NotOurMove:
    case protocol::ClientShot::Refusal::OffBoard:
        return;
    case protocol::ClientShot::Refusal::None:
        break;
    }
    vistrel(shot);
    saveGame();
    // Two separate questions to the socket: a send that loses the connection on the way shows
    // the second text, not a stale first one.
    if (ws.isConnected()) {
        ws.send(shot.message);
        lblStatus->setText(texts::StatusSent);
    }
    if (!ws.isConnected()) {
        lblStatus->setText(texts::StatusConnectFirst);
    }
}

void Form1::vistrel(const protocol::ClientShot& shot) {
    ui::showOurShot(*this, static_cast<float>(shot.cell.X), static_cast<float>(shot.cell.Y),
                    shot.outcome);
    if (shot.outcome == game::ShotOutcome::Miss) {
        pctHim->setEnabled(false);
    } else if (shot.won) {
        Win();
    }
}

void Form1::Win() {
    ui::showWin(*this, m_game.state().ShotCount);
    cmdGame->setEnabled(true); // another game
    recordGame(true);
}

void Form1::Lose() {
    ui::showLoss(*this, m_game.survivingShips());
    cmdGame->setEnabled(true); // another game
    recordGame(false);
}
