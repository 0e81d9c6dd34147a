#include "net/port_probe.h"

#include <QTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace net {

PortProbe::PortProbe(QObject* parent) : QObject(parent) {}

PortProbe::~PortProbe() {
    abort();
}

void PortProbe::abort() {
    ++m_try;
    m_writable.reset();
    if (m_socket >= 0) {
        ::close(m_socket);
        m_socket = -1;
    }
}

void PortProbe::tryPort(quint16 port) {
    abort();
    m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int result =
        m_socket < 0
            ? -1
            : ::connect(m_socket, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    if (result != 0 && m_socket >= 0 && errno == EINPROGRESS) {
        m_writable = std::make_unique<QSocketNotifier>(m_socket, QSocketNotifier::Write);
        connect(m_writable.get(), &QSocketNotifier::activated, this, [this] {
            int error = 0;
            socklen_t size = sizeof error;
            finish(::getsockopt(m_socket, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0);
        });
        return;
    }
    // Loopback mostly answers at once; the answer still comes on the event loop, as later ones.
    const bool taken = result == 0;
    QTimer::singleShot(0, this, [this, attempt = m_try, taken] {
        if (attempt == m_try) {
            finish(taken);
        }
    });
}

void PortProbe::finish(bool taken) {
    abort();
    if (taken) {
        emit answered();
    } else {
        emit silent();
    }
}

} // namespace net

// Its own meta-object code, here rather than in the library's one file of them all, so that a
// program that uses this class links none of the others (the solo window: none of Qt Network).
#include "moc_port_probe.cpp"
