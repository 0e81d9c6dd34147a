#include "net/tcp_listener.h"

#include <QtGlobal>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace net {

namespace {

ListenFailure failureOf(int error) {
    switch (error) {
    case EACCES:
    case EPERM:
        return ListenFailure::NoRight;
    case EADDRINUSE:
        return ListenFailure::PortTaken;
    case EADDRNOTAVAIL:
        return ListenFailure::NoSuchAddress;
    default:
        return ListenFailure::Other;
    }
}

int openSocket(int family) {
    return ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
}

} // namespace

TcpListener::~TcpListener() {
    close();
}

ListenFailure TcpListener::listen(const IpAddress& address, quint16 port, int backlog) {
    if (isListening()) {
        return ListenFailure::None;
    }
    sockaddr_storage bound{};
    socklen_t size = 0;
    int descriptor = -1;
    int v6Only = 1;
    if (address.isNull()) {
        // The dual-stack any-address: IPv4 peers arrive on it as ::ffff:a.b.c.d.
        v6Only = 0;
        size = IpAddress::v6({}).toSockaddr(port, bound);
        descriptor = openSocket(AF_INET6);
        if (descriptor < 0 && errno == EAFNOSUPPORT) {
            size = IpAddress::v4(INADDR_ANY).toSockaddr(port, bound);
            descriptor = openSocket(AF_INET);
        }
    } else {
        size = address.toSockaddr(port, bound);
        descriptor = openSocket(bound.ss_family);
    }
    if (descriptor < 0) {
        m_error = qt_error_string(errno);
        return failureOf(errno);
    }
    const int on = 1;
    // A port whose last connections still wait out TIME_WAIT is bound again at once, as a
    // restarted server needs; two listeners on one port are still refused.
    ::setsockopt(descriptor, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // Said either way: the system's default (net.ipv6.bindv6only) may be either. "::" given as
    // such is IPv6 alone.
    if (bound.ss_family == AF_INET6) {
        ::setsockopt(descriptor, IPPROTO_IPV6, IPV6_V6ONLY, &v6Only, sizeof v6Only);
    }
    if (::bind(descriptor, reinterpret_cast<const sockaddr*>(&bound), size) != 0 ||
        ::listen(descriptor, backlog) != 0) {
        const int error = errno;
        ::close(descriptor);
        m_error = qt_error_string(error);
        return failureOf(error);
    }
    sockaddr_storage local{};
    socklen_t localSize = sizeof local;
    if (::getsockname(descriptor, reinterpret_cast<sockaddr*>(&local), &localSize) != 0) {
        const int error = errno;
        ::close(descriptor);
        m_error = qt_error_string(error);
        return failureOf(error);
    }
    m_port = local.ss_family == AF_INET6
                 ? ntohs(reinterpret_cast<const sockaddr_in6*>(&local)->sin6_port)
                 : ntohs(reinterpret_cast<const sockaddr_in*>(&local)->sin_port);
    m_descriptor = descriptor;
    m_error.clear();
    return ListenFailure::None;
}

void TcpListener::close() {
    if (m_descriptor >= 0) {
        // Closing a listening socket resets the connections that wait in its queue.
        ::close(m_descriptor);
        m_descriptor = -1;
    }
    m_port = 0;
}

} // namespace net
