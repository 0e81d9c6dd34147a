// The two clocks of an opening on the server's side, for a player that has had "Ready": our board
// goes out after the board wait if the player's has not come (a client may wait for ours first),
// and a player whose board has not come by the deadline is dropped, so that a silent connection
// cannot hold a game's slot. The host window and the opponent each keep one per player.
#pragma once

#include "protocol/pacing.h"

#include <QObject>
#include <QTimer>

#include <chrono>

namespace protocol {
class ServerGame;
}

namespace net {

class OpeningWatch : public QObject {
    Q_OBJECT
public:
    explicit OpeningWatch(std::chrono::milliseconds boardWait = protocol::BoardWait,
                          std::chrono::milliseconds deadline = protocol::BoardDeadline,
                          QObject* parent = nullptr);

    // Called after every step of the game: starts both clocks once the game waits for the
    // player's board, and stops them once it no longer does.
    void follow(const protocol::ServerGame& game);
    // The same for an opening whose game is not settled yet: `waiting` for the player's board,
    // ours sent or not.
    void watch(bool waiting, bool boardSent);
    void stop();

signals:
    void boardDue();
    void overdue();

private:
    QTimer m_boardWait;
    QTimer m_deadline;
    bool m_watching = false;
};

} // namespace net
