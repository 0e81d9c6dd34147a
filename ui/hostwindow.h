// The host's one window: a person plays the server's side of a game against a friend's client.
// It has the client's controls in the client's places, built from the same parts; the address
// row shows this machine's addresses, and «Слушать» stands where the client has «Соединиться».
// The host is one driver of the server's seat (net::ServerSeat), whose cells its person picks:
// one player at a time, and a paused game kept for its player alone (net::KeptGames, exclusive),
// whom the address and the board tell. The slots here turn the seat's news into paint, label texts
// and enabled states.
#pragma once

#include "game/placement.h"
#include "net/accept_guard.h"
#include "net/chat_channel.h"
#include "net/ip_address.h"
#include "net/kept_games.h"
#include "net/server_seat.h"
#include "net/service_announcer.h"
#include "net/tcp_listener.h"
#include "protocol/pacing.h"
#include "protocol/port.h"
#include "protocol/seat_game.h"
#include "protocol/server_game.h"
#include "store/kept_text.h"
#include "ui/window_layout.h"

#include <QWidget>

#include <cstdint>
#include <memory>

class HostWindow : public QWidget {
    Q_OBJECT
public:
    // `port` is the port listened on: the product passes protocol::ServerPort, tests a free port
    // and, to run faster, shorter times.
    explicit HostWindow(quint16 port = protocol::ServerPort,
                        const protocol::ServerTimes& times = {}, QWidget* parent = nullptr);

    // Keeps what outlives the window: each finished game as a row of the record at `recordPath`,
    // and the game in progress, after every change, in the file `gamePath`, whose game (if any)
    // is restored at once, kept for its player as after a dropped link. Called before a player
    // connects; an empty path keeps nothing there, as the window does until this is called.
    void keepGames(const QString& recordPath, const QString& gamePath);
    // The user's game file: host.game in the state folder (store::stateDirectory()).
    static QString userGamePath();
    // For tests: the game wherever it is (played, kept for its player, or waiting for one), the
    // link and the seat, read-only views.
    const protocol::ServerGame& game() const;
    bool isListening() const { return m_listener.isListening(); }
    bool hasPlayer() const { return m_seat != nullptr; }
    const net::ServerSeat* seat() const { return m_seat; }
    net::ChatHost& chat() { return m_chat; }

private:
    // Listening, and the one box when it fails.
    void listen();
    void showListenFailure();

    // Placement and the game start.
    void placeShipAt(float x, float y);
    // The pointer, held down since a press on «Ваше поле», entered another cell.
    void dragOver(float x, float y);
    // Ctrl+R: a random fleet in place of what the board holds, while placement is open.
    void layRandomFleet();
    void startGame();

    // The player and the battle.
    void acceptAll();
    void takePlayer(std::unique_ptr<net::TcpSocket> socket);
    void showPlayerShot(const protocol::PlayerEvent& shot);
    void onSeatClosed(net::ServerSeat::Close why);
    // «Поле противника» takes shots exactly while the move is the host's.
    void followTheMove();
    void dropPlayer();
    void fireAt(float x, float y);
    void showWaiting();
    // «Игра»: starts the game while placing; once the fleet is out (the end, a paused game, a
    // restored one) it drops the game for a new one.
    void onGameButton();
    void playAgain();

    // What outlives the window: the game saved after every change, a restored one shown, and a
    // finished one recorded.
    void restoreGame();
    void saveGame();
    void recordGame(bool won);

    ui::WindowControls m_controls;
    // The controls by their roles in this window.
    QLabel* m_gameLine;
    QLabel* m_statusLine;
    BoardCanvas* m_ownBoard;
    BoardCanvas* m_playerBoard;
    QPushButton* m_gameButton;
    QPushButton* m_listenButton;
    QPushButton* m_dropButton;
    QLineEdit* m_addressBox;

    quint16 m_port;
    net::SeatOptions m_seatOptions;
    net::TcpListener m_listener;
    net::AcceptGuard m_guard;
    net::ListenFailure m_failure = net::ListenFailure::None;
    // The one game is in exactly one of three places: played by the seat, kept for its player,
    // or here, while nobody plays it.
    std::unique_ptr<protocol::SeatGame> m_game;
    net::KeptGames m_kept;
    net::ServerSeat* m_seat = nullptr; // our child while a player is connected
    // The announcement on the LAN while listening: waiting, or in a game while a player is there.
    net::ServiceAnnouncer m_announcer;
    // The chat with the player, on the port after the game's, while the game has one.
    net::ChatHost m_chat;
    std::int16_t m_placedCount = 0;
    // What dragging on «Ваше поле» does, as its last press decided.
    game::DragMode m_drag = game::DragMode::None;
    QString m_recordPath;
    store::KeptText m_gameFile{QStringLiteral("veltarin-server")};
    // The game's player, whom a saved game is kept for; none before its board came.
    net::IpAddress m_playerAddress;
};
