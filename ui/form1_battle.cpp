// The link and the battle: connecting, incoming messages, firing, win and loss. The rules (what a
// shot is, when a ship sinks, when the game is won or lost) live in game/ and the message forms
// in net/; these handlers only turn their outcomes into paint, label texts and enabled states.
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
#include "game/colors.h"
#include "game/numbertext.h"
#include "protocol/messages.h"
#include "ui/boardcanvas.h"
#include "ui/form1.h"
#include "ui/messagebox.h"
#include "ui/texts.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

void Form1::cmdConnect_Click() {
    // A success shows nothing: the server's first message tells the window it is there. A
    // failure is reported by the connection (ws_ConnectFailed).
    ws.connectTo(txtRemoteIp->text().trimmed());
}

void Form1::txtRemoteIp_Return() {
    // Return in the address box is a press of «Соединиться», only while that button takes one.
    if (cmdConnect->isEnabled()) {
        cmdConnect->click();
    }
}

void Form1::ws_ConnectFailed() {
    // The buttons stay as they are: «Соединиться» is still there for the next attempt.
    lblStatus->setText(texts::StatusConnectFailed);
}

void Form1::ws_ConnectionLost() {
    lblStatus->setText(texts::StatusConnectionLost);
}

void Form1::cmdDisconnect_Click() {
    ws.close();
    lblStatus->setText(texts::StatusDisconnected);
    cmdDisconnect->setEnabled(false);
    cmdConnect->setEnabled(true);
}

void Form1::ws_DataArrival(const std::vector<std::string>& messages) {
    // A peer that reads one arrival as one message could not take apart two boards sent in one
    // burst; so the board goes out once per arrival however many "Ready" it holds.
    bool boardSent = false;
    for (const std::string& message : messages) {
        handleMessage(message, boardSent);
    }
}

void Form1::handleMessage(const std::string& message, bool& boardSent) {
    switch (protocol::classify(message)) {
    case protocol::MessageKind::Board:
        game::storeOpponentBoard(st, protocol::readBoard(message));
        return;
    case protocol::MessageKind::Ready:
        lblStatus->setText(texts::StatusOpponentConnected);
        cmdConnect->setEnabled(false);
        cmdDisconnect->setEnabled(true);
        lblGame->setText(texts::YourMove);
        pctHim->setEnabled(true);
        if (!boardSent) {
            ws.send(st.MyBoardText);
            boardSent = true;
        }
        return;
    case protocol::MessageKind::Wait:
        lblGame->setText(texts::WaitForOpponent);
        return;
    case protocol::MessageKind::Shot:
        break;
    }

    // The opponent's shot report. It is trusted as it stands: the cell is painted where the
    // numbers say, whole, fractional or off the board, and the letter counts whatever the own
    // fleet has there.
    if (message.empty()) {
        return;
    }
    const protocol::ShotReport report = protocol::readShotReport(message);
    if (!report.readable) {
        // Not a report after all; the letter is all that can be taken from it.
        st.LastResult = std::string(1, report.letter);
        return;
    }
    const game::IncomingResolution result = game::applyIncomingReport(st, report.letter);
    ui::showTheirShot(*this, static_cast<float>(report.X), static_cast<float>(report.Y),
                      result.outcome);
    if (result.outcome == game::IncomingOutcome::Miss) {
        pctHim->setEnabled(true);
    } else if (result.outcome == game::IncomingOutcome::Kill && result.lost) {
        Lose();
    }
}

void Form1::pctHim_MouseDown(int /*button*/, int /*shift*/, float x, float y) {
    // Every button fires alike; whose move it is, is carried by pctHim being enabled at all.
    const game::Cell cell = game::cellAt(x, y);
    st.ShotPos[1] = static_cast<float>(cell.X);
    st.ShotPos[2] = static_cast<float>(cell.Y);
    if (!game::Grid::onBoard(cell.X, cell.Y)) {
        return; // the board delivers only points on it; a stray one must not index the grids
    }
    if (st.HimShots(cell.X, cell.Y) == 1) {
        ui::showBox(this, QMessageBox::NoIcon, texts::AppTitle, texts::AlreadyFired);
        return;
    }
    ++st.ShotCount;
    vistrel(cell.X, cell.Y);
    st.HimShots(cell.X, cell.Y) = 1;
    const std::string message = protocol::ShotMessage(st.LastResult.back(), cell.X, cell.Y);
    // Two separate questions to the socket: a send that loses the connection on the way shows
    // the second text, not a stale first one.
    if (ws.isConnected()) {
        ws.send(message);
        lblStatus->setText(texts::StatusSent);
    }
    if (!ws.isConnected()) {
        lblStatus->setText(texts::StatusConnectFirst);
    }
}

void Form1::vistrel(int X, int Y) {
    const game::ShotResolution result = game::resolveShot(st, X, Y);
    ui::showOurShot(*this, static_cast<float>(X), static_cast<float>(Y), result.outcome);
    if (result.outcome == game::ShotOutcome::Miss) {
        pctHim->setEnabled(false);
    } else if (result.outcome == game::ShotOutcome::Kill && result.won) {
        Win();
    }
}

void Form1::Win() {
    // NumberText keeps a blank for the sign, so two blanks stand before the digits.
    lblGame->setText(texts::WinPrefix + QString::fromStdString(game::NumberText(st.ShotCount)) +
                     texts::WinSuffix);
    pctHim->setEnabled(false);
}

void Form1::Lose() {
    lblGame->setText(texts::YouLost);
    for (const game::Cell& cell : game::survivingShips(st)) {
        pctHim->FillCell(static_cast<float>(cell.X), static_cast<float>(cell.Y), game::ColorShip);
        pctHim->setCellState(cell, game::CellState::ShipShown);
    }
}
