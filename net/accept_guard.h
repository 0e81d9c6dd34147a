// Taking the connections that wait on a listening QTcpServer, one at a time, for the host window
// and the opponent alike. Qt's own accepting keeps only the first error of its socket: after the
// queue has once been empty, a failure for want of descriptors reads as a passing one, and it
// tries again at full speed, taking nobody, for as long as it lasts. So the guard accepts itself,
// and holds a spare descriptor for that moment: given up to take the client first in the queue and
// close it at once, then taken again, so that the clients behind it are not left waiting.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <memory>

class QSocketNotifier;
class QTcpServer;
class QTcpSocket;

namespace net {

enum class ListenFailure : std::uint8_t {
    None,
    NoRight,   // the port is below 1024 and the program lacks the right to bind it
    PortTaken, // another program listens on the port
    Other,
};

// Listens on every IPv4 and IPv6 address of the machine, never through a proxy; None when
// listening (already or now).
ListenFailure listenOnEveryAddress(QTcpServer& server, quint16 port);

class AcceptGuard : public QObject {
    Q_OBJECT
public:
    // `server` must outlive the guard.
    explicit AcceptGuard(QTcpServer& server, QObject* parent = nullptr);
    ~AcceptGuard() override;

    // Takes over the accepting of `server`, which has just begun to listen.
    void start();

    // The next connection waiting, as a socket that the caller owns; nullptr when none waits or
    // none can be taken for now (then it tries again shortly).
    std::unique_ptr<QTcpSocket> acceptOne();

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
    int listenerDescriptor() const;

    QTcpServer& m_server;
    std::unique_ptr<QSocketNotifier> m_notifier;
    // -1 while not held.
    int m_spare = -1;
    QTimer m_retry;
};

} // namespace net
