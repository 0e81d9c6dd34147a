// The socket's life: Unconnected, then HostLookup (a name only) and Connecting, Connected, and
// Closing while close() waits for its bytes to go out. Every path back to Unconnected goes
// through end(), which releases the descriptor first and raises the signals last, so that a
// handler finds the socket settled and may connect it again; after each signal the socket checks
// that it still exists and still holds the same connection (m_attempt) before it goes on.
#include "net/tcp_socket.h"

#include <QMetaObject>
#include <QPointer>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace net {

namespace {

// Most bytes asked of the system in one recv(2): a large read buffer fills in steps, and is never
// allocated whole before the bytes are there.
constexpr qint64 RecvStep = 64 * 1024;

// Reads of unread bytes that a graceful close throws away before close(2): with bytes unread the
// system answers the close with a reset, which destroys the bytes still on their way to the peer.
// Bounded, so that a peer that floods cannot hold the close.
constexpr int DiscardReads = 16;

// The addresses `host` stands for, in the order the system prefers them; with `numericOnly`, only
// when `host` is an address written out ("192.168.0.5", "fe80::1%eth0").
std::vector<IpAddress> addressesOf(const std::string& host, bool numericOnly) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = numericOnly ? AI_NUMERICHOST : 0;
    addrinfo* found = nullptr;
    std::vector<IpAddress> addresses;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0) {
        return addresses;
    }
    for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
        const IpAddress address = IpAddress::fromSockaddr(a->ai_addr, a->ai_addrlen);
        if (!address.isNull() &&
            std::find(addresses.begin(), addresses.end(), address) == addresses.end()) {
            addresses.push_back(address);
        }
    }
    ::freeaddrinfo(found);
    return addresses;
}

quint16 portOf(const sockaddr_storage& address) {
    if (address.ss_family == AF_INET) {
        return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    }
    if (address.ss_family == AF_INET6) {
        return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    }
    return 0;
}

TcpSocket::Error connectError(int error) {
    return error == ECONNREFUSED ? TcpSocket::Error::ConnectionRefused : TcpSocket::Error::Network;
}

TcpSocket::Error brokenError(int error) {
    return error == ECONNRESET || error == EPIPE ? TcpSocket::Error::RemoteHostClosed
                                                 : TcpSocket::Error::Network;
}

void applyLowDelay(int descriptor, bool on) {
    const int value = on ? 1 : 0;
    ::setsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &value, sizeof value);
}

} // namespace

// What a name lookup's thread shares with the socket that started it. The thread hands its answer
// to `owner` under the mutex; release() clears `owner` under the same mutex, so an answer never
// reaches a socket that is gone, and the socket ignores one that is not its current m_lookup.
struct TcpSocket::Lookup {
    std::mutex mutex;
    TcpSocket* owner = nullptr;
};

TcpSocket::TcpSocket(QObject* parent) : QObject(parent) {}

TcpSocket::TcpSocket(int descriptor, QObject* parent) : QObject(parent) {
    if (descriptor < 0) {
        return;
    }
    m_descriptor = descriptor;
    const int flags = ::fcntl(descriptor, F_GETFL);
    ::fcntl(descriptor, F_SETFL, (flags < 0 ? 0 : flags) | O_NONBLOCK);
    ::fcntl(descriptor, F_SETFD, FD_CLOEXEC);
    sockaddr_storage peer{};
    socklen_t size = sizeof peer;
    if (::getpeername(descriptor, reinterpret_cast<sockaddr*>(&peer), &size) == 0) {
        m_peerAddress = IpAddress::fromSockaddr(reinterpret_cast<const sockaddr*>(&peer), size);
        m_peerPort = portOf(peer);
    }
    m_state = State::Connected;
    watch();
}

TcpSocket::~TcpSocket() {
    release();
}

void TcpSocket::startOver(quint16 port) {
    release();
    m_readBuffer.clear();
    m_writeBuffer.clear();
    m_written = 0;
    m_peerAddress = {};
    m_peerPort = 0;
    m_port = port;
}

void TcpSocket::connectToHost(const QString& host, quint16 port) {
    startOver(port);
    if (host.contains(QChar(0))) {
        // The system would read the name only up to the zero.
        m_state = State::HostLookup;
        failLater(Error::HostNotFound);
        emit stateChanged(m_state);
        return;
    }
    const std::string name = host.toStdString();
    m_candidates = addressesOf(name, true);
    if (!m_candidates.empty()) {
        m_state = State::Connecting;
        connectNext(0);
        // The signal last: its handler may already abort or re-use the socket.
        emit stateChanged(m_state);
        return;
    }
    m_state = State::HostLookup;
    auto lookup = std::make_shared<Lookup>();
    lookup->owner = this;
    m_lookup = lookup;
    try {
        std::thread([lookup, name] {
            std::vector<IpAddress> found = addressesOf(name, false);
            const std::lock_guard lock(lookup->mutex);
            if (TcpSocket* owner = lookup->owner) {
                QMetaObject::invokeMethod(
                    owner,
                    [owner, lookup, found = std::move(found)]() mutable {
                        owner->lookedUp(lookup, std::move(found));
                    },
                    Qt::QueuedConnection);
            }
        }).detach();
    } catch (const std::system_error&) {
        m_lookup.reset();
        failLater(Error::Network); // no thread to be had for the lookup
    }
    emit stateChanged(m_state);
}

void TcpSocket::connectToHost(const IpAddress& address, quint16 port) {
    if (address.isNull()) {
        connectToHost(QString(), port);
        return;
    }
    startOver(port);
    m_candidates = {address};
    m_state = State::Connecting;
    connectNext(0);
    emit stateChanged(m_state);
}

void TcpSocket::lookedUp(const std::shared_ptr<Lookup>& lookup, std::vector<IpAddress> found) {
    if (lookup != m_lookup || m_state != State::HostLookup) {
        return; // an answer for an attempt that was given up
    }
    m_lookup.reset();
    if (found.empty()) {
        end(Error::HostNotFound);
        return;
    }
    m_candidates = std::move(found);
    connectNext(0);
    setState(State::Connecting);
}

void TcpSocket::connectNext(int error) {
    while (!m_candidates.empty()) {
        const IpAddress address = m_candidates.front();
        m_candidates.erase(m_candidates.begin());
        sockaddr_storage to{};
        const socklen_t size = address.toSockaddr(m_port, to);
        if (size == 0) {
            continue;
        }
        const int fd = ::socket(to.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            error = errno;
            continue;
        }
        if (m_lowDelay) {
            applyLowDelay(fd, true);
        }
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), size) == 0 ||
            errno == EINPROGRESS || errno == EINTR) {
            // Finished or not, the write notifier tells, with SO_ERROR.
            m_descriptor = fd;
            m_writeNotifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
            connect(m_writeNotifier.get(), &QSocketNotifier::activated, this,
                    &TcpSocket::onWritable);
            return;
        }
        error = errno;
        ::close(fd);
    }
    failLater(connectError(error));
}

void TcpSocket::watch() {
    if (!m_readNotifier) {
        m_readNotifier = std::make_unique<QSocketNotifier>(m_descriptor, QSocketNotifier::Read);
        connect(m_readNotifier.get(), &QSocketNotifier::activated, this, &TcpSocket::onReadable);
    }
    if (!m_writeNotifier) {
        m_writeNotifier = std::make_unique<QSocketNotifier>(m_descriptor, QSocketNotifier::Write);
        connect(m_writeNotifier.get(), &QSocketNotifier::activated, this, &TcpSocket::onWritable);
    }
    m_writeNotifier->setEnabled(bytesToWrite() > 0);
}

void TcpSocket::onWritable() {
    if (m_state == State::Connecting) {
        int error = 0;
        socklen_t size = sizeof error;
        if (::getsockopt(m_descriptor, SOL_SOCKET, SO_ERROR, &error, &size) != 0) {
            error = errno;
        }
        sockaddr_storage peer{};
        socklen_t peerSize = sizeof peer;
        if (error == 0 &&
            ::getpeername(m_descriptor, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0) {
            error = errno;
        }
        if (error != 0) {
            m_writeNotifier.reset();
            ::close(m_descriptor);
            m_descriptor = -1;
            connectNext(error);
            return;
        }
        m_candidates.clear();
        m_peerAddress = IpAddress::fromSockaddr(reinterpret_cast<const sockaddr*>(&peer), peerSize);
        m_peerPort = portOf(peer);
        watch();
        const std::uint64_t attempt = m_attempt;
        const QPointer<TcpSocket> alive(this);
        setState(State::Connected);
        if (alive && m_attempt == attempt) {
            emit connected();
        }
        return;
    }
    if (!sendQueued()) {
        return;
    }
    if (m_state == State::Closing && bytesToWrite() == 0) {
        closeNow();
    }
}

void TcpSocket::onReadable() {
    took(intake());
}

bool TcpSocket::readNow() {
    if (m_state != State::Connected) {
        return false;
    }
    const Intake in = intake();
    took(in);
    return in.bytes > 0 || in.ended;
}

TcpSocket::Intake TcpSocket::intake() {
    Intake in;
    for (;;) {
        const qint64 room = m_readBufferSize - qint64(m_readBuffer.size());
        if (room <= 0) {
            break;
        }
        const qsizetype step = qsizetype(std::min(room, RecvStep));
        const qsizetype had = m_readBuffer.size();
        m_readBuffer.resize(had + step);
        const ssize_t n = ::recv(m_descriptor, m_readBuffer.data() + had, size_t(step), 0);
        const int error = errno;
        m_readBuffer.resize(had + (n > 0 ? qsizetype(n) : 0));
        if (n > 0) {
            in.bytes += n;
            continue;
        }
        if (n == 0) {
            in.ended = true;
            break;
        }
        if (error == EINTR) {
            continue;
        }
        if (error != EAGAIN && error != EWOULDBLOCK) {
            in.ended = true;
            in.error = error;
        }
        break;
    }
    if (m_readNotifier) {
        // A full buffer leaves the rest in the system until a read makes room.
        m_readNotifier->setEnabled(!in.ended && qint64(m_readBuffer.size()) < m_readBufferSize);
    }
    return in;
}

void TcpSocket::took(const Intake& in) {
    const std::uint64_t attempt = m_attempt;
    const QPointer<TcpSocket> alive(this);
    if (in.bytes > 0) {
        announceRead();
        if (!alive || m_attempt != attempt || m_state != State::Connected) {
            return;
        }
    }
    if (!in.ended) {
        return;
    }
    if (in.error == 0 && bytesToWrite() > 0) {
        // A peer that only stopped sending may still take what is queued; nobody waits for it.
        ::send(m_descriptor, m_writeBuffer.constData() + m_written, size_t(bytesToWrite()),
               MSG_NOSIGNAL);
    }
    end(in.error == 0 ? std::nullopt : std::optional(brokenError(in.error)));
}

void TcpSocket::announceRead() {
    if (m_emittingReadyRead) {
        // A handler runs a nested event loop: the bytes wait for it to return.
        m_readyReadMissed = true;
        return;
    }
    const std::uint64_t attempt = m_attempt;
    const QPointer<TcpSocket> alive(this);
    do {
        m_readyReadMissed = false;
        m_emittingReadyRead = true;
        emit readyRead();
        if (!alive) {
            return;
        }
        m_emittingReadyRead = false;
        // Bytes that came during the handler and that it left are announced now, once.
    } while (m_readyReadMissed && m_attempt == attempt && m_state == State::Connected &&
             !m_readBuffer.isEmpty());
    m_readyReadMissed = false;
}

QByteArray TcpSocket::read(qint64 maxBytes) {
    if (maxBytes <= 0 || m_readBuffer.isEmpty()) {
        return {};
    }
    QByteArray taken;
    if (maxBytes >= qint64(m_readBuffer.size())) {
        taken = std::exchange(m_readBuffer, QByteArray());
    } else {
        taken = m_readBuffer.left(qsizetype(maxBytes));
        m_readBuffer.remove(0, qsizetype(maxBytes));
    }
    resumeReading();
    return taken;
}

QByteArray TcpSocket::readAll() {
    return read(qint64(m_readBuffer.size()));
}

void TcpSocket::setReadBufferSize(qint64 bytes) {
    m_readBufferSize = std::max<qint64>(bytes, 1);
    resumeReading();
}

void TcpSocket::resumeReading() {
    if (m_readNotifier && m_state == State::Connected &&
        qint64(m_readBuffer.size()) < m_readBufferSize) {
        m_readNotifier->setEnabled(true);
    }
}

void TcpSocket::write(std::string_view bytes) {
    if (m_state != State::Connected || bytes.empty()) {
        return;
    }
    m_writeBuffer.append(bytes.data(), qsizetype(bytes.size()));
    m_writeNotifier->setEnabled(true);
}

void TcpSocket::flush() {
    if ((m_state == State::Connected || m_state == State::Closing) && bytesToWrite() > 0) {
        sendQueued();
    }
}

bool TcpSocket::sendQueued() {
    while (bytesToWrite() > 0) {
        const ssize_t n = ::send(m_descriptor, m_writeBuffer.constData() + m_written,
                                 size_t(bytesToWrite()), MSG_NOSIGNAL);
        if (n > 0) {
            m_written += qsizetype(n);
            continue;
        }
        const int error = errno;
        if (n < 0 && error == EINTR) {
            continue;
        }
        if (n < 0 && (error == EAGAIN || error == EWOULDBLOCK)) {
            break;
        }
        end(brokenError(n < 0 ? error : EPIPE));
        return false;
    }
    if (m_written == m_writeBuffer.size()) {
        m_writeBuffer.clear();
        m_written = 0;
    } else if (m_written >= RecvStep && m_written * 2 >= m_writeBuffer.size()) {
        // What went out is dropped once it is most of the buffer, so that moving the rest pays.
        m_writeBuffer.remove(0, m_written);
        m_written = 0;
    }
    // Closing: the notifier ends the close at its next turn.
    m_writeNotifier->setEnabled(bytesToWrite() > 0 || m_state == State::Closing);
    return true;
}

void TcpSocket::close() {
    switch (m_state) {
    case State::HostLookup:
    case State::Connecting:
        abort();
        return;
    case State::Unconnected:
        m_readBuffer.clear();
        return;
    case State::Closing:
        return;
    case State::Connected:
        break;
    }
    m_readBuffer.clear();
    m_readNotifier.reset();
    if (bytesToWrite() == 0) {
        closeNow();
        return;
    }
    m_writeNotifier->setEnabled(true);
    setState(State::Closing);
}

void TcpSocket::closeNow() {
    char unread[16 * 1024];
    for (int i = 0; i < DiscardReads; ++i) {
        const ssize_t n = ::recv(m_descriptor, unread, sizeof unread, 0);
        if (n <= 0 && !(n < 0 && errno == EINTR)) {
            break;
        }
    }
    end(std::nullopt);
}

void TcpSocket::abort() {
    m_readBuffer.clear();
    m_writeBuffer.clear();
    m_written = 0;
    if (m_state != State::Unconnected) {
        end(std::nullopt);
    }
}

void TcpSocket::setLowDelay(bool on) {
    m_lowDelay = on;
    if (m_descriptor >= 0) {
        applyLowDelay(m_descriptor, on);
    }
}

void TcpSocket::setState(State state) {
    if (state != m_state) {
        m_state = state;
        emit stateChanged(state);
    }
}

void TcpSocket::failLater(Error error) {
    QMetaObject::invokeMethod(
        this,
        [this, attempt = m_attempt, error] {
            if (m_attempt == attempt) {
                end(error);
            }
        },
        Qt::QueuedConnection);
}

void TcpSocket::end(std::optional<Error> error) {
    const bool wasConnected = m_state == State::Connected || m_state == State::Closing;
    release();
    m_candidates.clear();
    m_writeBuffer.clear();
    m_written = 0;
    const std::uint64_t attempt = m_attempt;
    const QPointer<TcpSocket> alive(this);
    setState(State::Unconnected);
    if (!alive || m_attempt != attempt) {
        return;
    }
    if (error) {
        emit errorOccurred(*error);
        if (!alive || m_attempt != attempt) {
            return;
        }
    }
    if (wasConnected) {
        emit disconnected();
    }
}

void TcpSocket::release() {
    if (m_lookup) {
        const std::lock_guard lock(m_lookup->mutex);
        m_lookup->owner = nullptr;
    }
    m_lookup.reset();
    m_readNotifier.reset();
    m_writeNotifier.reset();
    if (m_descriptor >= 0) {
        ::close(m_descriptor);
        m_descriptor = -1;
    }
    ++m_attempt;
}

} // namespace net

// Its own meta-object code, for the same reason as the port probe's (net/port_probe.cpp).
#include "moc_tcp_socket.cpp"
