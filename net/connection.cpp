// The socket behind the window. The window asks for five things (connect, close, send, the
// connected test and a notification with what arrived) and hears of two outcomes: an attempt
// that failed, and a connection that the server closed or broke. Everything else a TCP socket can
// report is absorbed here: no error text reaches the player, and none stops the next connect from
// working.
//
// Every arrival goes through one protocol::StreamDecoder, because TCP neither keeps nor marks the
// borders of the messages: the window gets whole messages, in the order they were sent, however the
// bytes were cut up or run together on the way.
#include "net/connection.h"

#include "protocol/pacing.h"

#include <QScopedValueRollback>

namespace net {

Connection::Connection(quint16 port, QObject* parent)
    : QObject(parent), m_port(port), m_socket(this), m_connectTimer(this), m_reportHold(this) {
    m_socket.setReadBufferSize(ReadBufferBytes);
    m_connectTimer.setSingleShot(true);
    m_reportHold.setSingleShot(true);
    // A coarse timer may fire up to 5 % early, before the byte it waits for.
    m_reportHold.setTimerType(Qt::PreciseTimer);
    m_reportHold.setInterval(protocol::ReportHold);

    connect(&m_socket, &TcpSocket::readyRead, this, &Connection::readAvailable);
    // Bytes that came in with the server's close are still buffered when the socket reports it;
    // they are handed on before the loss is, and so is a report held for a byte that can no
    // longer come.
    connect(&m_socket, &TcpSocket::disconnected, this, [this] {
        deliver(true);
        lose();
    });
    connect(&m_reportHold, &QTimer::timeout, this, [this] { deliver(true); });
    connect(&m_socket, &TcpSocket::connected, this, [this] {
        m_connectTimer.stop();
        if (m_link == Link::Connecting) {
            m_link = Link::Connected;
        }
    });
    connect(&m_socket, &TcpSocket::errorOccurred, this, &Connection::socketError);
    connect(&m_socket, &TcpSocket::stateChanged, this, [this](TcpSocket::State state) {
        if (state == TcpSocket::State::Connected) {
            emit connectedChanged(true);
        } else if (state == TcpSocket::State::Unconnected) {
            emit connectedChanged(false);
        }
    });
    connect(&m_connectTimer, &QTimer::timeout, this, [this] {
        const auto state = m_socket.state();
        if (state == TcpSocket::State::HostLookup || state == TcpSocket::State::Connecting) {
            drop();
            emit connectFailed();
        }
    });
}

// The socket raises nothing from its destructor: nobody is left to be told.
Connection::~Connection() = default;

bool Connection::connectTo(const QString& host) {
    const QString wanted = host.trimmed();
    const auto state = m_socket.state();
    const bool underWay = state == TcpSocket::State::HostLookup ||
                          state == TcpSocket::State::Connecting ||
                          state == TcpSocket::State::Connected;
    if (m_link != Link::Idle && underWay && wanted == m_host) {
        // A second press while the server's player is still placing ships: the server has
        // counted this connection already, and its give-up time runs on.
        return false;
    }
    // Anything else gives way to the new attempt, and so does any half message of the old
    // stream.
    drop();
    m_host = wanted;
    // Before the socket is asked: it may report a failure before connectToHost returns.
    m_link = Link::Connecting;
    m_socket.connectToHost(wanted, m_port);
    m_connectTimer.start(m_connectTimeoutMs);
    return true;
}

void Connection::close() {
    m_connectTimer.stop();
    m_link = Link::Idle;
    m_lossPending = false;
    const QScopedValueRollback guard(m_dropping, true);
    const auto state = m_socket.state();
    if (state == TcpSocket::State::HostLookup || state == TcpSocket::State::Connecting) {
        // Nothing can be queued yet, and the player asked for no connection: the attempt ends.
        m_socket.abort();
    } else {
        // A graceful close still delivers a shot report that was handed over just before.
        m_socket.close();
    }
    m_reportHold.stop();
    m_decoder = protocol::StreamDecoder{};
}

void Connection::drop() {
    m_connectTimer.stop();
    m_link = Link::Idle;
    m_lossPending = false;
    const QScopedValueRollback guard(m_dropping, true);
    m_socket.abort();
    m_reportHold.stop();
    m_decoder = protocol::StreamDecoder{};
}

void Connection::send(std::string_view message) {
    if (!isConnected()) {
        return;
    }
    m_socket.write(message);
    m_socket.flush(); // never blocks: what the system cannot take yet goes at the next turn
}

bool Connection::isConnected() const {
    return m_socket.isConnected();
}

void Connection::socketError() {
    // A failed attempt is over: there is nothing left to time out.
    m_connectTimer.stop();
    if (m_link == Link::Connecting) {
        m_link = Link::Idle;
        emit connectFailed();
    } else if (m_link == Link::Connected && m_socket.state() == TcpSocket::State::Unconnected) {
        // A connection that broke without the socket reporting the close.
        deliver(true);
        lose();
    }
}

void Connection::lose() {
    if (m_link != Link::Connected) {
        return; // our own close, or already reported
    }
    m_link = Link::Idle;
    if (m_reading) {
        // A handler is running a nested event loop over a message of this stream; the loss is
        // told after the messages still to come from it.
        m_lossPending = true;
        return;
    }
    emit connectionLost();
}

void Connection::readAvailable() {
    deliver(false);
}

void Connection::deliver(bool ended) {
    // A handler that runs a nested event loop (a modal box) can bring the socket's signals back in
    // here; the outer call reads those bytes once the handler returns, so the order holds.
    if (m_reading || m_dropping) {
        return;
    }
    const QScopedValueRollback guard(m_reading, true);
    m_reportHold.stop();
    std::vector<std::string> messages;
    while (m_socket.bytesAvailable() > 0) {
        const QByteArray arrival = m_socket.readAll();
        messages.clear();
        m_decoder.feed(std::string_view(arrival.constData(), std::size_t(arrival.size())),
                       messages);
        if (!messages.empty()) {
            emit dataArrival(messages);
        }
    }
    if (ended || m_lossPending) {
        messages.clear();
        m_decoder.flush(messages);
        if (!messages.empty()) {
            emit dataArrival(messages);
        }
    }
    if (m_lossPending) {
        m_lossPending = false;
        emit connectionLost();
    } else if (m_decoder.holding()) {
        m_reportHold.start();
    }
}

} // namespace net
