#include "opponent/server.h"

#include "game/random.h"
#include "net/tcp_socket.h"
#include "opponent/computer_seat.h"
#include "opponent/log_lines.h"
#include "opponent/session.h"

#include <algorithm>
#include <iterator>
#include <random>
#include <utility>
#include <vector>

namespace opponent {

namespace {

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

net::KeptBounds keptBounds(const ServerOptions& options) {
    net::KeptBounds bounds;
    bounds.total = options.maxKept;
    bounds.perAddress = options.maxKeptPerAddress;
    bounds.keepFor = options.keepFor;
    return bounds;
}

// Every game of the opponent's, live or kept, is a Session.
const Session& sessionOf(const protocol::SeatGame& game) {
    return static_cast<const Session&>(game);
}

net::SeatOptions seatOptions(const ServerOptions& options) {
    net::SeatOptions seat;
    seat.times = {options.gap, options.boardWait, options.boardDeadline};
    seat.idle = options.idle;
    seat.maxUnsent = options.maxUnsent;
    return seat;
}

} // namespace

Server::Server(ServerOptions options, QObject* parent)
    : QObject(parent), m_options(std::move(options)), m_guard(m_listener),
      m_files(m_options.stateDir), m_kept(keptBounds(m_options)) {
    connect(&m_guard, &net::AcceptGuard::waiting, this, &Server::acceptAll);
    connect(&m_guard, &net::AcceptGuard::logged, this, &Server::logged);
    connect(&m_files, &GameFiles::warned, this, &Server::warned);
    m_tidy.setSingleShot(true);
    m_tidy.setInterval(0);
    connect(&m_tidy, &QTimer::timeout, this, &Server::tidyFiles);
    if (m_files.keeps()) {
        // Not at once: a game taken out is in nobody's hands until its seat has it.
        connect(&m_kept, &net::KeptGames::changed, &m_tidy, qOverload<>(&QTimer::start));
    }
}

Server::~Server() {
    // The games talk back to this object while they go, so they go before its members do.
    for (ComputerSeat* seat : std::exchange(m_live, {})) {
        seat->disconnect(this);
        delete seat;
    }
}

bool Server::listen() {
    // Many clients may connect at once (the load test starts 200); a backlog of 50 would drop
    // SYNs and make some of them wait a second for the retry.
    constexpr int Backlog = 256;
    m_failure = m_listener.listen(m_options.address, m_options.port, Backlog);
    if (m_failure != net::ListenFailure::None) {
        return false; // the state folder untouched: another program may be using it
    }
    // Before the first connection is taken.
    if (!std::exchange(m_restored, true)) {
        restoreGames();
    }
    m_guard.start();
    return true;
}

void Server::restoreGames() {
    const auto optionsFor = [this](int level) {
        ServerOptions atLevel = m_options;
        atLevel.level = level;
        return playerOptions(atLevel);
    };
    for (GameFiles::Restored& restored : m_files.load(m_options.maxKept, optionsFor)) {
        m_kept.keep(restored.address, std::move(restored.game));
    }
}

void Server::tidyFiles() {
    std::unordered_set<std::uint64_t> games;
    for (ComputerSeat* seat : m_live) {
        if (const protocol::SeatGame* game = seat->seat().seatGame()) {
            games.insert(sessionOf(*game).number());
        }
    }
    m_kept.forEach([&games](const net::IpAddress&, const protocol::SeatGame& game) {
        games.insert(sessionOf(game).number());
    });
    m_files.keepOnly(games);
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

int Server::liveFrom(const net::IpAddress& address) const {
    return static_cast<int>(std::count_if(m_live.begin(), m_live.end(), [&](ComputerSeat* seat) {
        return !seat->seat().isClosed() && seat->seat().address() == address;
    }));
}

void Server::acceptAll() {
    while (std::unique_ptr<net::TcpSocket> socket = m_guard.acceptOne()) {
        const net::IpAddress address = socket->peerAddress();
        const QString peer = peerText(address, socket->peerPort());
        // A client that closed and connected again at once: the close of its old connection is
        // read first, so that the game it left is kept before this connection looks for one (and
        // its place counts as free).
        std::vector<ComputerSeat*> fromThere;
        std::copy_if(m_live.begin(), m_live.end(), std::back_inserter(fromThere),
                     [&address](ComputerSeat* seat) { return seat->seat().address() == address; });
        for (ComputerSeat* seat : fromThere) {
            seat->seat().readPendingClose();
        }
        if (activeGames() >= m_options.maxGames) {
            emit logged(peer + " refused: " + QString::number(activeGames()) + " games already");
            socket->close();
            continue;
        }
        if (liveFrom(address) >= m_options.maxGamesPerAddress) {
            emit logged(peer + " refused: " + QString::number(m_options.maxGamesPerAddress) +
                        " games from its address already");
            socket->close();
            continue;
        }
        auto fresh =
            std::make_unique<Session>(nextSeed(), playerOptions(m_options), m_options.level);
        fresh->setNumber(m_files.nextNumber());
        auto* seat =
            new ComputerSeat(std::move(socket), std::move(fresh), m_kept, seatOptions(m_options),
                             m_options.think, m_files.keeps() ? &m_files : nullptr, this);
        ++m_playing;
        m_live.insert(seat);
        connect(seat, &ComputerSeat::logged, this, &Server::logged);
        connect(seat, &ComputerSeat::gameFinished, this, &Server::gameFinished);
        connect(seat, &ComputerSeat::closed, this, [this, seat] {
            --m_playing;
            m_live.erase(seat);
            seat->deleteLater(); // not now: we are inside one of its signals
            emit gameClosed();
        });
        seat->open();
    }
}

} // namespace opponent
