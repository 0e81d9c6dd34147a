#include "ui/hostwindow.h"

#include "net/tcp_socket.h"

#include "game/battle.h"
#include "game/placement.h"
#include "game/standard_fleet.h"
#include "net/lan_service.h"
#include "protocol/saved_text.h"
#include "store/atomic_file.h"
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
#include <sstream>
#include <string_view>

namespace {

// The host's one game waits for its player for as long as the window is open, and while it does,
// nobody from another address gets in.
net::KeptBounds hostKeptBounds() {
    net::KeptBounds bounds;
    bounds.total = 1;
    bounds.perAddress = 1;
    bounds.keepFor = std::nullopt;
    bounds.exclusive = true;
    return bounds;
}

net::SeatOptions hostSeatOptions(const protocol::ServerTimes& times) {
    net::SeatOptions options;
    options.times = times;
    // A person may think as long as they like: no idle limit. A game writes under a kilobyte,
    // so the host's player cannot fill the socket's buffers unless it stopped reading.
    options.readChunk = 64 * 1024;
    return options;
}

} // namespace

HostWindow::HostWindow(quint16 port, const protocol::ServerTimes& times, QWidget* parent)
    : QWidget(parent, ui::windowFlags()),
      m_controls(ui::buildWindow(
          this, {texts::host::AppTitle, texts::host::Label1,
                 ui::friendAddresses(ui::machineAddresses()).join(QStringLiteral(", ")),
                 texts::host::CmdListen})),
      m_gameLine(m_controls.lblGame), m_statusLine(m_controls.lblStatus),
      m_ownBoard(m_controls.pctMy), m_playerBoard(m_controls.pctHim),
      m_gameButton(m_controls.cmdGame), m_listenButton(m_controls.cmdConnect),
      m_dropButton(m_controls.cmdDisconnect), m_addressBox(m_controls.txtRemoteIp), m_port(port),
      m_seatOptions(hostSeatOptions(times)), m_guard(m_listener),
      m_game(std::make_unique<protocol::PlainSeatGame>()), m_kept(hostKeptBounds()),
      m_announcer(net::hostServiceName(), port), m_chat(protocol::chat::portAfter(port)) {
    // The host's own roles for the client's two controls of the address row.
    m_listenButton->setObjectName(QStringLiteral("cmdListen"));
    m_addressBox->setObjectName(QStringLiteral("txtLocalIp"));
    m_addressBox->setReadOnly(true); // selectable, to copy into a message to the friend
    m_addressBox->setCursorPosition(0);
    m_addressBox->setToolTip(texts::host::AddressHint);
    m_listenButton->setEnabled(false);
    m_dropButton->setEnabled(false);

    connect(m_gameButton, &QPushButton::clicked, this, &HostWindow::onGameButton);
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
    connect(&m_guard, &net::AcceptGuard::waiting, this, &HostWindow::acceptAll);
    // The chat's window, Ctrl+T; the window owns it.
    new ui::ChatWindow(this, m_statusLine, m_chat.link(), [this] {
        return m_seat != nullptr ? texts::chat::PlayerWithoutChat : texts::chat::NoPlayer;
    });

    // The host listens from the start. When it cannot, the box waits until the window shows,
    // and placing the fleet goes on around it.
    listen();
    if (!m_listener.isListening()) {
        QMetaObject::invokeMethod(this, &HostWindow::showListenFailure, Qt::QueuedConnection);
    }
}

void HostWindow::listen() {
    const int port = m_port;
    const bool already = m_listener.isListening();
    m_failure = m_listener.listen(net::IpAddress(), m_port); // every IPv4 and IPv6 address
    if (m_failure == net::ListenFailure::None) {
        if (!already) {
            m_guard.start();
        }
        m_announcer.start();
        m_statusLine->setText(texts::host::StatusListening);
        m_listenButton->setEnabled(false);
        return;
    }
    switch (m_failure) {
    case net::ListenFailure::NoRight:
        m_statusLine->setText(texts::host::statusNoRight(port));
        break;
    case net::ListenFailure::PortTaken:
        m_statusLine->setText(texts::host::statusPortTaken(port));
        break;
    case net::ListenFailure::None:
    case net::ListenFailure::NoSuchAddress:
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
    const int port = m_port;
    QString text;
    switch (m_failure) {
    case net::ListenFailure::None:
        return; // listening after all
    case net::ListenFailure::NoRight:
        text = texts::host::boxNoRight(port, QCoreApplication::applicationFilePath());
        break;
    case net::ListenFailure::PortTaken:
        text = texts::host::boxPortTaken(port);
        break;
    case net::ListenFailure::NoSuchAddress:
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

const protocol::ServerGame& HostWindow::game() const {
    if (m_seat != nullptr && m_seat->seatGame() != nullptr) {
        return m_seat->seatGame()->game();
    }
    if (m_game) {
        return m_game->game();
    }
    if (const protocol::SeatGame* kept = m_kept.oldest()) {
        return kept->game();
    }
    static const protocol::ServerGame none;
    return none;
}

void HostWindow::onGameButton() {
    if (game().result() != protocol::GameResult::Playing || game().fleetPlaced()) {
        playAgain();
        return;
    }
    startGame();
}

void HostWindow::startGame() {
    m_ownBoard->setEnabled(false);
    m_gameButton->setEnabled(false);
    game::GameState captured;
    game::captureBoard(captured, m_ownBoard->colorReader());
    if (m_seat != nullptr && m_seat->seatGame() != nullptr) {
        // The player got "Wait" and waits for us: "Ready" now, and it opens the battle.
        m_seat->placeFleet(captured.MyShips); // saved on the seat's news of it
        m_gameLine->setText(texts::host::PlayerMoves);
        return;
    }
    m_game->game().placeFleet(captured.MyShips);
    saveGame();
    showWaiting();
}

void HostWindow::acceptAll() {
    while (std::unique_ptr<net::TcpSocket> socket = m_guard.acceptOne()) {
        if (m_seat != nullptr) {
            // A player that left and connects again at once: its old connection's close, already
            // in the system, is read first, so that its game is kept for it.
            m_seat->readPendingClose();
        }
        if (m_seat != nullptr || !m_kept.admits(socket->peerAddress())) {
            // One player at a time, and a paused game only for the one who left it; anyone else
            // learns nothing but the close.
            socket->close();
            continue;
        }
        takePlayer(std::move(socket));
    }
}

void HostWindow::takePlayer(std::unique_ptr<net::TcpSocket> socket) {
    const bool returning = m_kept.holdsFor(socket->peerAddress());
    // Before the player hears from the game: it asks for the chat once it has.
    m_chat.admit(socket->peerAddress());
    m_seat = new net::ServerSeat(std::move(socket), std::move(m_game), m_kept, m_seatOptions, this);
    connect(m_seat, &net::ServerSeat::playerFired, this, &HostWindow::showPlayerShot);
    connect(m_seat, &net::ServerSeat::startedAnew, this, [this] {
        // The player came back with another fleet: a new game against ours.
        ui::showFreshBoards(m_controls, game().fleet());
        m_gameLine->setText(texts::newGame(texts::OpponentMoves)); // the player opens it
    });
    connect(m_seat, &net::ServerSeat::moveChanged, this, &HostWindow::followTheMove);
    connect(m_seat, &net::ServerSeat::gameChanged, this, &HostWindow::saveGame);
    connect(m_seat, &net::ServerSeat::closed, this,
            [this](net::ServerSeat::Close why) { onSeatClosed(why); });
    m_statusLine->setText(texts::StatusOpponentConnected);
    m_announcer.setState(net::HostState::Playing);
    m_dropButton->setEnabled(true);
    const protocol::ServerGame& now = game();
    if (now.result() == protocol::GameResult::Playing) {
        if (!now.fleetPlaced()) {
            m_gameLine->setText(texts::host::PlayerWaits);
        } else {
            m_gameLine->setText(returning ? texts::host::PlayerBack : texts::host::PlayerMoves);
            m_gameButton->setEnabled(false); // a paused or restored game goes on with its player
        }
    } // else the end stays on the game line; the player is sent nothing
    m_seat->open();
}

void HostWindow::followTheMove() {
    const bool ours = m_seat != nullptr && m_seat->canFire();
    m_playerBoard->setEnabled(ours);
    // Where placement left the focus, the fire keys would do nothing: they go to the board.
    if (ours && QApplication::focusWidget() == m_addressBox) {
        m_playerBoard->setFocus(Qt::OtherFocusReason);
    }
}

void HostWindow::showPlayerShot(const protocol::PlayerEvent& shot) {
    // Painted where the numbers say, whole, fractional or off the board, as the client paints
    // our reports.
    ui::showTheirShot(m_controls, static_cast<float>(shot.X), static_cast<float>(shot.Y),
                      shot.outcome);
    if (shot.lost) {
        ui::showLoss(m_controls, game().survivingPlayerCells());
        m_gameButton->setEnabled(true); // another game
        recordGame(false);
    }
}

// The player left, or we closed its connection: a game under way is kept for its return.
void HostWindow::onSeatClosed(net::ServerSeat::Close why) {
    m_chat.close();
    net::ServerSeat* seat = std::exchange(m_seat, nullptr);
    if (std::unique_ptr<protocol::SeatGame> left = seat->takeGame()) {
        m_game = std::move(left);
    }
    seat->deleteLater(); // not now: we are inside one of its signals
    m_announcer.setState(net::HostState::Waiting);
    switch (why) {
    case net::ServerSeat::Close::Dropped:
        m_statusLine->setText(texts::host::StatusDropped);
        break;
    case net::ServerSeat::Close::NoBoard:
        // Not a client of ours, or one that hangs; the slot is free again for the friend.
        m_statusLine->setText(texts::host::StatusSilentPlayerDropped);
        break;
    default:
        m_statusLine->setText(texts::host::StatusPlayerLeft);
        break;
    }
    m_dropButton->setEnabled(false);
    m_playerBoard->setEnabled(false);
    if (!m_kept.empty()) {
        m_gameButton->setEnabled(true); // drops the paused game for a new one
    }
    showWaiting();
}

void HostWindow::dropPlayer() {
    if (m_seat != nullptr) {
        m_seat->drop();
    }
}

// «Игра» after a win or a loss, or while a game waits for its player: the player goes, the game is
// forgotten, and the host places a fleet for the next game, which the next player opens as at the
// start.
void HostWindow::playAgain() {
    m_chat.close();
    if (net::ServerSeat* seat = std::exchange(m_seat, nullptr)) {
        seat->disconnect(this);
        seat->drop();
        seat->deleteLater();
    }
    m_announcer.setState(net::HostState::Waiting);
    m_kept.clear();
    m_game = std::make_unique<protocol::PlainSeatGame>();
    m_playerAddress = {};
    saveGame(); // cleared
    m_placedCount = 0;
    ui::showFreshBoards(m_controls, game::Grid{});
    m_playerBoard->setEnabled(false);
    m_gameButton->setEnabled(false);
    m_dropButton->setEnabled(false);
    m_ownBoard->setEnabled(true);
    m_ownBoard->setFocus(Qt::OtherFocusReason);
    m_gameLine->setText(texts::PlaceShips);
    if (m_listener.isListening()) {
        m_statusLine->setText(texts::host::StatusListening);
    }
}

// The game line while nobody is connected.
void HostWindow::showWaiting() {
    const protocol::ServerGame& now = game();
    if (now.result() != protocol::GameResult::Playing) {
        return; // the end stays
    }
    if (now.boardsExchanged()) {
        m_gameLine->setText(texts::host::PlayerGone);
    } else if (now.fleetPlaced()) {
        m_gameLine->setText(texts::host::WaitingForPlayer);
    } else {
        m_gameLine->setText(texts::PlaceShips);
    }
}

void HostWindow::fireAt(float x, float y) {
    const game::Cell cell = game::cellAt(x, y);
    if (game().firedAt(cell)) {
        ui::showBox(this, QMessageBox::NoIcon, texts::host::AppTitle, texts::AlreadyFired);
        return;
    }
    if (m_seat == nullptr) {
        return; // the player left while the click was on its way
    }
    const protocol::OurShot shot = m_seat->fire(cell);
    if (shot.refusal != protocol::Refusal::None) {
        return; // the move changed while the click was on its way
    }
    ui::showOurShot(m_controls, static_cast<float>(cell.X), static_cast<float>(cell.Y),
                    shot.outcome);
    m_statusLine->setText(texts::StatusSent);
    if (shot.won) {
        ui::showWin(m_controls, game().shotsFired());
        m_gameButton->setEnabled(true); // another game
        recordGame(true);
    }
    followTheMove();
}

// What outlives the window: the game in progress, saved whole after every change (the fleet
// placed, the boards exchanged, each shot of either side) and restored at the next start, kept
// for its player as after a dropped link; and the record of each finished game. Neither ever
// stops a game: a file that cannot be written or read costs a line on standard error.
namespace {

// The window's line of the game file, after the game's own: the player's address.
constexpr std::string_view AddressKey = "address";

net::IpAddress addressIn(const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    net::IpAddress address;
    while (std::getline(lines, line)) {
        const protocol::SavedLine entry = protocol::splitLine(line);
        if (entry.key == AddressKey) {
            address = net::IpAddress::parse(QString::fromStdString(entry.value))
                          .value_or(net::IpAddress());
        }
    }
    return address;
}

} // namespace

QString HostWindow::userGamePath() {
    return store::stateDirectory() + QStringLiteral("/host.game");
}

void HostWindow::keepGames(const QString& recordPath, const QString& gamePath) {
    m_recordPath = recordPath;
    m_gameFile.setPath(gamePath);
    restoreGame();
}

void HostWindow::restoreGame() {
    const std::optional<std::string> text = m_gameFile.read();
    if (!text || m_seat != nullptr) {
        return;
    }
    std::vector<protocol::ReplayedServerShot> replay;
    std::optional<protocol::ServerGame> restored = protocol::ServerGame::restored(*text, &replay);
    const net::IpAddress address = addressIn(*text);
    // A game under way is its player's, and waits for that address alone.
    if (!restored || restored->result() != protocol::GameResult::Playing ||
        (restored->boardsExchanged() && address.isNull())) {
        m_gameFile.complain(QStringLiteral("no game to restore in it"));
        return; // left as it is, for whoever wants to see why; the next game replaces it
    }
    m_gameFile.holds(*text);
    m_playerAddress = address;

    ui::showRestoredGame(m_controls, restored->fleet(), replay);
    auto seatGame = std::make_unique<protocol::PlainSeatGame>(std::move(*restored));
    if (seatGame->game().boardsExchanged()) {
        m_game.reset();
        m_kept.keep(address, std::move(seatGame));
    } else {
        m_game = std::move(seatGame); // any player may open it
    }
    m_ownBoard->setEnabled(false);
    m_playerBoard->setEnabled(false);
    m_gameButton->setEnabled(true); // drops it for a new game
    m_gameLine->setText(texts::host::GameRestored);
}

void HostWindow::saveGame() {
    if (m_gameFile.path().isEmpty()) {
        return;
    }
    const protocol::ServerGame& now = game();
    if (m_seat != nullptr && now.boardsExchanged()) {
        m_playerAddress = m_seat->address();
    }
    std::string text;
    if (now.result() == protocol::GameResult::Playing) {
        text = now.saved();
    }
    if (!text.empty() && !m_playerAddress.isNull()) {
        text += std::string(AddressKey) + ' ' + m_playerAddress.toString().toStdString() + '\n';
    }
    // A connection that changes nothing of the game writes nothing.
    m_gameFile.keep(text);
}

void HostWindow::recordGame(bool won) {
    if (m_recordPath.isEmpty()) {
        return;
    }
    store::FinishedGame game;
    game.finishedAt = QDateTime::currentDateTimeUtc();
    game.role = store::FinishedGame::Role::Host;
    game.opponent = m_seat != nullptr ? m_seat->address().toString() : QString();
    game.won = won;
    game.shots = this->game().shotsFired();
    game.theirShots = this->game().playerShots();
    // A record that cannot be written costs a line, never the game.
    if (const QString error = store::recordGame(game, m_recordPath); !error.isEmpty()) {
        std::fprintf(stderr, "veltarin-server: %s\n", qPrintable(error));
    }
}
