#include "net/chat_channel.h"

#include "net/connection.h"
#include "net/peer_address.h"
#include "protocol/peer_text.h"

#include <QNetworkProxy>
#include <QTcpSocket>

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

void ChatLink::attach(QTcpSocket* socket) {
    close();
    m_socket = socket;
    socket->setParent(this);
    socket->setReadBufferSize(ReadBufferBytes);
    m_decoder = protocol::chat::Decoder{};
    m_lastFault = protocol::chat::Fault::None;
    const auto writeHello = [socket] {
        const std::string hello = protocol::chat::helloFrame();
        socket->write(hello.data(), static_cast<qint64>(hello.size()));
    };
    if (socket->state() == QAbstractSocket::ConnectedState) {
        writeHello();
    } else {
        connect(socket, &QTcpSocket::connected, this, writeHello);
    }
    connect(socket, &QTcpSocket::readyRead, this, &ChatLink::readAvailable);
    connect(socket, &QTcpSocket::disconnected, this, &ChatLink::close);
    // A refused or broken connection: whatever the socket says, the channel is over.
    connect(socket, &QTcpSocket::errorOccurred, this, [this, socket] {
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
    QTcpSocket* socket = m_socket;
    m_socket = nullptr;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater(); // not now: we may be inside one of its signals
}

bool ChatLink::send(const QString& text) {
    if (!m_open) {
        return false;
    }
    const std::string frame = protocol::chat::messageFrame(text.toStdString());
    m_socket->write(frame.data(), static_cast<qint64>(frame.size()));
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
        QTcpSocket* socket = m_socket;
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
    connect(&game.socket(), &QTcpSocket::stateChanged, this,
            [this](QAbstractSocket::SocketState state) {
                if (state != QAbstractSocket::ConnectedState) {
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
    auto* socket = new QTcpSocket(&m_link);
    socket->setProxy(QNetworkProxy::NoProxy);
    m_link.attach(socket);
    socket->connectToHost(m_game.socket().peerAddress(), m_port);
}

ChatHost::ChatHost(quint16 chatPort, QObject* parent)
    : QObject(parent), m_port(chatPort), m_server(this), m_link(this) {
    m_server.setProxy(QNetworkProxy::NoProxy);
    connect(&m_server, &QTcpServer::newConnection, this, &ChatHost::acceptAll);
}

bool ChatHost::admit(const QHostAddress& player) {
    m_player = player;
    if (m_port == 0) {
        return false;
    }
    return m_server.isListening() || m_server.listen(QHostAddress::Any, m_port);
}

void ChatHost::close() {
    m_server.close();
    m_player.clear();
    m_link.close();
}

void ChatHost::acceptAll() {
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        if (m_player.isNull() || peerAddressOf(*socket) != m_player) {
            // Only the game's player chats; anyone else learns nothing but the close.
            socket->abort();
            socket->deleteLater();
            continue;
        }
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        m_link.attach(socket);
    }
}

} // namespace net
