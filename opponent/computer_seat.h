// One connection of the opponent: a seat (net::ServerSeat) whose cells the computer picks, after
// a thinking pause so that a person can follow. Lives as the Server's child until its seat closes.
//
// With game files it keeps its game on disk (GameFiles): each of our shots is saved before its
// report can leave, and what the client sent at the end of the event loop's turn, so that a flood
// read in one turn is one write.
#pragma once

#include "net/kept_games.h"
#include "net/server_seat.h"
#include "opponent/session.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <memory>

namespace opponent {

class GameFiles;

class ComputerSeat : public QObject {
    Q_OBJECT
public:
    // `files`: where the game is kept on disk; null: nowhere.
    ComputerSeat(std::unique_ptr<net::TcpSocket> socket, std::unique_ptr<Session> fresh,
                 net::KeptGames& kept, const net::SeatOptions& seat,
                 std::chrono::milliseconds think, GameFiles* files = nullptr,
                 QObject* parent = nullptr);
    ~ComputerSeat() override;

    void open() { m_seat->open(); }
    net::ServerSeat& seat() { return *m_seat; }

signals:
    void logged(const QString& line);
    // The game's line: the peer, the result and the shots of each side.
    void gameFinished(const QString& line);
    // The connection closed; the object goes later.
    void closed();

private:
    Session* session();
    void arm();
    void onStep();
    void saveSoon();
    void saveNow();
    void log(const QString& what) { emit logged(m_peer + ' ' + what); }

    net::ServerSeat* m_seat; // our child
    std::chrono::milliseconds m_think;
    std::chrono::milliseconds m_gap;
    QString m_peer;
    QTimer m_step;
    ThinkPace m_pace;
    GameFiles* m_files;
    // The game the seat plays, and after the close the one it kept: the fresh one until a kept
    // one is taken up. Owned by the seat, then by the kept games.
    Session* m_game;
    QTimer m_save; // what the client sent, saved at the end of the turn
};

} // namespace opponent
