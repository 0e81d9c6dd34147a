#include "opponent/server.h"

#include "game/random.h"
#include "net/opening_watch.h"
#include "net/outbox.h"
#include "net/peer_address.h"
#include "opponent/session.h"

#include <QSocketNotifier>
#include <QTcpSocket>
#include <QTimer>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <utility>

namespace opponent {

namespace {

// The key under which a client's games are kept.
QHostAddress clientAddress(const QTcpSocket& socket) {
    return net::peerAddressOf(socket);
}

QString peerText(const QTcpSocket& socket) {
    const QHostAddress address = clientAddress(socket);
    const QString port = QString::number(socket.peerPort());
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        return address.toString() + ':' + port;
    }
    return '[' + address.toString() + "]:" + port;
}

// Bytes as a log line can show them: printable ASCII as is, the rest as \xNN, long runs cut.
QString printable(std::string_view bytes) {
    constexpr std::size_t Shown = 120;
    QString text;
    for (std::size_t i = 0; i < bytes.size() && i < Shown; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0x20 && c < 0x7f) {
            text += QChar(c);
        } else {
            text += QStringLiteral("\\x%1").arg(c, 2, 16, QChar('0'));
        }
    }
    if (bytes.size() > Shown) {
        text += QStringLiteral("... (%1 bytes)").arg(bytes.size());
    }
    return text;
}

// The player caps the time it samples per move; under a fixed seed the cap is raised far past
// any normal move (the number of samples still bounds the work), so that a busy machine cannot
// make a seeded game take another course.
ai::PlayerOptions playerOptions(const ServerOptions& options) {
    ai::PlayerOptions player = ai::forLevel(options.level);
    if (options.seed) {
        player.timeCapMicros = 2'000'000;
    }
    return player;
}

// Bytes taken from a client at a time: many messages, and bounded per game.
constexpr qint64 ReadChunk = 16 * 1024;

// After an accept that failed in a way the spare descriptor could not clear: soon enough that a
// client hardly waits, late enough that a lasting failure does not keep the program busy.
constexpr std::chrono::milliseconds RetryAccept{100};

int openSpare() {
    return ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

} // namespace

// One connection and its game. Lives as the Server's child until its socket closes; a game worth
// keeping then goes to the Server for the client's return.
class Server::Game : public QObject {
public:
    Game(Server& server, QTcpSocket* socket, Kept game)
        : QObject(&server), m_server(server), m_socket(socket), m_session(std::move(game.session)),
          m_address(std::move(game.address)), m_peer(peerText(*socket)),
          m_outbox(new net::Outbox(socket, server.m_options.gap, server.m_options.maxUnsent, this)),
          m_opening(server.m_options.boardWait, server.m_options.boardDeadline, this),
          m_pace(m_session->seed()) {
        m_socket->setParent(this);
        // Each message goes out in a segment of its own, without waiting for the client's ACK.
        m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // Qt would otherwise take in all the system holds for a client that floods us (megabytes
        // on loopback) before we see any of it; the rest waits in the system's buffers.
        m_socket->setReadBufferSize(ReadChunk);
        m_step.setSingleShot(true);
        m_step.setTimerType(Qt::PreciseTimer); // the think pause keeps to its band
        m_idle.setSingleShot(true);
        m_idle.setInterval(m_server.m_options.idle);
        connect(m_socket, &QTcpSocket::readyRead, this, &Game::onRead);
        connect(m_socket, &QTcpSocket::disconnected, this,
                [this] { close("closed by the client"); });
        connect(m_socket, &QTcpSocket::errorOccurred, this, [this] {
            if (m_socket->state() != QAbstractSocket::ConnectedState) {
                close("socket error: " + m_socket->errorString());
            }
        });
        connect(&m_step, &QTimer::timeout, this, &Game::onStep);
        connect(&m_idle, &QTimer::timeout, this, [this] { close("idle too long"); });
        connect(m_outbox, &net::Outbox::written, this, [this](const std::string& bytes) {
            log("> " + printable(bytes));
            m_idle.start();
        });
        connect(m_outbox, &net::Outbox::stalled, this, [this] { close("not reading"); });
        connect(&m_opening, &net::OpeningWatch::boardDue, this, [this] {
            send(m_session->sendBoard());
            sync();
        });
        connect(&m_opening, &net::OpeningWatch::overdue, this,
                [this] { close("no board after \"Ready\""); });
        log(m_session->resumable() ? "connected, back to the game it left" : "connected");
        m_idle.start();
        send(m_session->open());
        sync();
    }

    ~Game() override { m_server.forget(this); }

    const QHostAddress& address() const { return m_address; }

    // Reads now what the client sent before a close that waits in the system unread, and so the
    // close itself: the game is then kept (or over) before a new connection from its address looks
    // for one. A close that came after the event loop last looked at the sockets is read by it only
    // in a later turn, after that connection was taken.
    void readPendingClose() {
        // Each read takes at most ReadChunk: a flood sent before the close is left to the loop.
        constexpr int MaxReads = 8;
        for (int i = 0; i < MaxReads && !m_closing && closeWaits(); ++i) {
            m_socket->waitForReadyRead(0); // the socket is readable: it does not wait
        }
    }

private:
    // The client closed its end or the connection broke, and we have not read that yet.
    bool closeWaits() const {
        pollfd end{static_cast<int>(m_socket->socketDescriptor()), POLLRDHUP, 0};
        return end.fd >= 0 && ::poll(&end, 1, 0) == 1 &&
               (end.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
    }

    void log(const QString& what) { emit m_server.logged(m_peer + ' ' + what); }

    void onRead() {
        if (m_closing) {
            return;
        }
        const QByteArray data = m_socket->readAll();
        const std::string_view bytes(data.constData(), static_cast<std::size_t>(data.size()));
        log("< " + printable(bytes));
        m_idle.start();
        send(m_session->receive(bytes));
        afterStep();
    }

    void onStep() {
        if (m_closing) {
            return;
        }
        send({m_session->wake()});
        afterStep();
    }

    void afterStep() {
        if (m_closing) {
            return;
        }
        if (m_session->takeEnd()) {
            const protocol::ServerGame& game = m_session->game();
            const QString line = QStringLiteral("%1 %2: opponent %3 shots, client %4 shots")
                                     .arg(m_peer)
                                     .arg(game.result() == Result::Won ? "won" : "lost")
                                     .arg(game.shotsFired())
                                     .arg(game.playerShots());
            emit m_server.gameFinished(line);
        }
        sync();
    }

    void send(const protocol::ServerGame::Writes& writes) {
        if (!m_closing) {
            m_outbox->send(writes);
            m_opening.follow(m_session->game());
        }
    }

    // Arms the thinking pause when the session wants to fire, leaving a running one alone: a
    // client repeating itself must not postpone our shot.
    void sync() {
        if (m_closing) {
            return;
        }
        const Wake wanted = m_session->pending();
        if (wanted == Wake::None) {
            m_step.stop();
            return;
        }
        if (m_step.isActive() && m_armed == wanted) {
            return;
        }
        m_armed = wanted;
        // The outbox keeps our writes a gap apart whatever the pause.
        const auto& o = m_server.m_options;
        m_step.start(std::max(m_pace.next(o.think), o.gap));
    }

    void close(const QString& why) {
        if (m_closing) {
            return;
        }
        m_closing = true;
        m_step.stop();
        m_idle.stop();
        m_opening.stop();
        m_outbox->release();
        const bool over = m_session->result() != Result::Playing;
        // A finished game is not kept: whoever connects next plays a new one.
        const bool kept = m_session->resumable() && !over && m_server.m_options.maxKept > 0;
        log(why + (over ? "" : " before the game ended") +
            (kept ? ", the game kept for the client's return" : ""));
        m_socket->abort();
        m_session->close();
        if (kept) {
            m_server.keep({m_address, std::move(m_session), {}});
        }
        m_server.ended(this);
        deleteLater(); // not now: we may be inside one of the socket's signals
    }

    Server& m_server;
    QTcpSocket* m_socket;
    std::unique_ptr<Session> m_session;
    QHostAddress m_address;
    QString m_peer;
    net::Outbox* m_outbox; // a child, paces our writes
    net::OpeningWatch m_opening;
    QTimer m_step;
    QTimer m_idle;
    ThinkPace m_pace;
    Wake m_armed = Wake::None;
    bool m_closing = false;
};

Server::Server(ServerOptions options, QObject* parent)
    : QObject(parent), m_options(std::move(options)) {
    // Many clients may connect at once (the load test starts 200); the default backlog of 50
    // would drop SYNs and make some of them wait a second for the retry.
    m_listener.setListenBacklogSize(256);
    m_expiry.setSingleShot(true);
    connect(&m_expiry, &QTimer::timeout, this, &Server::expire);
    m_retryAccept.setSingleShot(true);
    m_retryAccept.setInterval(RetryAccept);
    connect(&m_retryAccept, &QTimer::timeout, this, [this] {
        if (m_spare < 0) {
            m_spare = openSpare();
        }
        m_waiting->setEnabled(true);
    });
}

Server::~Server() {
    // The games talk back to this object while they go, so they go before its members do.
    for (Game* game : std::exchange(m_live, {})) {
        delete game;
    }
    if (m_spare >= 0) {
        ::close(m_spare);
    }
}

bool Server::listen() {
    if (!m_listener.listen(m_options.address, m_options.port)) {
        return false;
    }
    // The connections we take ourselves (acceptOne). Qt's listener keeps only the first error
    // of its socket: after the queue has once been empty, a failure for want of descriptors
    // reads as a passing one, and it tries again at full speed, taking nobody, for as long as
    // it lasts; had that failure come first, it would stop accepting for good.
    m_listener.pauseAccepting();
    m_waiting =
        std::make_unique<QSocketNotifier>(m_listener.socketDescriptor(), QSocketNotifier::Read);
    connect(m_waiting.get(), &QSocketNotifier::activated, this, [this] {
        // From the event loop, as the host's listener does: a client that left and connects
        // again at once must be seen to leave first, so the end of its old connection, already
        // in the system, is read before the new one is taken. An end that came after the loop
        // last looked at the sockets, acceptAll() reads itself.
        m_waiting->setEnabled(false);
        QMetaObject::invokeMethod(this, &Server::acceptAll, Qt::QueuedConnection);
    });
    if (m_spare < 0) {
        m_spare = openSpare();
    }
    return true;
}

QTcpSocket* Server::acceptOne() {
    const int listener = static_cast<int>(m_listener.socketDescriptor());
    for (;;) {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0) {
            auto* socket = new QTcpSocket(this);
            if (socket->setSocketDescriptor(fd)) {
                return socket;
            }
            delete socket;
            ::close(fd);
            continue;
        }
        switch (errno) {
        case EAGAIN:
            m_waiting->setEnabled(true);
            return nullptr;
        // A client that left while queued, or an error of its connection, which accept(2) says
        // to take as none.
        case EINTR:
        case ECONNABORTED:
        case EPROTO:
        case ENETDOWN:
        case ENOPROTOOPT:
        case EHOSTDOWN:
        case ENONET:
        case EHOSTUNREACH:
        case EOPNOTSUPP:
        case ENETUNREACH:
            continue;
        case EMFILE:
        case ENFILE:
        case ENOBUFS:
        case ENOMEM:
            // The system says so before it looks at the queue: the spare finds whether a client
            // waits there.
            switch (refuseOne(listener)) {
            case Refusal::Refused:
                continue;
            case Refusal::NoneWaits:
                m_waiting->setEnabled(true);
                return nullptr;
            case Refusal::NoSpare:
                break;
            }
            [[fallthrough]];
        default:
            // Trying again at once would fail again at once.
            emit logged(QStringLiteral("cannot accept a client: ") + std::strerror(errno));
            m_retryAccept.start();
            return nullptr;
        }
    }
}

Server::Refusal Server::refuseOne(int listener) {
    if (m_spare < 0) {
        return Refusal::NoSpare;
    }
    // No descriptor is left for the client first in the queue: it is closed at once, as a client
    // beyond --max-games is, rather than left waiting there with every client behind it.
    ::close(m_spare);
    const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    const bool refused = client >= 0;
    if (refused) {
        ::close(client);
        emit logged(QStringLiteral("a client refused: no file descriptor left for it"));
    }
    m_spare = openSpare();
    return refused ? Refusal::Refused : Refusal::NoneWaits;
}

std::uint64_t Server::nextSeed() {
    const std::uint64_t n = m_accepted++;
    if (m_options.seed) {
        // The game's number under one --seed, spread into a seed of its own.
        std::uint64_t state = *m_options.seed + n;
        return game::splitmix64(state);
    }
    std::random_device device;
    return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

void Server::acceptAll() {
    while (QTcpSocket* socket = acceptOne()) {
        const QHostAddress address = clientAddress(*socket);
        // A client that closed and connected again at once: the close of its old connection is
        // read first, so that the game it left is kept before this connection looks for one (and
        // its place counts as free).
        std::vector<Game*> fromThere;
        std::copy_if(m_live.begin(), m_live.end(), std::back_inserter(fromThere),
                     [&address](const Game* game) { return game->address() == address; });
        for (Game* game : fromThere) {
            game->readPendingClose();
        }
        if (activeGames() >= m_options.maxGames) {
            emit logged(peerText(*socket) + " refused: " + QString::number(activeGames()) +
                        " games already");
            socket->close();
            socket->deleteLater();
            continue;
        }
        std::optional<Kept> kept = takeKept(address);
        if (!kept) {
            kept =
                Kept{address, std::make_unique<Session>(nextSeed(), playerOptions(m_options)), {}};
        }
        ++m_playing;
        m_live.insert(new Game(*this, socket, std::move(*kept)));
    }
}

void Server::keep(Kept kept) {
    if (m_options.maxKept <= 0 || m_options.maxKeptPerAddress <= 0) {
        return;
    }
    kept.expires = Clock::now() + std::chrono::duration_cast<Clock::duration>(m_options.keepFor);
    const QHostAddress address = kept.address;
    m_kept.push_back(std::move(kept));
    const auto keptFrom = [this](const QHostAddress& from) {
        return std::count_if(m_kept.begin(), m_kept.end(),
                             [&from](const Kept& k) { return k.address == from; });
    };
    // m_kept is in the order the clients left, so the first game of an address is its oldest.
    const auto dropOldestOf = [this](const auto& chosen) {
        m_kept.erase(std::find_if(m_kept.begin(), m_kept.end(), chosen));
    };
    if (keptFrom(address) > m_options.maxKeptPerAddress) {
        dropOldestOf([&address](const Kept& k) { return k.address == address; });
    } else if (static_cast<int>(m_kept.size()) > m_options.maxKept) {
        // Of the addresses that keep the most, the game left longest ago: an address that keeps
        // fewer loses nothing to one that keeps more.
        std::ptrdiff_t most = 0;
        for (const Kept& k : m_kept) {
            most = std::max(most, keptFrom(k.address));
        }
        dropOldestOf([&](const Kept& k) { return keptFrom(k.address) == most; });
    }
    expire();
}

std::optional<Server::Kept> Server::takeKept(const QHostAddress& address) {
    expire();
    // Several clients may share an address (players behind one router, or the load test's two
    // hundred on loopback); each connection takes the game last left from there.
    for (auto it = m_kept.rbegin(); it != m_kept.rend(); ++it) {
        if (it->address == address) {
            Kept kept = std::move(*it);
            m_kept.erase(std::next(it).base());
            return kept;
        }
    }
    return std::nullopt;
}

void Server::expire() {
    const Clock::time_point now = Clock::now();
    std::erase_if(m_kept, [now](const Kept& kept) { return kept.expires <= now; });
    m_expiry.stop();
    if (m_kept.empty()) {
        return;
    }
    Clock::time_point next = m_kept.front().expires;
    for (const Kept& kept : m_kept) {
        next = std::min(next, kept.expires);
    }
    m_expiry.start(std::chrono::ceil<std::chrono::milliseconds>(next - now));
}

void Server::ended(Game*) {
    --m_playing;
    emit gameClosed();
}

void Server::forget(Game* game) {
    m_live.erase(game);
}

} // namespace opponent
