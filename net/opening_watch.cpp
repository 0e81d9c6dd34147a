#include "net/opening_watch.h"

#include "protocol/server_game.h"

namespace net {

OpeningWatch::OpeningWatch(std::chrono::milliseconds boardWait, std::chrono::milliseconds deadline,
                           QObject* parent)
    : QObject(parent), m_boardWait(this), m_deadline(this) {
    // Precise: a coarse timer may fire up to 5 % early, before the player's board could come.
    m_boardWait.setSingleShot(true);
    m_boardWait.setTimerType(Qt::PreciseTimer);
    m_boardWait.setInterval(boardWait);
    m_deadline.setSingleShot(true);
    m_deadline.setTimerType(Qt::PreciseTimer);
    m_deadline.setInterval(deadline);
    connect(&m_boardWait, &QTimer::timeout, this, &OpeningWatch::boardDue);
    connect(&m_deadline, &QTimer::timeout, this, &OpeningWatch::overdue);
}

void OpeningWatch::follow(const protocol::ServerGame& game) {
    watch(game.awaitingPlayerBoard(), game.boardSent());
}

void OpeningWatch::watch(bool waiting, bool boardSent) {
    if (waiting == m_watching) {
        return; // a player repeating itself must not postpone either clock
    }
    m_watching = waiting;
    if (waiting) {
        if (!boardSent) {
            m_boardWait.start();
        }
        m_deadline.start();
    } else {
        stop();
    }
}

void OpeningWatch::stop() {
    m_watching = false;
    m_boardWait.stop();
    m_deadline.stop();
}

} // namespace net
