// One connection's game on the server's side, whoever plays it: the host window, where a person
// picks the cells, drives one seat; the opponent, where the computer does, drives many. The seat
// holds everything of the connection between the socket and the game:
// - the stream decoder, which cuts the player's bytes into the messages that the game takes, with
//   a report whose row may yet get its "0" held for protocol::ReportHold;
// - the outbox, which paces our writes and says when the player stops reading;
// - the opening's clocks (OpeningWatch), and the idle limit;
// - the close, for whatever reason, after which a game in progress goes to the kept games.
//
// Which game the connection plays. With no game kept for the player's address, it plays the
// fresh game the driver gave. With one kept, it says "Ready" and waits for the player's board, for
// only the board tells a returning player from another one at the same address: the board of a
// kept game takes that game up; another board plays the fresh game, and the kept one stays for its
// owner. A driver that has no fresh game to give (the host, whose one game is kept) has the seat
// close the connection of another board. Should the player wait for our board instead of sending
// its own first, the seat settles at the board wait for the fresh game, or without one for the
// game last kept from the address, which then goes on only with its own board.
#pragma once

#include "net/ip_address.h"
#include "net/kept_games.h"
#include "net/opening_watch.h"
#include "protocol/decoder.h"
#include "protocol/pacing.h"
#include "protocol/seat_game.h"
#include "protocol/server_game.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace net {

class Outbox;
class TcpSocket;

struct SeatOptions {
    protocol::ServerTimes times;
    // No traffic either way for this long: closed. Zero: no limit.
    std::chrono::milliseconds idle{0};
    // More than this written and not taken by the player: it stopped reading, and is closed.
    qint64 maxUnsent = 64 * 1024;
    // Bytes taken from the socket at a time, so that a flood is read in slices and the event
    // loop keeps running between them.
    qint64 readChunk = 16 * 1024;
};

class ServerSeat : public QObject {
    Q_OBJECT
public:
    enum class Close : std::uint8_t {
        ByPlayer,   // the player closed the connection
        Broken,     // a socket error
        NotReading, // the outbox stalled
        Idle,       // nothing either way for SeatOptions::idle
        NoBoard,    // no board by the opening's deadline
        NotItsGame, // another board than the kept game's, and no fresh game to give
        Dropped,    // by the driver
    };

    // Takes over `socket`, connected. `fresh`: the game for a player that no kept game is for;
    // null when the driver has none to give. Nothing is sent before open().
    ServerSeat(std::unique_ptr<TcpSocket> socket, std::unique_ptr<protocol::SeatGame> fresh,
               KeptGames& kept, const SeatOptions& options, QObject* parent = nullptr);
    ~ServerSeat() override;

    // Sends the opening; the driver connects to the signals first.
    void open();

    // The game being played; until the player's board has settled which, the fresh one (null
    // when there is none).
    protocol::SeatGame* seatGame() { return m_game.get(); }
    const protocol::SeatGame* seatGame() const { return m_game.get(); }
    // A game kept for this address waits for the player's board to tell whether it is theirs.
    bool choosing() const { return m_choosing; }
    bool isClosed() const { return m_closed; }
    // After the close: the game, when it was not kept (ended, or no board came). Null otherwise.
    std::unique_ptr<protocol::SeatGame> takeGame();

    // Our fleet is complete (the host's, placed while its player waits).
    void placeFleet(const game::Grid& fleet);
    // Fires our shot and sends its report.
    protocol::OurShot fire(game::Cell cell);
    // The move is ours in a game under way on this connection.
    bool canFire() const;
    void drop(Close why = Close::Dropped);

    // Reads now what the player sent before a close that waits in the system unread, and so the
    // close itself: the game is then kept (or over) before a new connection from its address looks
    // for one. A close that came after the event loop last looked at the sockets is read by it
    // only in a later turn, after that connection was taken.
    void readPendingClose();

    const IpAddress& address() const { return m_address; }
    quint16 peerPort() const { return m_peerPort; }
    const protocol::StreamDecoder& decoder() const { return m_decoder; }

signals:
    // Bytes as they came and as they went, for a log.
    void arrived(const QByteArray& bytes);
    void written(const std::string& bytes);
    // The player's board came and settled the game: one kept for it goes on (`resumed`), or the
    // fresh one begins.
    void gameBegan(bool resumed);
    // The player came back to the game with another fleet, and the game began anew against ours.
    void startedAnew();
    // A report of the player's that counted.
    void playerFired(const protocol::PlayerEvent& shot);
    // canFire() changed.
    void moveChanged(bool ours);
    // What the game saves changed (protocol::ServerGame::saved()): a board or a report of the
    // player's counted, our shot went out, or our fleet was placed; before the signals that tell
    // of it. For a driver that keeps its game on disk.
    void gameChanged();
    void gameEnded(protocol::GameResult result);
    // The connection is closed; `kept`: the game went to the kept games for the player's return.
    // Raised once, from the event loop or from drop(); the driver deletes the seat later.
    void closed(ServerSeat::Close why, bool kept);

private:
    void onRead();
    void take(std::vector<std::string>& messages);
    // The player's board came while choosing: settles the game. False when the connection closes.
    bool choose(const std::string& board);
    void settleWithoutBoard();
    void send(const std::vector<std::string>& writes);
    void afterStep();
    void close(Close why);
    bool closeWaits() const;

    TcpSocket* m_socket; // our child
    std::unique_ptr<protocol::SeatGame> m_game;
    KeptGames& m_kept;
    SeatOptions m_options;
    Outbox* m_outbox; // our child
    OpeningWatch m_opening;
    protocol::StreamDecoder m_decoder;
    QTimer m_hold; // a report held for its row's "0"
    QTimer m_idle;
    IpAddress m_address;
    quint16 m_peerPort = 0;
    bool m_choosing = false;
    // Settled on a kept game before the player's board came: only its own board goes on.
    bool m_checkBoard = false;
    bool m_boardCame = false;
    bool m_canFire = false;
    bool m_closed = false;
    bool m_reading = false;
};

} // namespace net
