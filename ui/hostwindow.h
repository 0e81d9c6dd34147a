// The host's one window: a person plays the server's side of a game against a friend's client.
// It has the client's controls in the client's places, built from the same parts; the address
// row shows this machine's addresses, and «Слушать» stands where the client has «Соединиться».
// The game is protocol::ServerGame's and the link net::Listener's; the slots here turn their
// outcomes into paint, label texts and enabled states.
#pragma once

#include "game/placement.h"
#include "net/chat_channel.h"
#include "net/listener.h"
#include "net/opening_watch.h"
#include "net/service_announcer.h"
#include "protocol/pacing.h"
#include "protocol/port.h"
#include "protocol/server_game.h"
#include "ui/window_layout.h"

#include <QWidget>

#include <cstdint>

class HostWindow : public QWidget {
    Q_OBJECT
public:
    // `port` is the port listened on: the product passes protocol::ServerPort, tests a free port
    // and, to run faster, shorter times.
    explicit HostWindow(quint16 port = protocol::ServerPort,
                        const protocol::ServerTimes& times = {}, QWidget* parent = nullptr);

    // For tests: the game and the link, read-only views.
    // Adds each finished game to the record of games at `path`; empty, as until this is called:
    // none.
    void keepRecordIn(const QString& path) { m_recordPath = path; }
    const protocol::ServerGame& game() const { return m_game; }
    const net::Listener& listener() const { return m_link; }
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
    void onPlayerConnected();
    void onPlayerBytes(const QByteArray& bytes);
    void showPlayerShot(const protocol::PlayerEvent& shot);
    void onPlayerLeft();
    void onBoardOverdue();
    // Writes to the player, and follows the opening's clocks after every step of the game.
    void send(const protocol::ServerGame::Writes& writes);
    // «Поле противника» takes shots exactly while the move is the host's.
    void followTheMove();
    void dropPlayer();
    void fireAt(float x, float y);
    void showWaiting();
    void keepForThePlayer();
    void playAgain();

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

    protocol::ServerGame m_game;
    net::Listener m_link;
    net::OpeningWatch m_opening;
    // The announcement on the LAN while listening: waiting, or in a game while a player is there.
    net::ServiceAnnouncer m_announcer;
    // The chat with the player, on the port after the game's, while the game has one.
    net::ChatHost m_chat;
    std::int16_t m_placedCount = 0;
    // What dragging on «Ваше поле» does, as its last press decided.
    game::DragMode m_drag = game::DragMode::None;
    QString m_recordPath;

    void recordGame(bool won);
};
