// The socket behind the window. The window asks for five things (connect, close, send, the
// connected test and a notification with what arrived); everything else a TCP socket can report
// (connected, closed by the server, errors) is deliberately unobserved by the window, so this
// class absorbs it: no error reaches the player, and none stops the next connect from working.
//
// Every arrival goes through one StreamDecoder, because TCP neither keeps nor marks the borders
// of the messages: the window gets whole messages, in the order they were sent, however the
// bytes were cut up or run together on the way.
#include "net/connection.h"

#include <QScopedValueRollback>

namespace net {

Connection::Connection(quint16 port, QObject* parent)
    : QObject(parent), m_port(port), m_socket(this), m_connectTimer(this) {
    m_socket.setReadBufferSize(ReadBufferBytes);
    m_connectTimer.setSingleShot(true);

    connect(&m_socket, &QTcpSocket::readyRead, this, &Connection::readAvailable);
    // Bytes that came in with the server's close are still buffered when the socket reports it.
    connect(&m_socket, &QTcpSocket::disconnected, this, &Connection::readAvailable);
    connect(&m_socket, &QTcpSocket::connected, &m_connectTimer, &QTimer::stop);
    // A refused or failed attempt is over: there is nothing left to time out.
    connect(&m_socket, &QTcpSocket::errorOccurred, &m_connectTimer, &QTimer::stop);
    connect(&m_connectTimer, &QTimer::timeout, this, [this] {
        const auto state = m_socket.state();
        if (state == QAbstractSocket::HostLookupState ||
            state == QAbstractSocket::ConnectingState) {
            drop();
        }
    });
}

void Connection::connectTo(const QString& host) {
    // Whatever the socket holds (an attempt still under way, a connection, the remains of a
    // refused attempt or of a close by the server) gives way to the new attempt, and so does any
    // half message of the old stream.
    drop();
    m_socket.connectToHost(host, m_port);
    m_connectTimer.start(m_connectTimeoutMs);
}

void Connection::close() {
    m_connectTimer.stop();
    const QScopedValueRollback guard(m_dropping, true);
    const auto state = m_socket.state();
    if (state == QAbstractSocket::HostLookupState || state == QAbstractSocket::ConnectingState) {
        // Qt would finish a pending connect before closing it; the player asked for no connection.
        m_socket.abort();
    } else {
        // A graceful close still delivers a shot report that was handed over just before.
        m_socket.close();
    }
    m_decoder = StreamDecoder{};
}

void Connection::drop() {
    m_connectTimer.stop();
    const QScopedValueRollback guard(m_dropping, true);
    m_socket.abort();
    m_decoder = StreamDecoder{};
}

void Connection::send(std::string_view message) {
    if (!isConnected()) {
        return;
    }
    m_socket.write(message.data(), static_cast<qint64>(message.size()));
}

bool Connection::isConnected() const {
    return m_socket.state() == QAbstractSocket::ConnectedState;
}

void Connection::readAvailable() {
    // A handler that runs a nested event loop (a modal box) can bring the socket's signals back in
    // here; the outer call reads those bytes once the handler returns, so the order holds.
    if (m_reading || m_dropping) {
        return;
    }
    const QScopedValueRollback guard(m_reading, true);
    while (m_socket.bytesAvailable() > 0) {
        const QByteArray arrival = m_socket.readAll();
        const std::vector<std::string> messages =
            m_decoder.feed(std::string_view(arrival.constData(), std::size_t(arrival.size())));
        if (!messages.empty()) {
            emit dataArrival(messages);
        }
    }
}

} // namespace net
