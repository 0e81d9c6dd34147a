// A listening TCP socket on a non-blocking descriptor. It only binds and listens: taking the
// connections that wait is AcceptGuard's (net/accept_guard.h), for the host window, the opponent
// and the chat alike.
#pragma once

#include "net/ip_address.h"

#include <QString>

#include <cstdint>

namespace net {

enum class ListenFailure : std::uint8_t {
    None,
    NoRight,       // the port is below 1024 and the program lacks the right to bind it
    PortTaken,     // another program listens on the port
    NoSuchAddress, // the machine has no such address
    Other,
};

class TcpListener {
public:
    TcpListener() = default;
    TcpListener(const TcpListener&) = delete;
    TcpListener& operator=(const TcpListener&) = delete;
    ~TcpListener();

    // Listens on `address`, or with the null address on every IPv4 and IPv6 address of the
    // machine (IPv4 alone where the system has no IPv6); port 0 takes a free one. None when
    // listening, already or now; otherwise `errno`'s text is in errorString().
    ListenFailure listen(const IpAddress& address, quint16 port, int backlog = 50);
    // Stops listening; connections waiting in the queue are refused.
    void close();

    bool isListening() const { return m_descriptor >= 0; }
    // -1 while not listening.
    int descriptor() const { return m_descriptor; }
    // The port listened on (the one the system chose for port 0); 0 while not listening.
    quint16 port() const { return m_port; }
    // Why the last listen() failed, as the system says it.
    const QString& errorString() const { return m_error; }

private:
    int m_descriptor = -1;
    quint16 m_port = 0;
    QString m_error;
};

} // namespace net
