#include "ui/form1.h"

#include "game/cell.h"
#include "game/placement.h"
#include "ui/boardcanvas.h"
#include "ui/messagebox.h"
#include "ui/texts.h"
#include "ui/windowparts.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

Form1::Form1(quint16 serverPort, QWidget* parent)
    : QWidget(parent, ui::windowFlags()), ws(serverPort) {
    buildControls();

    connect(cmdGame, &QPushButton::clicked, this, &Form1::cmdGame_Click);
    connect(cmdConnect, &QPushButton::clicked, this, &Form1::cmdConnect_Click);
    connect(cmdDisconnect, &QPushButton::clicked, this, &Form1::cmdDisconnect_Click);
    connect(pctMy, &BoardCanvas::MouseDown, this, &Form1::pctMy_MouseDown);
    connect(pctHim, &BoardCanvas::MouseDown, this, &Form1::pctHim_MouseDown);
    connect(txtRemoteIp, &QLineEdit::returnPressed, this, &Form1::txtRemoteIp_Return);
    connect(&ws, &net::Connection::dataArrival, this, &Form1::ws_DataArrival);
    connect(&ws, &net::Connection::connectFailed, this, &Form1::ws_ConnectFailed);
    connect(&ws, &net::Connection::connectionLost, this, &Form1::ws_ConnectionLost);

    Form_Load();
}

void Form1::buildControls() {
    const ui::WindowControls c = ui::buildWindow(
        this, {texts::AppTitle, texts::Label1, texts::DefaultServerAddress, texts::CmdConnect});
    Label1 = c.Label1;
    Label2 = c.Label2;
    Label3 = c.Label3;
    Label4 = c.Label4;
    Label5 = c.Label5;
    Shape1 = c.Shape1;
    Shape2 = c.Shape2;
    lblGame = c.lblGame;
    lblStatus = c.lblStatus;
    pctMy = c.pctMy;
    pctHim = c.pctHim;
    cmdGame = c.cmdGame;
    cmdConnect = c.cmdConnect;
    cmdDisconnect = c.cmdDisconnect;
    txtRemoteIp = c.txtRemoteIp;
}

void Form1::Form_Load() {
    lblStatus->setText(texts::StatusReady);
    cmdDisconnect->setEnabled(false);
    cmdConnect->setEnabled(false);
    st.PlacedCount = 0;
    st.MyBoardText.clear();
    st.HitsOnHim = 0;
    st.HitsOnMe = 0;
    // A whole string, not a literal: GCC 12 warns falsely on assigning a short literal.
    st.LastResult = std::string("0");
    st.ShotCount = 0;
}

void Form1::pctMy_MouseDown(int, int, float x, float y) {
    switch (ui::placeShipCell(*pctMy, st.PlacedCount, x, y)) {
    case ui::Placement::Refused:
        ui::showBox(this, QMessageBox::Critical, texts::AppTitle, texts::BadPlacement);
        return;
    case ui::Placement::FleetComplete:
        cmdGame->setEnabled(true);
        lblGame->setText(texts::AllShipsPlaced);
        cmdGame_Click();
        return;
    case ui::Placement::Removed:
    case ui::Placement::Placed:
    case ui::Placement::Nothing:
        return;
    }
}

void Form1::cmdGame_Click() {
    pctMy->setEnabled(false);
    cmdGame->setEnabled(false);
    cmdConnect->setEnabled(true);
    game::captureBoard(st, pctMy->colorReader());
    lblGame->setText(texts::GameStarted);
}
