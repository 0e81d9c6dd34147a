#include "net/accept_guard.h"

#include "net/tcp_listener.h"
#include "net/tcp_socket.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace net {

namespace {

int openSpare() {
    return ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

} // namespace

AcceptGuard::AcceptGuard(TcpListener& listener, QObject* parent)
    : QObject(parent), m_listener(listener) {
    m_retry.setSingleShot(true);
    m_retry.setInterval(RetryAccept);
    connect(&m_retry, &QTimer::timeout, this, [this] {
        if (m_spare < 0) {
            m_spare = openSpare();
        }
        if (m_notifier) {
            m_notifier->setEnabled(true);
        }
    });
}

AcceptGuard::~AcceptGuard() {
    if (m_spare >= 0) {
        ::close(m_spare);
    }
}

void AcceptGuard::start() {
    stop();
    if (!m_listener.isListening()) {
        return;
    }
    m_notifier = std::make_unique<QSocketNotifier>(m_listener.descriptor(), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] {
        m_notifier->setEnabled(false);
        QMetaObject::invokeMethod(this, &AcceptGuard::waiting, Qt::QueuedConnection);
    });
    if (m_spare < 0) {
        m_spare = openSpare();
    }
}

void AcceptGuard::stop() {
    m_notifier.reset();
    m_retry.stop();
}

std::unique_ptr<TcpSocket> AcceptGuard::acceptOne() {
    if (!m_notifier || m_listener.descriptor() != m_notifier->socket()) {
        return nullptr;
    }
    const int listener = m_listener.descriptor();
    for (;;) {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0) {
            return std::make_unique<TcpSocket>(fd);
        }
        switch (errno) {
        case EAGAIN:
            m_notifier->setEnabled(true);
            return nullptr;
        // A client that left while queued, or an error of its connection, which accept(2) says
        // to take as none.
        case EINTR:
        case ECONNABORTED:
        case EPROTO:
        case ENETDOWN:
        case ENOPROTOOPT:
        case EHOSTDOWN:
        case ENONET:
        case EHOSTUNREACH:
        case EOPNOTSUPP:
        case ENETUNREACH:
            continue;
        case EMFILE:
        case ENFILE:
        case ENOBUFS:
        case ENOMEM:
            // The system says so before it looks at the queue: the spare finds whether a client
            // waits there.
            switch (refuseOne()) {
            case Refusal::Refused:
                continue;
            case Refusal::NoneWaits:
                m_notifier->setEnabled(true);
                return nullptr;
            case Refusal::NoSpare:
                break;
            }
            [[fallthrough]];
        default:
            // Trying again at once would fail again at once.
            emit logged(QStringLiteral("cannot accept a client: ") + std::strerror(errno));
            m_retry.start();
            return nullptr;
        }
    }
}

AcceptGuard::Refusal AcceptGuard::refuseOne() {
    if (m_spare < 0) {
        return Refusal::NoSpare;
    }
    // No descriptor is left for the client first in the queue: it is closed at once, as a client
    // beyond the bound on games is, rather than left waiting there with every client behind it.
    ::close(m_spare);
    const int client = ::accept4(m_listener.descriptor(), nullptr, nullptr, SOCK_CLOEXEC);
    const bool refused = client >= 0;
    if (refused) {
        ::close(client);
        emit logged(QStringLiteral("a client refused: no file descriptor left for it"));
    }
    m_spare = openSpare();
    return refused ? Refusal::Refused : Refusal::NoneWaits;
}

} // namespace net
