/*
 * Holds games in a vector, the newest at the end, and hands them back by searching from that end.
 * keep() adds a game and then enforces the bounds; the take functions drop what has expired before
 * they search. One single-shot timer serves all games: expire() removes those that are due and
 * sets it for the next, so it runs after a game is added or taken.
 */
#include "net/kept_games.h"

#include <algorithm>
#include <iterator>

namespace net {

KeptGames::KeptGames(const KeptBounds& bounds, QObject* parent)
    : QObject(parent), m_bounds(bounds), m_expiry(this) {
    m_expiry.setSingleShot(true);
    m_expiry.setTimerType(Qt::PreciseTimer);
    connect(&m_expiry, &QTimer::timeout, this, &KeptGames::expire);
}

std::ptrdiff_t KeptGames::keptFrom(const IpAddress& address) const {
    return std::count_if(m_games.begin(), m_games.end(),
                         [&address](const Kept& k) { return k.address == address; });
}

bool KeptGames::keep(const IpAddress& address, std::unique_ptr<protocol::SeatGame> game) {
    if (!game || m_bounds.total <= 0 || m_bounds.perAddress <= 0) {
        return false;
    }
    // Later than any clock reading, so expire() leaves a game without a time limit alone.
    Clock::time_point expires = Clock::time_point::max();
    if (m_bounds.keepFor) {
        expires = Clock::now() + std::chrono::duration_cast<Clock::duration>(*m_bounds.keepFor);
    }
    m_games.push_back({address, std::move(game), expires});
    // m_games is in the order the players left, so the first game of an address is its oldest.
    const auto dropOldestOf = [this](const auto& chosen) {
        m_games.erase(std::find_if(m_games.begin(), m_games.end(), chosen));
    };
    // The new game is already counted: with perAddress at 4, a fifth game from one address makes 5
    // > 4 and its first goes. One game came in, so dropping one restores both bounds.
    if (keptFrom(address) > m_bounds.perAddress) {
        dropOldestOf([&address](const Kept& k) { return k.address == address; });
    } else if (size() > m_bounds.total) {
        // Of the addresses that keep the most, the game left longest ago: an address that keeps
        // fewer loses nothing to one that keeps more.
        std::ptrdiff_t most = 0;
        for (const Kept& k : m_games) {
            most = std::max(most, keptFrom(k.address));
        }
        // With three games from one address and two from another, `most` is 3 and the oldest of
        // the three goes.
        dropOldestOf([&](const Kept& k) { return keptFrom(k.address) == most; });
    }
    expire();
    emit changed();
    return true;
}

std::unique_ptr<protocol::SeatGame> KeptGames::takeAt(std::vector<Kept>::iterator it) {
    std::unique_ptr<protocol::SeatGame> game = std::move(it->game);
    m_games.erase(it);
    expire();
    emit changed();
    return game;
}

std::unique_ptr<protocol::SeatGame> KeptGames::take(const IpAddress& address,
                                                    const game::Grid& board) {
    // The timer may not have fired yet, so a game past its time is dropped before the search can
    // find it.
    expire();
    // Several players may share an address and a board (the load test's two hundred on loopback
    // with one fleet); each takes the game last left.
    const auto found = std::find_if(m_games.rbegin(), m_games.rend(), [&](const Kept& k) {
        return k.address == address && k.game->game().playerBoard() == board;
    });
    if (found == m_games.rend()) {
        return nullptr;
    }
    // base() of a reverse iterator points one element past the one it stands for, hence the step
    // before converting.
    return takeAt(std::next(found).base());
}

std::unique_ptr<protocol::SeatGame> KeptGames::takeLast(const IpAddress& address) {
    expire();
    const auto found = std::find_if(m_games.rbegin(), m_games.rend(),
                                    [&](const Kept& k) { return k.address == address; });
    if (found == m_games.rend()) {
        return nullptr;
    }
    return takeAt(std::next(found).base());
}

void KeptGames::clear() {
    if (m_games.empty()) {
        return;
    }
    m_games.clear();
    m_expiry.stop();
    emit changed();
}

// A const query cannot drop expired games, so it tests the time itself; size() and empty() count
// them until expire() runs.
bool KeptGames::holdsFor(const IpAddress& address) const {
    const Clock::time_point now = Clock::now();
    return std::any_of(m_games.begin(), m_games.end(),
                       [&](const Kept& k) { return k.address == address && k.expires > now; });
}

bool KeptGames::admits(const IpAddress& address) const {
    if (!m_bounds.exclusive) {
        return true;
    }
    const Clock::time_point now = Clock::now();
    return std::none_of(m_games.begin(), m_games.end(),
                        [&](const Kept& k) { return k.address != address && k.expires > now; });
}

const protocol::SeatGame* KeptGames::oldest() const {
    return m_games.empty() ? nullptr : m_games.front().game.get();
}

void KeptGames::expire() {
    const Clock::time_point now = Clock::now();
    const std::size_t before = m_games.size();
    std::erase_if(m_games, [now](const Kept& kept) { return kept.expires <= now; });
    m_expiry.stop();
    if (before != m_games.size()) {
        emit changed();
    }
    if (m_games.empty() || !m_bounds.keepFor) {
        return;
    }
    Clock::time_point next = m_games.front().expires;
    for (const Kept& kept : m_games) {
        next = std::min(next, kept.expires);
    }
    // Rounded up: with 2.3 ms left the timer waits 3 ms. Rounded down it could fire early, find
    // nothing due and start again at 0 ms until the time came.
    m_expiry.start(std::chrono::ceil<std::chrono::milliseconds>(next - now));
}

} // namespace net
