#include "opponent/computer_seat.h"

#include "net/tcp_socket.h"
#include "opponent/game_files.h"
#include "opponent/log_lines.h"

#include <algorithm>

namespace opponent {

ComputerSeat::ComputerSeat(std::unique_ptr<net::TcpSocket> socket, std::unique_ptr<Session> fresh,
                           net::KeptGames& kept, const net::SeatOptions& seat,
                           std::chrono::milliseconds think, GameFiles* files, QObject* parent)
    : QObject(parent), m_think(think), m_gap(seat.times.gap), m_pace(fresh->seed()), m_files(files),
      m_game(fresh.get()) {
    const std::uint64_t seed = fresh->seed();
    m_seat = new net::ServerSeat(std::move(socket), std::move(fresh), kept, seat, this);
    m_save.setSingleShot(true);
    m_save.setInterval(0);
    connect(&m_save, &QTimer::timeout, this, &ComputerSeat::saveNow);
    // Our own shots are saved at once, in onStep().
    connect(m_seat, &net::ServerSeat::gameChanged, this, &ComputerSeat::saveSoon);
    m_pace = ThinkPace(seed);
    m_peer = peerText(m_seat->address(), m_seat->peerPort());
    m_step.setSingleShot(true);
    m_step.setTimerType(Qt::PreciseTimer);
    connect(&m_step, &QTimer::timeout, this, &ComputerSeat::onStep);
    connect(m_seat, &net::ServerSeat::arrived, this, [this](const QByteArray& bytes) {
        log("< " + printable(std::string_view(bytes.constData(), std::size_t(bytes.size()))));
    });
    connect(m_seat, &net::ServerSeat::written, this,
            [this](const std::string& bytes) { log("> " + printable(bytes)); });
    connect(m_seat, &net::ServerSeat::gameBegan, this, [this](bool resumed) {
        if (resumed) {
            m_game = session(); // the fresh one is gone
            log(QStringLiteral("back to the game it left"));
            m_pace = ThinkPace(session()->seed());
        }
    });
    connect(m_seat, &net::ServerSeat::moveChanged, this, [this](bool ours) {
        if (ours) {
            arm();
        } else {
            m_step.stop();
        }
    });
    connect(m_seat, &net::ServerSeat::gameEnded, this, [this](protocol::GameResult result) {
        const protocol::ServerGame& game = session()->game();
        emit gameFinished(QStringLiteral("%1 %2: opponent %3 shots, client %4 shots")
                              .arg(m_peer)
                              .arg(result == Result::Won ? "won" : "lost")
                              .arg(game.shotsFired())
                              .arg(game.playerShots()));
    });
    connect(m_seat, &net::ServerSeat::closed, this,
            [this](net::ServerSeat::Close why, bool keptForReturn) {
                m_step.stop();
                if (m_files != nullptr) {
                    if (keptForReturn) {
                        if (m_save.isActive()) {
                            m_files->save(*m_game, m_seat->address()); // its last news
                        }
                    } else {
                        m_files->remove(m_game->number()); // ended, or never begun
                    }
                    m_save.stop();
                }
                const protocol::SeatGame* game = m_seat->seatGame();
                const bool over = game != nullptr && game->game().result() != Result::Playing;
                log(closeText(why) + (over ? "" : " before the game ended") +
                    (keptForReturn ? ", the game kept for the client's return" : ""));
                emit closed();
            });
    log(QStringLiteral("connected"));
}

ComputerSeat::~ComputerSeat() {
    // The program stops: what came in its last turn is kept too.
    if (m_save.isActive()) {
        saveNow();
    }
}

void ComputerSeat::saveSoon() {
    if (m_files != nullptr && !m_seat->isClosed()) {
        m_save.start();
    }
}

void ComputerSeat::saveNow() {
    m_save.stop();
    if (m_files != nullptr && !m_seat->isClosed()) {
        m_files->save(*m_game, m_seat->address());
    }
}

// Every game of the opponent's, fresh or kept, is a Session.
Session* ComputerSeat::session() {
    return static_cast<Session*>(m_seat->seatGame());
}

// Arms the thinking pause, leaving a running one alone: a client repeating itself must not
// postpone our shot. The outbox keeps our writes a gap apart whatever the pause.
void ComputerSeat::arm() {
    if (!m_step.isActive()) {
        m_step.start(std::max(m_pace.next(m_think), m_gap));
    }
}

void ComputerSeat::onStep() {
    if (!m_seat->canFire()) {
        return; // a timer that outlived the reason it was set
    }
    Session* game = session();
    const game::Cell cell = game->chooseCell();
    game->record(cell, m_seat->fire(cell));
    saveNow(); // before its report goes out, at the next turn of the event loop
    if (m_seat->canFire()) {
        arm(); // a hit keeps the move
    }
}

} // namespace opponent
