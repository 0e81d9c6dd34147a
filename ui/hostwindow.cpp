#include "ui/hostwindow.h"

#include "game/battle.h"
#include "game/placement.h"
#include "game/standard_fleet.h"
#include "net/lan_service.h"
#include "store/record.h"
#include "ui/boardcanvas.h"
#include "ui/chat_window.h"
#include "ui/machine_addresses.h"
#include "ui/messagebox.h"
#include "ui/placement_click.h"
#include "ui/shot_painting.h"
#include "ui/texts.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <string_view>

HostWindow::HostWindow(quint16 port, const protocol::ServerTimes& times, QWidget* parent)
    : QWidget(parent, ui::windowFlags()),
      m_controls(ui::buildWindow(
          this, {texts::host::AppTitle, texts::host::Label1,
                 ui::friendAddresses(ui::machineAddresses()).join(QStringLiteral(", ")),
                 texts::host::CmdListen})),
      m_gameLine(m_controls.lblGame), m_statusLine(m_controls.lblStatus),
      m_ownBoard(m_controls.pctMy), m_playerBoard(m_controls.pctHim),
      m_gameButton(m_controls.cmdGame), m_listenButton(m_controls.cmdConnect),
      m_dropButton(m_controls.cmdDisconnect), m_addressBox(m_controls.txtRemoteIp),
      m_link(port, times.gap), m_opening(times.boardWait, times.boardDeadline),
      m_announcer(net::hostServiceName(), port), m_chat(protocol::chat::portAfter(port)) {
    // The host's own roles for the client's two controls of the address row.
    m_listenButton->setObjectName(QStringLiteral("cmdListen"));
    m_addressBox->setObjectName(QStringLiteral("txtLocalIp"));
    m_addressBox->setReadOnly(true); // selectable, to copy into a message to the friend
    m_addressBox->setCursorPosition(0);
    m_addressBox->setToolTip(texts::host::AddressHint);
    m_listenButton->setEnabled(false);
    m_dropButton->setEnabled(false);

    connect(m_gameButton, &QPushButton::clicked, this, &HostWindow::startGame);
    // The box was shown once; a retry that fails again says so in the status line only.
    connect(m_listenButton, &QPushButton::clicked, this, &HostWindow::listen);
    connect(m_dropButton, &QPushButton::clicked, this, &HostWindow::dropPlayer);
    connect(m_ownBoard, &BoardCanvas::MouseDown, this,
            [this](int, int, float x, float y) { placeShipAt(x, y); });
    connect(m_ownBoard, &BoardCanvas::cellEntered, this,
            [this](int, int, float x, float y) { dragOver(x, y); });
    connect(new QShortcut(ui::randomFleetKey(), this), &QShortcut::activated, this,
            &HostWindow::layRandomFleet);
    // Every button fires alike; the board takes clicks only while the move is ours.
    connect(m_playerBoard, &BoardCanvas::MouseDown, this,
            [this](int, int, float x, float y) { fireAt(x, y); });
    connect(&m_link, &net::Listener::playerConnected, this, &HostWindow::onPlayerConnected);
    connect(&m_link, &net::Listener::arrived, this, &HostWindow::onPlayerBytes);
    connect(&m_link, &net::Listener::playerLeft, this, &HostWindow::onPlayerLeft);
    connect(&m_opening, &net::OpeningWatch::boardDue, this, [this] {
        send(m_game.sendBoard());
        followTheMove();
    });
    connect(&m_opening, &net::OpeningWatch::overdue, this, &HostWindow::onBoardOverdue);
    // The chat's window, Ctrl+T; the window owns it.
    new ui::ChatWindow(this, m_statusLine, m_chat.link(), [this] {
        return m_link.hasPlayer() ? texts::chat::PlayerWithoutChat : texts::chat::NoPlayer;
    });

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
        m_statusLine->setText(texts::host::StatusListening);
        m_listenButton->setEnabled(false);
        return;
    }
    switch (m_link.failure()) {
    case net::ListenFailure::NoRight:
        m_statusLine->setText(texts::host::statusNoRight(port));
        break;
    case net::ListenFailure::PortTaken:
        m_statusLine->setText(texts::host::statusPortTaken(port));
        break;
    case net::ListenFailure::None:
    case net::ListenFailure::Other:
        m_statusLine->setText(texts::host::statusListenFailed(port));
        break;
    }
    m_listenButton->setEnabled(true);
}

void HostWindow::showListenFailure() {
    if (windowHandle() == nullptr || !windowHandle()->isExposed()) {
        // The box centres on the window, so it waits until the window is in its place.
        QTimer::singleShot(50, this, &HostWindow::showListenFailure);
        return;
    }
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

void HostWindow::placeShipAt(float x, float y) {
    const game::PlacementClick click =
        game::placeShipCell(m_placedCount, x, y, m_controls.pctMy->colorReader());
    m_drag = game::dragFrom(click);
    if (ui::showPlacement(this, m_controls, click)) {
        startGame();
    }
}

void HostWindow::dragOver(float x, float y) {
    const game::PlacementClick step =
        game::dragOver(m_drag, m_placedCount, x, y, m_controls.pctMy->colorReader());
    if (ui::showPlacement(this, m_controls, step)) {
        startGame();
    }
}

void HostWindow::layRandomFleet() {
    // The board takes clicks exactly while placement is open.
    if (!m_ownBoard->isEnabled()) {
        return;
    }
    const game::Grid fleet = ui::drawRandomFleet();
    m_placedCount = game::FleetCells;
    ui::showLaidFleet(m_controls, fleet);
}

void HostWindow::startGame() {
    if (m_game.result() != protocol::GameResult::Playing) {
        playAgain();
        return;
    }
    m_ownBoard->setEnabled(false);
    m_gameButton->setEnabled(false);
    game::GameState captured;
    game::captureBoard(captured, m_ownBoard->colorReader());
    const protocol::ServerGame::Writes writes = m_game.placeFleet(captured.MyShips);
    if (writes.empty()) {
        showWaiting();
        return;
    }
    send(writes);
    m_gameLine->setText(texts::host::PlayerMoves); // the waiting player opens the battle
}

void HostWindow::onPlayerConnected() {
    // Before the player hears from the game: it asks for the chat once it has.
    m_chat.admit(m_link.lastPlayerAddress());
    const bool returning = m_game.boardsExchanged();
    send(m_game.connectPlayer());
    m_statusLine->setText(texts::StatusOpponentConnected);
    m_announcer.setState(net::HostState::Playing);
    m_dropButton->setEnabled(true);
    if (m_game.result() != protocol::GameResult::Playing) {
        return; // the end stays on the game line; the player is sent nothing
    }
    if (!m_game.fleetPlaced()) {
        m_gameLine->setText(texts::host::PlayerWaits);
    } else {
        m_gameLine->setText(returning ? texts::host::PlayerBack : texts::host::PlayerMoves);
    }
}

void HostWindow::onPlayerBytes(const QByteArray& bytes) {
    const std::vector<protocol::PlayerEvent> events =
        m_game.receive(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    for (const protocol::PlayerEvent& event : events) {
        if (event.kind == protocol::PlayerEvent::Kind::Shot) {
            showPlayerShot(event);
        } else if (event.newGame) {
            // The player came back with another fleet: a new game against ours.
            ui::showFreshBoards(m_controls, m_game.fleet());
            m_gameLine->setText(texts::newGame(texts::OpponentMoves)); // the player opens it
        }
        // Any other board changes nothing on the screen; our shots are judged against it.
    }
    send(m_game.takeWrites());
    followTheMove();
}

void HostWindow::followTheMove() {
    const bool ours = m_game.canFire();
    m_playerBoard->setEnabled(ours);
    // Where placement left the focus, the fire keys would do nothing: they go to the board.
    if (ours && QApplication::focusWidget() == m_addressBox) {
        m_playerBoard->setFocus(Qt::OtherFocusReason);
    }
}

void HostWindow::send(const protocol::ServerGame::Writes& writes) {
    m_link.send(writes);
    m_opening.follow(m_game);
}

void HostWindow::showPlayerShot(const protocol::PlayerEvent& shot) {
    // Painted where the numbers say, whole, fractional or off the board, as the client paints
    // our reports.
    ui::showTheirShot(m_controls, static_cast<float>(shot.X), static_cast<float>(shot.Y),
                      shot.outcome);
    if (shot.lost) {
        ui::showLoss(m_controls, m_game.survivingPlayerCells());
        m_link.clearReservation();
        m_gameButton->setEnabled(true); // another game
        recordGame(false);
    }
}

void HostWindow::onPlayerLeft() {
    m_chat.close();
    m_opening.stop();
    m_game.disconnectPlayer();
    m_announcer.setState(net::HostState::Waiting);
    keepForThePlayer();
    m_statusLine->setText(texts::host::StatusPlayerLeft);
    m_dropButton->setEnabled(false);
    m_playerBoard->setEnabled(false);
    showWaiting();
}

void HostWindow::dropPlayer() {
    m_chat.close();
    m_opening.stop();
    m_link.dropPlayer();
    m_game.disconnectPlayer();
    m_announcer.setState(net::HostState::Waiting);
    keepForThePlayer();
    m_statusLine->setText(texts::host::StatusDropped);
    m_dropButton->setEnabled(false);
    m_playerBoard->setEnabled(false);
    showWaiting();
}

// A player that had "Ready" and sent no board: not a client of ours, or one that hangs; the slot
// is free again for the friend.
void HostWindow::onBoardOverdue() {
    m_chat.close();
    m_opening.stop();
    m_link.dropPlayer();
    m_announcer.setState(net::HostState::Waiting);
    m_game.disconnectPlayer();
    m_statusLine->setText(texts::host::StatusSilentPlayerDropped);
    m_dropButton->setEnabled(false);
    m_playerBoard->setEnabled(false);
    showWaiting();
}

// A game paused mid-way is the player's who left it: nobody else may take it over.
void HostWindow::keepForThePlayer() {
    if (m_game.boardsExchanged() && m_game.result() == protocol::GameResult::Playing) {
        m_link.reserveFor(m_link.lastPlayerAddress());
    }
}

// «Игра» after a win or a loss: the player goes, and the host places a fleet for the next game,
// which the next player opens as at the start.
void HostWindow::playAgain() {
    m_chat.close();
    m_opening.stop();
    m_link.dropPlayer();
    m_announcer.setState(net::HostState::Waiting);
    m_link.clearReservation();
    m_game = protocol::ServerGame{};
    m_placedCount = 0;
    ui::showFreshBoards(m_controls, game::Grid{});
    m_playerBoard->setEnabled(false);
    m_gameButton->setEnabled(false);
    m_dropButton->setEnabled(false);
    m_ownBoard->setEnabled(true);
    m_ownBoard->setFocus(Qt::OtherFocusReason);
    m_gameLine->setText(texts::PlaceShips);
    if (m_link.isListening()) {
        m_statusLine->setText(texts::host::StatusListening);
    }
}

// The game line while nobody is connected.
void HostWindow::showWaiting() {
    if (m_game.result() != protocol::GameResult::Playing) {
        return; // the end stays
    }
    if (m_game.boardsExchanged()) {
        m_gameLine->setText(texts::host::PlayerGone);
    } else if (m_game.fleetPlaced()) {
        m_gameLine->setText(texts::host::WaitingForPlayer);
    } else {
        m_gameLine->setText(texts::PlaceShips);
    }
}

void HostWindow::fireAt(float x, float y) {
    const game::Cell cell = game::cellAt(x, y);
    if (m_game.firedAt(cell)) {
        ui::showBox(this, QMessageBox::NoIcon, texts::host::AppTitle, texts::AlreadyFired);
        return;
    }
    const protocol::OurShot shot = m_game.fire(cell);
    if (shot.refusal != protocol::Refusal::None) {
        return; // the player left, or the move changed, while the click was on its way
    }
    ui::showOurShot(m_controls, static_cast<float>(cell.X), static_cast<float>(cell.Y),
                    shot.outcome);
    send({shot.report});
    m_statusLine->setText(texts::StatusSent);
    if (shot.won) {
        ui::showWin(m_controls, m_game.shotsFired());
        m_link.clearReservation();
        m_gameButton->setEnabled(true); // another game
        recordGame(true);
    }
    m_playerBoard->setEnabled(m_game.canFire());
}

void HostWindow::recordGame(bool won) {
    if (m_recordPath.isEmpty()) {
        return;
    }
    store::FinishedGame game;
    game.finishedAt = QDateTime::currentDateTimeUtc();
    game.role = store::FinishedGame::Role::Host;
    game.opponent = m_link.lastPlayerAddress().toString();
    game.won = won;
    game.shots = m_game.shotsFired();
    game.theirShots = m_game.playerShots();
    // A record that cannot be written costs a line, never the game.
    if (const QString error = store::recordGame(game, m_recordPath); !error.isEmpty()) {
        std::fprintf(stderr, "veltarin-server: %s\n", qPrintable(error));
    }
}
