#include "net/server_seat.h"

#include "net/outbox.h"
#include "net/tcp_socket.h"

#include <QScopedValueRollback>

#include <poll.h>

#include <utility>

namespace net {

ServerSeat::ServerSeat(std::unique_ptr<TcpSocket> socket, std::unique_ptr<protocol::SeatGame> fresh,
                       KeptGames& kept, const SeatOptions& options, QObject* parent)
    : QObject(parent), m_socket(socket.release()), m_game(std::move(fresh)), m_kept(kept),
      m_options(options),
      m_outbox(new Outbox(m_socket, options.times.gap, options.maxUnsent, this)),
      m_opening(options.times.boardWait, options.times.boardDeadline, this),
      m_address(m_socket->peerAddress()), m_peerPort(m_socket->peerPort()) {
    m_socket->setParent(this);
    // Each message goes out in a segment of its own, without waiting for the player's ACK.
    m_socket->setLowDelay(true);
    // The socket would otherwise take in all the system holds for a player that floods us
    // (megabytes on loopback) before we see any of it; the rest waits in the system's buffers.
    m_socket->setReadBufferSize(options.readChunk);
    m_hold.setSingleShot(true);
    m_hold.setTimerType(Qt::PreciseTimer);
    m_hold.setInterval(protocol::ReportHold);
    // Precise, as the opening's clocks: a coarse timer may time out up to 5 % of its interval
    // early (half a minute of the opponent's ten), closing on a player still within the idle
    // limit; a precise one never times out early.
    m_idle.setSingleShot(true);
    m_idle.setTimerType(Qt::PreciseTimer);
    m_idle.setInterval(options.idle);
    connect(&m_hold, &QTimer::timeout, this, [this] {
        std::vector<std::string> messages;
        m_decoder.flush(messages);
        take(messages);
    });
    connect(&m_idle, &QTimer::timeout, this, [this] { close(Close::Idle); });
    connect(m_outbox, &Outbox::written, this, [this](const std::string& bytes) {
        emit written(bytes);
        if (m_options.idle.count() > 0) {
            m_idle.start();
        }
    });
    connect(m_outbox, &Outbox::stalled, this, [this] { close(Close::NotReading); });
    connect(&m_opening, &OpeningWatch::boardDue, this, [this] {
        if (m_choosing) {
            settleWithoutBoard();
        }
        if (m_game && !m_closed) {
            send(m_game->game().sendBoard());
            afterStep();
        }
    });
    connect(&m_opening, &OpeningWatch::overdue, this, [this] { close(Close::NoBoard); });
}

ServerSeat::~ServerSeat() {
    // The socket's signals must not reach a half-destroyed seat.
    m_socket->disconnect(this);
}

void ServerSeat::open() {
    connect(m_socket, &TcpSocket::readyRead, this, &ServerSeat::onRead);
    connect(m_socket, &TcpSocket::disconnected, this, [this] {
        onRead(); // what came with the close is still buffered
        close(Close::ByPlayer);
    });
    connect(m_socket, &TcpSocket::errorOccurred, this, [this] {
        if (m_socket->state() != TcpSocket::State::Connected) {
            onRead();
            close(Close::Broken);
        }
    });
    if (m_options.idle.count() > 0) {
        m_idle.start();
    }
    m_choosing = m_kept.holdsFor(m_address);
    if (m_choosing) {
        // Every kept game opens alike: its fleet is placed and its game goes on.
        send(m_game ? m_game->game().connectPlayer()
                    : std::vector<std::string>{std::string(protocol::ReadyMessage)});
    } else if (m_game) {
        send(m_game->game().connectPlayer());
    } else {
        close(Close::NotItsGame);
        return;
    }
    afterStep();
    // Bytes may have come with the connection, before our signals were connected.
    if (m_socket->bytesAvailable() > 0) {
        onRead();
    }
}

std::unique_ptr<protocol::SeatGame> ServerSeat::takeGame() {
    if (!m_closed) {
        return nullptr;
    }
    return std::move(m_game);
}

void ServerSeat::onRead() {
    // A driver whose handler spins an event loop brings readyRead back in here; this call reads
    // those bytes once the handler has returned, so they keep their order.
    if (m_reading) {
        return;
    }
    const QScopedValueRollback guard(m_reading, true);
    while (!m_closed && m_socket->bytesAvailable() > 0) {
        const QByteArray data = m_socket->read(m_options.readChunk);
        emit arrived(data);
        if (m_options.idle.count() > 0) {
            m_idle.start();
        }
        std::vector<std::string> messages;
        m_decoder.feed(std::string_view(data.constData(), static_cast<std::size_t>(data.size())),
                       messages);
        take(messages);
        if (m_closed) {
            return;
        }
        if (m_decoder.holding()) {
            m_hold.start();
        } else {
            m_hold.stop();
        }
    }
}

void ServerSeat::take(std::vector<std::string>& messages) {
    auto from = messages.begin();
    if (m_choosing) {
        // Before the board nothing counts: a client fires only after sending it.
        from = std::find_if(messages.begin(), messages.end(), [](const std::string& m) {
            return protocol::classify(m) == protocol::MessageKind::Board;
        });
        if (from == messages.end() || !choose(*from)) {
            return;
        }
    }
    if (m_checkBoard) {
        const auto board = std::find_if(from, messages.end(), [](const std::string& m) {
            return protocol::classify(m) == protocol::MessageKind::Board;
        });
        if (board != messages.end()) {
            m_checkBoard = false;
            if (protocol::ServerGame::playerBoardOf(*board) != m_game->game().playerBoard()) {
                // Not the player whose game this is: the game goes back for its owner.
                std::unique_ptr<protocol::SeatGame> game = std::move(m_game);
                game->game().disconnectPlayer();
                m_kept.keep(m_address, std::move(game));
                close(Close::NotItsGame);
                return;
            }
        }
    }
    if (!m_game || from == messages.end()) {
        return;
    }
    const std::vector<std::string> rest(std::make_move_iterator(from),
                                        std::make_move_iterator(messages.end()));
    protocol::ServerGame& game = m_game->game();
    const protocol::GameResult before = game.result();
    const std::vector<protocol::PlayerEvent> events = game.receive(rest);
    if (!events.empty()) {
        emit gameChanged();
    }
    for (const protocol::PlayerEvent& event : events) {
        if (event.kind == protocol::PlayerEvent::Kind::Shot) {
            emit playerFired(event);
        } else if (event.newGame) {
            m_game->beganAnew();
            emit startedAnew();
        } else if (!m_boardCame) {
            m_boardCame = true;
            emit gameBegan(false); // a game kept for the player came through choose()
        }
        if (m_closed) {
            return;
        }
    }
    send(game.takeWrites());
    if (before == protocol::GameResult::Playing && game.result() != before) {
        emit gameEnded(game.result());
    }
    afterStep();
}

bool ServerSeat::choose(const std::string& board) {
    m_choosing = false;
    std::unique_ptr<protocol::SeatGame> kept =
        m_kept.take(m_address, protocol::ServerGame::playerBoardOf(board));
    if (kept) {
        if (m_game) {
            m_game->game().disconnectPlayer();
        }
        m_game = std::move(kept);
        m_game->game().connectPlayer(); // its "Ready" went out with the opening
        m_boardCame = true;
        emit gameBegan(true);
        return !m_closed;
    }
    if (!m_game) {
        close(Close::NotItsGame);
        return false;
    }
    return true;
}

void ServerSeat::settleWithoutBoard() {
    m_choosing = false;
    if (m_game) {
        return; // a newcomer until its board says otherwise: it has our fresh fleet
    }
    m_game = m_kept.takeLast(m_address);
    if (!m_game) {
        close(Close::NotItsGame); // expired meanwhile
        return;
    }
    m_game->game().connectPlayer(); // its "Ready" went out with the opening
    m_checkBoard = true;
}

void ServerSeat::placeFleet(const game::Grid& fleet) {
    if (m_game && !m_closed && !m_choosing && !m_game->game().fleetPlaced()) {
        send(m_game->game().placeFleet(fleet));
        emit gameChanged();
        afterStep();
    }
}

bool ServerSeat::canFire() const {
    return m_game && !m_closed && !m_choosing && m_game->game().canFire();
}

protocol::OurShot ServerSeat::fire(game::Cell cell) {
    if (!canFire()) {
        protocol::OurShot refused;
        refused.refusal = protocol::Refusal::NotOurMove;
        return refused;
    }
    const protocol::OurShot shot = m_game->game().fire(cell);
    if (shot.refusal == protocol::Refusal::None) {
        send({shot.report});
        emit gameChanged();
        if (shot.won) {
            emit gameEnded(protocol::GameResult::Won);
        }
        afterStep();
    }
    return shot;
}

void ServerSeat::send(const std::vector<std::string>& writes) {
    if (!m_closed) {
        m_outbox->send(writes);
    }
}

void ServerSeat::afterStep() {
    if (m_closed) {
        return;
    }
    if (m_choosing) {
        m_opening.watch(true, false);
    } else if (m_game) {
        m_opening.follow(m_game->game());
    }
    const bool ours = canFire();
    if (ours != m_canFire) {
        m_canFire = ours;
        emit moveChanged(ours);
    }
}

void ServerSeat::drop(Close why) {
    close(why);
}

void ServerSeat::close(Close why) {
    if (m_closed) {
        return;
    }
    if (m_decoder.holding()) {
        // The player sent it before the close: its last report counts, row 1 as it stands.
        m_hold.stop();
        std::vector<std::string> held;
        m_decoder.flush(held);
        take(held);
        if (m_closed) {
            return;
        }
    }
    m_closed = true;
    m_hold.stop();
    m_idle.stop();
    m_opening.stop();
    m_outbox->release();
    m_socket->disconnect(this);
    m_socket->abort();
    bool kept = false;
    if (m_game) {
        protocol::ServerGame& game = m_game->game();
        game.disconnectPlayer();
        if (!m_choosing && game.boardsExchanged() &&
            game.result() == protocol::GameResult::Playing) {
            kept = m_kept.keep(m_address, std::move(m_game));
            m_game.reset();
        }
    }
    if (m_canFire) {
        m_canFire = false;
        emit moveChanged(false);
    }
    emit closed(why, kept);
}

bool ServerSeat::closeWaits() const {
    pollfd end{m_socket->descriptor(), POLLRDHUP, 0};
    return end.fd >= 0 && ::poll(&end, 1, 0) == 1 &&
           (end.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

void ServerSeat::readPendingClose() {
    // Each read takes at most the read chunk: a flood sent before the close is left to the loop.
    constexpr int MaxReads = 8;
    for (int i = 0; i < MaxReads && !m_closed && closeWaits(); ++i) {
        if (!m_socket->readNow()) {
            return;
        }
    }
}

} // namespace net
