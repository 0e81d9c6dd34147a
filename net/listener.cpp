#include "net/listener.h"

#include "net/peer_address.h"

#include <QHostAddress>
#include <QNetworkProxy>
#include <QScopedValueRollback>
#include <QTcpSocket>

namespace net {

Listener::Listener(quint16 port, std::chrono::milliseconds writeGap, QObject* parent)
    : QObject(parent), m_port(port), m_gap(writeGap), m_server(this) {
    // The host listens on the machine's own addresses, never through a proxy; saying so also
    // spares the start-up the proxy lookup's code (about 50 KiB of resident pages).
    m_server.setProxy(QNetworkProxy::NoProxy);
    // Queued: a player who left and connects again at once must be seen to leave first, so the
    // end of its old connection, already in the socket, is read before the new one is taken.
    connect(&m_server, &QTcpServer::newConnection, this, &Listener::acceptAll,
            Qt::QueuedConnection);
}

Listener::~Listener() {
    // The socket's signals must not reach a half-destroyed listener.
    forgetPlayer();
}

bool Listener::listen() {
    if (m_server.isListening()) {
        return true;
    }
    // The dual-stack any-address: every IPv4 and IPv6 address of the machine.
    if (m_server.listen(QHostAddress::Any, m_port)) {
        m_failure = ListenFailure::None;
        return true;
    }
    switch (m_server.serverError()) {
    case QAbstractSocket::SocketAccessError:
        m_failure = ListenFailure::NoRight;
        break;
    case QAbstractSocket::AddressInUseError:
        m_failure = ListenFailure::PortTaken;
        break;
    default:
        m_failure = ListenFailure::Other;
        break;
    }
    return false;
}

void Listener::acceptAll() {
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        const QHostAddress from = peerAddressOf(*socket);
        if (m_player != nullptr || (!m_reservedFor.isNull() && from != m_reservedFor)) {
            // One player at a time, and a paused game only for the one who left it; anyone else
            // learns nothing but the close.
            socket->close();
            socket->deleteLater();
            continue;
        }
        m_player = socket;
        m_lastAddress = from;
        // A game writes under a kilobyte, so the host's player cannot fill the socket's buffers.
        m_outbox = new Outbox(socket, m_gap, Outbox::MaxUnsent, socket);
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        socket->setReadBufferSize(ReadBufferBytes);
        connect(socket, &QTcpSocket::readyRead, this, &Listener::readAvailable);
        connect(socket, &QTcpSocket::disconnected, this, &Listener::onDisconnected);
        emit playerConnected();
        // Bytes may have come with the connection, before our signals were connected.
        if (m_player == socket) {
            readAvailable();
        }
    }
}

void Listener::readAvailable() {
    // A handler that spins an event loop brings readyRead back in here; this call reads those
    // bytes once the handler has returned, so they keep their order.
    if (m_reading) {
        return;
    }
    const QScopedValueRollback guard(m_reading, true);
    while (m_player != nullptr && m_player->bytesAvailable() > 0) {
        const QByteArray bytes = m_player->read(ReadBufferBytes);
        emit arrived(bytes);
    }
}

void Listener::onDisconnected() {
    readAvailable(); // what came with the close is still buffered
    if (m_player == nullptr) {
        return;
    }
    forgetPlayer();
    emit playerLeft();
}

void Listener::send(const std::vector<std::string>& writes) {
    if (m_outbox != nullptr) {
        m_outbox->send(writes);
    }
}

void Listener::dropPlayer() {
    if (m_player == nullptr) {
        return;
    }
    QTcpSocket* socket = m_player;
    forgetPlayer();
    socket->close();
}

void Listener::forgetPlayer() {
    if (m_outbox != nullptr) {
        m_outbox->release();
        m_outbox = nullptr;
    }
    if (m_player != nullptr) {
        QTcpSocket* socket = m_player;
        m_player = nullptr;
        socket->disconnect(this);
        socket->deleteLater(); // not now: we may be inside one of its signals
    }
}

} // namespace net
