// The address a peer connects from, as one key whatever socket it came to: an IPv4 address that
// reached an IPv6 socket as ::ffff:a.b.c.d is that IPv4 address.
#pragma once

#include <QHostAddress>
#include <QTcpSocket>

namespace net {

inline QHostAddress peerAddressOf(const QTcpSocket& socket) {
    const QHostAddress address = socket.peerAddress();
    bool v4 = false;
    const quint32 ipv4 = address.toIPv4Address(&v4);
    return v4 ? QHostAddress(ipv4) : address;
}

} // namespace net
