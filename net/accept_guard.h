// Taking the connections that wait on a listening TcpListener, one at a time, for the host window,
// the opponent and the chat alike. When the program has no descriptor left, accept(2) fails before
// it looks at the queue, and the listener stays readable: a loop that only waits for it would try
// again at full speed, taking nobody, for as long as that lasts. So the guard holds a spare
// descriptor for that moment: given up to take the client first in the queue and close it at
// once, then taken again, so that the clients behind it are not left waiting; and a failure the
// spare cannot clear is tried again a while later.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <memory>

class QSocketNotifier;

namespace net {

class TcpListener;
class TcpSocket;

class AcceptGuard : public QObject {
    Q_OBJECT
public:
    // `listener` must outlive the guard.
    explicit AcceptGuard(TcpListener& listener, QObject* parent = nullptr);
    ~AcceptGuard() override;

    // Takes the connections of `listener`, which has just begun to listen; again after each
    // listen(). Before the listener is closed, stop().
    void start();
    // Takes no more connections; those waiting stay in the listener's queue.
    void stop();

    // The next connection waiting, as a connected socket that the caller owns; nullptr when none
    // waits or none can be taken for now (then it tries again shortly).
    std::unique_ptr<TcpSocket> acceptOne();

    enum class Refusal : std::uint8_t { Refused, NoneWaits, NoSpare };
    // Takes the connection first in the queue with the spare descriptor, and closes it.
    Refusal refuseOne();

    // After an accept that failed in a way the spare could not clear: soon enough that a client
    // hardly waits, late enough that a lasting failure does not keep the program busy.
    static constexpr std::chrono::milliseconds RetryAccept{100};

signals:
    // Connections wait: call acceptOne() until it gives nullptr. Raised from the event loop, not
    // from the notifier's own signal: a client that left and connects again at once must be seen
    // to leave first, so the end of its old connection, already in the system, is read before the
    // new one is taken.
    void waiting();
    void logged(const QString& line);

private:
    TcpListener& m_listener;
    std::unique_ptr<QSocketNotifier> m_notifier; // on the listener's descriptor while started
    // -1 while not held.
    int m_spare = -1;
    QTimer m_retry;
};

} // namespace net
