// The client's one window: its controls, the game and every event handler.
// This window's own naming convention: a control's name begins with its kind, cmd a push button,
// pct a board surface, lbl a label, txt a text box; a handler is the control's name and its
// event (cmdConnect_Click, pctMy_MouseDown); static labels are numbered (Label1 … Label5), and
// the window's procedures have short names (vistrel, Win, Lose). The mixed casing sets these
// names apart from the rest of the code.
#pragma once

#include "game/placement.h"
#include "game/state.h"
#include "net/chat_channel.h"
#include "net/connection.h"
#include "protocol/client_game.h"
#include "protocol/port.h"
#include "store/kept_text.h"

#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "ui/window_layout.h"

// The controls are the members of ui::WindowControls (Label1 … txtRemoteIp), built by the parts
// the host window shares.
class Form1 : public QWidget, private ui::WindowControls {
    Q_OBJECT
public:
    // `serverPort` is the port connected to: the product passes protocol::ServerPort, tests a free
    // loopback port.
    explicit Form1(quint16 serverPort = protocol::ServerPort, QWidget* parent = nullptr);
    // Puts `address` in «IP сервера», as the command line's address argument asks.
    void setServerAddress(const QString& address);
    // The level of the computer opponent this game is played against, as the window for playing
    // the computer starts the client; none for any other server.
    void setComputerLevel(std::optional<int> level) { m_level = level; }
    // Keeps what outlives the window: each finished game as a row of the record at `recordPath`,
    // and the game in progress, after every change, in the file `gamePath`, whose game (if any)
    // is restored at once. An empty path keeps nothing there, as the window does until this is
    // called.
    void keepGames(const QString& recordPath, const QString& gamePath);
    // The user's game file: client.game in the state folder (store::stateDirectory()).
    static QString userGamePath();

    // For tests: the game state record, read-only, and the connection itself, which tests reach
    // into (its socket, its connect timeout).
    const game::GameState& gameState() const { return m_game.state(); }
    net::Connection& connection() { return ws; }
    net::ChatLink& chatLink() { return m_chat.link(); }

private:
    // Layout and start-up.
    void buildControls();
    void Form_Load();

    // Placement and the game start.
    void pctMy_MouseDown(int button, int shift, float x, float y);
    // The pointer, held down since a press on «Ваше поле», entered another cell.
    void pctMy_DragOver(int button, int shift, float x, float y);
    // Ctrl+R: a random fleet in place of what the board holds, while placement is open.
    void layRandomFleet();
    void cmdGame_Click();
    // «Игра» after a win or a loss: the connection goes, and placement begins again.
    void playAgain();

    // The link and the battle.
    void cmdConnect_Click();
    void cmdDisconnect_Click();
    void txtRemoteIp_Return();
    void ws_DataArrival(const std::vector<std::string>& messages);
    void showOpponentReady(const protocol::ClientEvent& ready);
    void showTheirShot(const protocol::ClientEvent& shot);
    void ws_ConnectFailed();
    void ws_ConnectionLost();
    void pctHim_MouseDown(int button, int shift, float x, float y);
    // Shows the judged shot: its paint, the game line, the move passed on a miss, the win.
    void vistrel(const protocol::ClientShot& shot);
    void Win();
    void Lose();

    // What outlives the window: the game saved after every change, a restored one shown, and a
    // finished one recorded.
    void restoreGame();
    void saveGame();
    void recordGame(bool won);

    // The game's rules and record; the handlers ask it and show its answers.
    protocol::ClientGame m_game;
    // What dragging on «Ваше поле» does, as its last press decided.
    game::DragMode m_drag = game::DragMode::None;
    net::Connection ws;
    // The chat beside the game, to the port after the server's, while ws is connected.
    net::ChatClient m_chat;

    std::optional<int> m_level;
    QString m_recordPath;
    store::KeptText m_gameFile{QStringLiteral("veltarin-client")};
    QString m_address; // connected to last, for the saved game and the record
};
