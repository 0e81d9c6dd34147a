#include "ui/form1.h"

#include "ui/boardcanvas.h"
#include "ui/host_list.h"
#include "ui/placement_click.h"
#include "ui/shot_painting.h"
#include "ui/texts.h"
#include "ui/window_layout.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>

Form1::Form1(quint16 serverPort, QWidget* parent)
    : QWidget(parent, ui::windowFlags()), ws(serverPort) {
    buildControls();

    connect(cmdGame, &QPushButton::clicked, this, &Form1::cmdGame_Click);
    connect(cmdConnect, &QPushButton::clicked, this, &Form1::cmdConnect_Click);
    connect(cmdDisconnect, &QPushButton::clicked, this, &Form1::cmdDisconnect_Click);
    connect(pctMy, &BoardCanvas::MouseDown, this, &Form1::pctMy_MouseDown);
    connect(pctMy, &BoardCanvas::cellEntered, this, &Form1::pctMy_DragOver);
    connect(new QShortcut(ui::randomFleetKey(), this), &QShortcut::activated, this,
            &Form1::layRandomFleet);
    connect(pctHim, &BoardCanvas::MouseDown, this, &Form1::pctHim_MouseDown);
    connect(txtRemoteIp, &QLineEdit::returnPressed, this, &Form1::txtRemoteIp_Return);
    connect(&ws, &net::Connection::dataArrival, this, &Form1::ws_DataArrival);
    connect(&ws, &net::Connection::connectFailed, this, &Form1::ws_ConnectFailed);
    connect(&ws, &net::Connection::connectionLost, this, &Form1::ws_ConnectionLost);

    // The hosts of the LAN under «IP сервера», while not connected (ui/host_list.h); the box
    // owns it.
    new ui::HostList(txtRemoteIp, ws);

    Form_Load();
}

void Form1::setServerAddress(const QString& address) {
    txtRemoteIp->setText(address);
}

void Form1::buildControls() {
    static_cast<ui::WindowControls&>(*this) = ui::buildWindow(
        this, {texts::AppTitle, texts::Label1, texts::DefaultServerAddress, texts::CmdConnect});
}

void Form1::Form_Load() {
    lblStatus->setText(texts::StatusReady);
    cmdDisconnect->setEnabled(false);
    cmdConnect->setEnabled(false);
    // The game record starts with no cell placed, no board text, every count at 0 and the
    // result "0" (protocol::ClientGame).
}

void Form1::pctMy_MouseDown(int, int, float x, float y) {
    const game::PlacementClick click = m_game.placeShipCell(x, y, pctMy->colorReader());
    m_drag = game::dragFrom(click);
    if (ui::showPlacement(this, *this, click)) {
        cmdGame_Click();
    }
}

void Form1::pctMy_DragOver(int, int, float x, float y) {
    if (ui::showPlacement(this, *this, m_game.dragOver(m_drag, x, y, pctMy->colorReader()))) {
        cmdGame_Click();
    }
}

void Form1::layRandomFleet() {
    // The board takes clicks exactly while placement is open.
    if (!pctMy->isEnabled()) {
        return;
    }
    const game::Grid fleet = ui::drawRandomFleet();
    m_game.layFleet(fleet);
    ui::showLaidFleet(*this, fleet);
}

void Form1::cmdGame_Click() {
    // Once the fleet is placed, the button takes another game: after the end, or in place of a
    // restored one.
    if (m_game.over() || !m_game.state().MyBoardText.empty()) {
        playAgain();
        return;
    }
    pctMy->setEnabled(false);
    cmdGame->setEnabled(false);
    cmdConnect->setEnabled(true);
    m_game.startGame(pctMy->colorReader());
    lblGame->setText(texts::GameStarted);
    saveGame();
}

void Form1::playAgain() {
    // The server keeps a finished game to itself; the next connection begins the next one.
    const bool connected = ws.isConnected();
    ws.close();
    m_game = protocol::ClientGame{};
    ui::showFreshBoards(*this, game::Grid{});
    pctHim->setEnabled(false);
    cmdGame->setEnabled(false);
    cmdConnect->setEnabled(false);
    cmdDisconnect->setEnabled(false);
    pctMy->setEnabled(true);
    pctMy->setFocus(Qt::OtherFocusReason);
    lblGame->setText(texts::PlaceShips);
    if (connected) {
        lblStatus->setText(texts::StatusDisconnected);
    }
    saveGame(); // the dropped game is cleared
}
