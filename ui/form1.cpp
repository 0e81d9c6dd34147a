#include "ui/form1.h"

#include "game/placement.h"
#include "ui/boardcanvas.h"
#include "ui/host_list.h"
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

    // The hosts of the LAN under «IP сервера», while not connected (ui/host_list.h); the box
    // owns it.
    new ui::HostList(txtRemoteIp, ws);

    Form_Load();
}

void Form1::buildControls() {
    static_cast<ui::WindowControls&>(*this) = ui::buildWindow(
        this, {texts::AppTitle, texts::Label1, texts::DefaultServerAddress, texts::CmdConnect});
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
    if (ui::placeOnClick(this, *this, st.PlacedCount, x, y)) {
        cmdGame_Click();
    }
}

void Form1::cmdGame_Click() {
    pctMy->setEnabled(false);
    cmdGame->setEnabled(false);
    cmdConnect->setEnabled(true);
    game::captureBoard(st, pctMy->colorReader());
    lblGame->setText(texts::GameStarted);
}
