// One try of a TCP port on this machine's loopback: does a program listen there? A plain socket
// on the event loop, so that a window that only asks this loads nothing of Qt Network.
#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <memory>

namespace net {

class PortProbe : public QObject {
    Q_OBJECT
public:
    explicit PortProbe(QObject* parent = nullptr);
    ~PortProbe() override;
    PortProbe(const PortProbe&) = delete;
    PortProbe& operator=(const PortProbe&) = delete;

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
    void finish(bool taken);

    int m_socket = -1;
    unsigned m_try = 0; // counts the tries, so that a late answer to an ended one is dropped
    std::unique_ptr<QSocketNotifier> m_writable;
};

} // namespace net
