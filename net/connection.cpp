// (being written)
#include "net/connection.h"

namespace net {

Connection::Connection(quint16 port, QObject* parent) : QObject(parent), m_port(port) {}
void Connection::connectTo(const QString&) {}
void Connection::close() {}
void Connection::send(std::string_view) {}
bool Connection::isConnected() const { return false; }
void Connection::readAvailable() {}

} // namespace net
