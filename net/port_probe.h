// One try of a TCP port on this machine's loopback: does a program listen there?
#pragma once

#include "net/tcp_socket.h"

#include <QObject>

namespace net {

class PortProbe : public QObject {
    Q_OBJECT
public:
    explicit PortProbe(QObject* parent = nullptr);

    // Tries 127.0.0.1:`port`, ending a try under way; the answer comes later, on the event loop.
    void tryPort(quint16 port);
    // Ends the try under way, if any: nothing is said of it.
    void abort();

signals:
    // Something listens on the port and took the connection (closed at once).
    void answered();
    // Nothing listens there (refused, or any other failure of the try).
    void silent();

private:
    TcpSocket m_socket;
};

} // namespace net
