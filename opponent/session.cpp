/*
 * Plays the computer's side of one game by keeping two objects in step: m_game, which judges shots
 * and messages, and m_player, which picks cells from what it has been told. A shot goes from
 * chooseCell() to the game and its outcome back through record(); a new game found in receive()
 * replaces the player. The seed, the count of games and the level are enough to build a player
 * again, so saved() adds just these to the game's own text and restored() replays the computer's
 * shots into a new player.
 */
#include "opponent/session.h"

#include "game/random.h"
#include "game/random_fleet.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <random>
#include <sstream>
#include <utility>

namespace opponent {

namespace {

// The fleet and the player draw from separate streams so that a change in how many numbers the
// fleet draw uses does not change the shots.
game::Grid fleetFor(std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    return game::randomClassicFleet(rng);
}

} // namespace

// A base of 700 ms gives a spread of 140 and a range of 281, so a draw of 0 to 280 less 140 yields
// 560 to 840 ms. A base under 5 ms has no spread and comes back unchanged, without using up a
// draw.
std::chrono::milliseconds ThinkPace::next(std::chrono::milliseconds base) {
    const std::int64_t spread = base.count() / 5;
    if (spread <= 0) {
        return base;
    }
    // The cap keeps the range within 32 bits for a very long base.
    const auto range = static_cast<std::uint32_t>(std::min<std::int64_t>(2 * spread + 1, 1 << 30));
    const std::uint32_t draw = game::below(
        range, [this] { return static_cast<std::uint32_t>(game::splitmix64(m_state) >> 32); });
    // The draw is widened to a signed type first, so that the lower half of the range gives a
    // negative offset.
    return base + std::chrono::milliseconds(static_cast<std::int64_t>(draw) - range / 2);
}

// The order of the members in the class matters: m_game is built from m_fleet, and freshPlayer()
// reads m_seed, m_options and m_games, so these must stay declared ahead of m_player.
Session::Session(std::uint64_t seed, const ai::PlayerOptions& player, int level)
    : m_fleet(fleetFor(seed)), m_seed(seed), m_options(player), m_level(level), m_game(m_fleet),
      m_player(freshPlayer()) {}

namespace {

// The lines of the computer's own, after the server's game.
constexpr std::string_view SeedKey = "seed";
constexpr std::string_view GamesKey = "games";
constexpr std::string_view LevelKey = "level";

// Accepts digits only, to the end of the text: "12x", a sign, an empty text or a number beyond 64
// bits gives nullopt.
std::optional<std::uint64_t> numberOf(const std::string& text) {
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || at != end || text.empty()) {
        return std::nullopt;
    }
    return value;
}

} // namespace

// The second game under seed 42 adds the lines "seed 42" and "games 1", then the level. The
// session's number is not written, so a restored session has 0 until setNumber() is called.
std::string Session::saved() const {
    if (!resumable() || result() != Result::Playing) {
        return {};
    }
    std::string text = m_game.saved();
    if (text.empty()) {
        return {};
    }
    for (const auto& [key, value] : {std::pair{SeedKey, m_seed}, std::pair{GamesKey, m_games},
                                     std::pair{LevelKey, static_cast<std::uint64_t>(m_level)}}) {
        text += std::string(key) + ' ' + std::to_string(value) + '\n';
    }
    return text;
}

std::unique_ptr<Session>
Session::restored(std::string_view text,
                  const std::function<ai::PlayerOptions(int level)>& optionsFor) {
    std::vector<protocol::ReplayedServerShot> replay;
    std::optional<protocol::ServerGame> game = protocol::ServerGame::restored(text, &replay);
    // The same conditions as in saved(): a game not yet begun or already over is not taken up
    // again.
    if (!game || !game->boardsExchanged() || game->result() != Result::Playing) {
        return nullptr;
    }
    std::optional<std::uint64_t> seed;
    std::optional<std::uint64_t> games;
    std::optional<std::uint64_t> level;
    std::istringstream lines{std::string(text)};
    std::string line;
    while (std::getline(lines, line)) {
        const protocol::SavedLine entry = protocol::splitLine(line);
        // Lines with other keys belong to the server's game, read above, and are passed over here.
        for (auto& [key, value] : {std::pair{SeedKey, &seed}, std::pair{GamesKey, &games},
                                   std::pair{LevelKey, &level}}) {
            if (entry.key == key) {
                *value = numberOf(entry.value);
                if (!*value) {
                    return nullptr;
                }
            }
        }
    }
    if (!seed || !games || !level || *level < ai::MinLevel || *level > ai::MaxLevel) {
        return nullptr;
    }
    const int levelNumber = static_cast<int>(*level);
    // The constructor places a fleet and makes a player from the seed; the lines below replace
    // both with what the saved game holds.
    auto session = std::make_unique<Session>(*seed, optionsFor(levelNumber), levelNumber);
    session->m_game = std::move(*game);
    session->m_fleet = session->m_game.fleet();
    session->m_games = *games;
    // Only after m_games is set, since freshPlayer() derives the player's seed from it.
    session->m_player = session->freshPlayer();
    for (const protocol::ReplayedServerShot& shot : replay) {
        // The client's shots at our fleet tell the computer nothing about where to fire.
        if (shot.ours) {
            session->m_player.record(shot.cell, shot.shot.outcome);
        }
    }
    return session;
}

// The result depends on m_seed, m_games and m_options alone. The XOR keeps the player's seed apart
// from the one fleetFor() uses.
ai::ComputerPlayer Session::freshPlayer() {
    const std::uint64_t first = m_seed ^ 0x9e3779b97f4a7c15ULL;
    if (m_games == 0) {
        return ai::ComputerPlayer(first, m_options);
    }
    // A game begun anew against the same fleet must not open with the same shots.
    std::uint64_t state = first + m_games;
    return ai::ComputerPlayer(game::splitmix64(state), m_options);
}

protocol::ServerGame::Writes Session::open() {
    return m_game.connectPlayer();
}

void Session::close() {
    m_game.disconnectPlayer();
}

protocol::ServerGame::Writes Session::receive(const std::vector<std::string>& messages) {
    for (const protocol::PlayerEvent& event : m_game.receive(messages)) {
        // The player must change before the next shot, or it would aim by what it learned of the
        // previous board.
        if (event.kind == protocol::PlayerEvent::Kind::Board && event.newGame) {
            beganAnew();
        }
    }
    return m_game.takeWrites();
}

void Session::beganAnew() {
    ++m_games;
    m_player = freshPlayer();
    // Lets takeEnd() report the end of the new game as well.
    m_endTaken = false;
}

Wake Session::pending() const {
    return m_game.canFire() ? Wake::Think : Wake::None;
}

bool Session::takeEnd() {
    if (m_endTaken || result() == Result::Playing) {
        return false;
    }
    m_endTaken = true;
    return true;
}

// Neither fires nor records: until the game has taken the shot, a second call may meet the same
// free cells.
game::Cell Session::chooseCell() {
    const game::Cell cell = m_player.nextShot();
    if (game::Grid::onBoard(cell.X, cell.Y) && !m_game.firedAt(cell)) {
        return cell;
    }
    // The player promises a fresh cell; should it ever break that, the game still goes on with
    // the first cell left (there is one: the game lets us fire only while one is left).
    for (int Y = 1; Y <= 10; ++Y) {
        for (int X = 1; X <= 10; ++X) {
            if (!m_game.firedAt({X, Y})) {
                return {X, Y};
            }
        }
    }
    return cell;
}

std::string Session::wake() {
    if (pending() != Wake::Think) {
        return {}; // a timer that outlived the reason it was set
    }
    const game::Cell cell = chooseCell();
    // The outcome exists only once the game has judged the shot, so the player is told after
    // fire().
    const protocol::OurShot shot = m_game.fire(cell);
    record(cell, shot);
    return shot.report;
}

void Session::record(game::Cell cell, const protocol::OurShot& shot) {
    // A refused shot did not happen in the game, so the player must not count it as knowledge.
    if (shot.refusal == protocol::Refusal::None) {
        m_player.record(cell, shot.outcome);
    }
}

} // namespace opponent
