#include "net/chat_channel.h"

#include "net/connection.h"
#include "net/tcp_socket.h"
#include "protocol/peer_text.h"

#include <memory>
#include <string>
#include <string_view>

namespace net {

ChatLink::ChatLink(QObject* parent) : QObject(parent), m_helloTimer(this) {
    // Precise, as the game's clocks: a coarse timer may time out up to 5 % of its interval early,
    // closing on a peer whose hello is still within its time; a precise one never times out early.
    m_helloTimer.setSingleShot(true);
    m_helloTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_helloTimer, &QTimer::timeout, this, &ChatLink::close);
}

ChatLink::~ChatLink() {
    if (m_socket != nullptr) {
        m_socket->disconnect(this);
    }
}

void ChatLink::attach(TcpSocket* socket) {
    close();
    m_socket = socket;
    socket->setParent(this);
    socket->setReadBufferSize(ReadBufferBytes);
    m_decoder = protocol::chat::Decoder{};
    m_lastFault = protocol::chat::Fault::None;
    const auto writeHello = [socket] { socket->write(protocol::chat::helloFrame()); };
    if (socket->isConnected()) {
        writeHello();
    } else {
        connect(socket, &TcpSocket::connected, this, writeHello);
    }
    connect(socket, &TcpSocket::readyRead, this, &ChatLink::readAvailable);
    connect(socket, &TcpSocket::disconnected, this, &ChatLink::close);
    // A refused or broken connection: whatever the socket says, the channel is over.
    connect(socket, &TcpSocket::errorOccurred, this, [this, socket] {
        if (socket == m_socket) {
            QMetaObject::invokeMethod(this, &ChatLink::close, Qt::QueuedConnection);
        }
    });
    m_helloTimer.start(m_helloTimeoutMs);
    readAvailable(); // bytes may have come with the connection
}

void ChatLink::close() {
    m_helloTimer.stop();
    drop();
    if (m_open) {
        m_open = false;
        emit closed();
    }
}

void ChatLink::drop() {
    if (m_socket == nullptr) {
        return;
    }
    TcpSocket* socket = m_socket;
    m_socket = nullptr;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater(); // not now: we may be inside one of its signals
}

bool ChatLink::send(const QString& text) {
    if (!m_open) {
        return false;
    }
    m_socket->write(protocol::chat::messageFrame(text.toStdString()));
    return true;
}

void ChatLink::readAvailable() {
    while (m_socket != nullptr && m_socket->bytesAvailable() > 0) {
        const QByteArray bytes = m_socket->read(ReadBufferBytes);
        const std::vector<std::string> texts =
            m_decoder.feed(std::string_view(bytes.constData(), std::size_t(bytes.size())),
                           protocol::chat::Decoder::Clock::now());
        if (m_decoder.fault() != protocol::chat::Fault::None) {
            // Bad input ends the channel at once, before anything it brought is shown.
            m_lastFault = m_decoder.fault();
            close();
            return;
        }
        if (!m_open && m_decoder.greeted()) {
            m_helloTimer.stop();
            m_open = true;
            emit opened();
        }
        TcpSocket* socket = m_socket;
        for (const std::string& text : texts) {
            emit received(QString::fromStdString(protocol::isolatedPeerText(text)));
            if (m_socket != socket) {
                return; // a handler closed the channel
            }
        }
    }
}

ChatClient::ChatClient(Connection& game, quint16 chatPort, QObject* parent)
    : QObject(parent), m_game(game), m_port(chatPort), m_link(this) {
    // The server's first message says that it has taken us as its player, and a host of ours
    // listens for the chat from then on.
    connect(&game, &Connection::dataArrival, this, [this] {
        if (!m_tried && m_game.isConnected()) {
            open();
        }
    });
    connect(&game.socket(), &TcpSocket::stateChanged, this, [this](TcpSocket::State state) {
        if (state != TcpSocket::State::Connected) {
            m_tried = false;
            m_link.close();
        }
    });
}

void ChatClient::open() {
    m_tried = true;
    if (m_port == 0) {
        return;
    }
    auto* socket = new TcpSocket(&m_link);
    m_link.attach(socket);
    socket->connectToHost(m_game.socket().peerAddress(), m_port);
}

ChatHost::ChatHost(quint16 chatPort, QObject* parent)
    : QObject(parent), m_port(chatPort), m_guard(m_listener), m_link(this) {
    connect(&m_guard, &AcceptGuard::waiting, this, &ChatHost::acceptAll);
}

bool ChatHost::admit(const IpAddress& player) {
    m_player = player;
    if (m_port == 0) {
        return false;
    }
    if (m_listener.isListening()) {
        return true;
    }
    // The null address: every IPv4 and IPv6 address, wherever the player reached the game.
    if (m_listener.listen(IpAddress(), m_port) != ListenFailure::None) {
        return false;
    }
    m_guard.start();
    return true;
}

void ChatHost::close() {
    m_guard.stop();
    m_listener.close();
    m_player = IpAddress();
    m_link.close();
}

void ChatHost::acceptAll() {
    while (std::unique_ptr<TcpSocket> socket = m_guard.acceptOne()) {
        if (m_player.isNull() || socket->peerAddress() != m_player) {
            // Only the game's player chats; anyone else learns nothing but the close.
            socket->abort();
            continue;
        }
        socket->setLowDelay(true);
        m_link.attach(socket.release()); // the link's child from here on
    }
}

} // namespace net
