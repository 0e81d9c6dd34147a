// One connection of the opponent: a seat (net::ServerSeat) whose cells the computer picks, after
// a thinking pause so that a person can follow. Lives as the Server's child until its seat closes.
#pragma once

#include "net/kept_games.h"
#include "net/server_seat.h"
#include "opponent/session.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <memory>

class QTcpSocket;

namespace opponent {

class ComputerSeat : public QObject {
    Q_OBJECT
public:
    ComputerSeat(std::unique_ptr<QTcpSocket> socket, std::unique_ptr<Session> fresh,
                 net::KeptGames& kept, const net::SeatOptions& seat,
                 std::chrono::milliseconds think, QObject* parent = nullptr);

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
    void log(const QString& what) { emit logged(m_peer + ' ' + what); }

    net::ServerSeat* m_seat; // our child
    std::chrono::milliseconds m_think;
    std::chrono::milliseconds m_gap;
    QString m_peer;
    QTimer m_step;
    ThinkPace m_pace;
};

} // namespace opponent
