// The client's one window: start-up and placement, then the link and the battle (connecting,
// incoming messages, firing, win and loss), and what outlives the window. The rules (what a shot
// is, when a ship sinks, when the game is won or lost, what to send) are protocol::ClientGame's;
// these handlers ask it and turn its answers into paint, label texts and enabled states.
//
// Reentrancy. Two message boxes spin nested event loops: the corner-rule box of placement
// and the "already fired here" box of the firing handler. Placement is over before the
// window can connect, so no message arrives inside the first. Messages that arrive while the
// second is open are handled at once, inside that loop, each once and in order: the firing
// handler has changed nothing before the box and does nothing after it, so no handler sees state
// change under its feet. The message handler itself never spins an event loop; should one ever
// do so, the connection holds back the bytes that come in meanwhile and delivers them after the
// handler returns, so the order still holds.
#include "ui/form1.h"

#include "game/battle.h"
#include "store/atomic_file.h"
#include "store/record.h"
#include "ui/boardcanvas.h"
#include "ui/chat_window.h"
#include "ui/host_list.h"
#include "ui/messagebox.h"
#include "ui/placement_click.h"
#include "ui/shot_painting.h"
#include "ui/texts.h"
#include "ui/window_layout.h"

#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>

#include <cstdio>

Form1::Form1(quint16 serverPort, QWidget* parent)
    : QWidget(parent, ui::windowFlags()), ws(serverPort),
      m_chat(ws, protocol::chat::portAfter(serverPort)) {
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
    connect(&ws, &net::Connection::connectedChanged, this, [this](bool connected) {
        // The server speaks first; until it does, the status line says the link is there.
        if (connected && lblStatus->text() == texts::StatusConnecting) {
            lblStatus->setText(texts::StatusConnected);
        }
    });

    // The hosts of the LAN under «IP сервера», while not connected (ui/host_list.h); the box
    // owns it.
    new ui::HostList(txtRemoteIp, ws);
    // The chat's window, Ctrl+T; the window owns it.
    new ui::ChatWindow(this, lblStatus, m_chat.link(), [] { return texts::chat::Unavailable; });

    Form_Load();
}

void Form1::setServerAddress(const QString& address) {
    txtRemoteIp->setText(address);
}

void Form1::buildControls() {
    // The cast picks the base that holds the controls, so the assignment replaces those pointers
    // and leaves the rest of the window alone.
    static_cast<ui::WindowControls&>(*this) = ui::buildWindow(
        this, {texts::AppTitle, texts::Label1, texts::DefaultServerAddress, texts::CmdConnect});
}

void Form1::Form_Load() {
    lblStatus->setText(texts::StatusReady);
    cmdDisconnect->setEnabled(false);
    // Stays off until cmdGame_Click, so that the fleet is recorded before a connection can be
    // asked for.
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

// The link and the battle.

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
    // After the end the server has nothing more to say: its close is no loss.
    lblStatus->setText(m_game.over()              ? texts::StatusClosedAfterGame
                       : m_game.heardFromServer() ? texts::StatusConnectionLost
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
            lblGame->setText(
                texts::newGame(m_game.ourMove() ? texts::YourMove : texts::OpponentMoves));
            break;
        }
    }
    saveGame();
}

void Form1::showOpponentReady(const protocol::ClientEvent& ready) {
    // Asked before «Соединиться» is disabled, which hands its focus on to the address box.
    const bool typed = QApplication::focusWidget() == txtRemoteIp;
    lblStatus->setText(texts::StatusOpponentConnected);
    cmdConnect->setEnabled(false);
    cmdDisconnect->setEnabled(true);
    if (!m_game.over()) {
        cmdGame->setEnabled(false); // a restored game goes on
    }
    lblGame->setText(texts::YourMove);
    pctHim->setEnabled(true);
    // The move is ours: the fire keys go to the opponent's board, not into the address box that
    // the connection was made from. Typed there, the address was a keyboard player's: the aim
    // shows.
    if (!m_game.over()) {
        pctHim->setFocus(typed ? Qt::TabFocusReason : Qt::OtherFocusReason);
    }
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
    // Two separate questions to the socket: a send that loses the connection on the way shows
    // the second text, not a stale first one.
    if (ws.isConnected()) {
        ws.send(shot.message);
        lblStatus->setText(texts::StatusSent);
    }
    if (!ws.isConnected()) {
        lblStatus->setText(texts::StatusConnectFirst);
    }
    // Saved once sent: a crash between the two leaves a shot that the server has and the saved
    // game has not, which the server's rule of counting each cell once makes harmless; the other
    // order would leave a hit that the server never counts, and a game that cannot end.
    saveGame();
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

// What outlives the window: the game in progress, saved whole after every change (the fleet
// placed, each arrival, each shot) and restored at the next start, and the record of each
// finished game. Neither ever stops a game: a file that cannot be written or read costs a line
// on standard error.
namespace {

void sayOnStandardError(const QString& line) {
    std::fprintf(stderr, "veltarin-client: %s\n", qPrintable(line));
}

// The window's lines of the game file, after the game's own: the address it was played with and
// the computer's level, if any.
const QString AddressKey = QStringLiteral("address ");
const QString LevelKey = QStringLiteral("level ");

} // namespace

QString Form1::userGamePath() {
    return store::stateDirectory() + QStringLiteral("/client.game");
}

void Form1::keepGames(const QString& recordPath, const QString& gamePath) {
    m_recordPath = recordPath;
    m_gameFile.setPath(gamePath);
    restoreGame();
}

void Form1::restoreGame() {
    const std::optional<std::string> text = m_gameFile.read();
    if (!text) {
        return;
    }
    std::vector<protocol::ReplayedShot> replay;
    std::optional<protocol::ClientGame> game = protocol::ClientGame::restored(*text, &replay);
    if (!game || game->over()) {
        m_gameFile.complain(QStringLiteral("no game to restore in it"));
        return; // left as it is, for whoever wants to see why; the next game replaces it
    }
    m_game = *game;
    m_gameFile.holds(*text);
    for (const QString& line : QString::fromStdString(*text).split(QLatin1Char('\n'))) {
        if (line.startsWith(AddressKey)) {
            m_address = line.mid(AddressKey.size()).trimmed();
            txtRemoteIp->setText(m_address);
        } else if (line.startsWith(LevelKey)) {
            bool ok = false;
            const int level = line.mid(LevelKey.size()).toInt(&ok);
            m_level = ok ? std::optional<int>(level) : std::nullopt;
        }
    }

    ui::showRestoredGame(*this, m_game.state().MyShips, replay);
    pctMy->setEnabled(false);
    pctHim->setEnabled(false);
    cmdConnect->setEnabled(true);
    cmdGame->setEnabled(true); // drops it for a new game
    lblGame->setText(texts::ClientGameRestored);
}

void Form1::saveGame() {
    if (m_gameFile.path().isEmpty()) {
        return;
    }
    std::string text;
    if (!m_game.over()) {
        text = m_game.saved();
    }
    if (!text.empty()) {
        const QString address = m_address.isEmpty() ? txtRemoteIp->text().trimmed() : m_address;
        text += (AddressKey + address + QLatin1Char('\n')).toStdString();
        if (m_level) {
            text += (LevelKey + QString::number(*m_level) + QLatin1Char('\n')).toStdString();
        }
    }
    // A "Ready" or a "Wait" changes nothing of the game, and nothing is written for it.
    m_gameFile.keep(text);
}

void Form1::recordGame(bool won) {
    if (m_recordPath.isEmpty()) {
        return;
    }
    store::FinishedGame game;
    game.finishedAt = QDateTime::currentDateTimeUtc();
    game.role = store::FinishedGame::Role::Client;
    game.opponent = m_address;
    game.level = m_level;
    game.won = won;
    game.shots = m_game.state().ShotCount;
    game.theirShots = m_game.theirShotCount();
    if (const QString error = store::recordGame(game, m_recordPath); !error.isEmpty()) {
        sayOnStandardError(error);
    }
}
