// The writes to one player, paced: each write goes out on its own, flushed at once, and at least
// the write gap after the one before, so that a client that reads one arrival as one message sees
// each apart. The host window and the computer opponent both write through one of these.
#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <deque>
#include <string>
#include <vector>

namespace net {

class TcpSocket;

class Outbox : public QObject {
    Q_OBJECT
public:
    // A whole game writes under a kilobyte; more than this unsent means the player stopped reading.
    static constexpr qint64 MaxUnsent = 64 * 1024;

    // `socket` must outlive the outbox or be let go with release().
    Outbox(TcpSocket* socket, std::chrono::milliseconds gap, qint64 maxUnsent = MaxUnsent,
           QObject* parent = nullptr);

    // Queues writes, in order, each its own write. The first goes out from the event loop, not
    // from here: a write to a connection the player has reset closes the socket at once, and the
    // caller must not learn of that in the middle of its own handler.
    void send(const std::vector<std::string>& writes);
    // Drops what is queued and writes nothing more to the socket.
    void release();
    bool empty() const { return m_queue.empty(); }

signals:
    // One write handed to the socket, for a log.
    void written(const std::string& bytes);
    // The socket holds more than `maxUnsent` bytes that the player has not taken.
    void stalled();

private:
    void writeNext();

    TcpSocket* m_socket;
    std::chrono::milliseconds m_gap;
    qint64 m_maxUnsent;
    std::deque<std::string> m_queue;
    QTimer m_gapTimer; // running: the last write was less than a gap ago, or one is due
};

} // namespace net
