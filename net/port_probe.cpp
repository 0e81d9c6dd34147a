#include "net/port_probe.h"

namespace net {

PortProbe::PortProbe(QObject* parent) : QObject(parent), m_socket(this) {
    connect(&m_socket, &TcpSocket::connected, this, [this] {
        m_socket.abort();
        emit answered();
    });
    // An abort of ours raises no error: only a try that failed is silent.
    connect(&m_socket, &TcpSocket::errorOccurred, this, &PortProbe::silent);
}

void PortProbe::tryPort(quint16 port) {
    m_socket.connectToHost(IpAddress::loopbackV4(), port);
}

void PortProbe::abort() {
    m_socket.abort();
}

} // namespace net

// Its own meta-object code, here rather than in the library's one file of them all, so that a
// program that uses this class links none of the others (the solo window: none of the LAN's, nor
// Avahi).
#include "moc_port_probe.cpp"
