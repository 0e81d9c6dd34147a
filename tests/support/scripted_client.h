// A client for the opponent's tests: it plays the client's side of the exchange with the client's
// own rules from game/ (judging its shots with resolveShot, counting reports with
// applyIncomingReport), and reads each arrival as one message, as a conforming client does, so
// that two writes joined in one arrival, or one cut in two, are misread as such a client
// misreads them. Every report of the opponent is checked against the board this client sent, by
// a rule of its own (owedLetter), not by game::judgeShot, which makes the letters it checks.
// Plain C++: the session tests call it directly, the socket tests put its bytes on a socket.
#pragma once

#include "game/battle.h"
#include "game/state.h"
#include "protocol/messages.h"
#include "tests/support/fleets.h"

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testing {

class ScriptedClient {
public:
    enum class Plan {
        Win,    // fires only at the opponent's ship cells: the opponent never gets the move
        Lose,   // fires only at the opponent's water: the opponent gets every move it can
        Random, // fires at random cells not fired at yet, like a person without a plan
        Mixed,  // a ship cell two times in three, water the third: a short game with both moving
        Pass,   // reports a miss at (1, 1) every time, judging nothing: the opponent fires on
    };

    ScriptedClient(game::Grid fleet, Plan plan, std::uint64_t seed = 1)
        : ScriptedClient(protocol::BoardMessage(fleet), plan, seed) {}

    // A client that sends `boardText` as its board, whatever it holds; its fleet is the cells the
    // opponent reads as ships (the digit 1).
    ScriptedClient(std::string boardText, Plan plan, std::uint64_t seed)
        : m_plan(plan), m_rng(seed) {
        m_state.MyBoardText = std::move(boardText);
        if (m_state.MyBoardText.size() == protocol::BoardLength) {
            m_state.MyShips.cells = protocol::readBoard(m_state.MyBoardText);
        }
        for (auto& v : m_state.MyShips.cells) {
            v = v == 1 ? 1 : 0;
        }
    }

    // Takes one arrival from the opponent as one message; returns what the client sends in
    // answer, one element per write, in order.
    std::vector<std::string> receive(std::string_view arrival) {
        std::vector<std::string> out;
        handle(std::string(arrival), out);
        return out;
    }

    bool over() const { return won || lost; }

    // What the client saw; a test compares it with the opponent's own account.
    bool won = false;
    bool lost = false;
    bool sawWait = false;
    int readies = 0;
    int boards = 0;
    int opponentShots = 0; // reports received
    int shots = 0;         // reports sent
    // Arrivals read as reports that are none: unreadable, off the board, or with another letter
    // than the board sent says.
    int wrongReports = 0;
    int repeatedCells = 0;             // opponent shots at a cell it had fired at before
    std::vector<std::string> messages; // every arrival, in order

    const game::GameState& state() const { return m_state; }

private:
    void handle(const std::string& message, std::vector<std::string>& out) {
        messages.push_back(message);
        switch (protocol::classify(message)) {
        case protocol::MessageKind::Wait:
            sawWait = true;
            return;
        case protocol::MessageKind::Ready:
            ++readies;
            out.push_back(m_state.MyBoardText);
            m_myMove = true;
            break;
        case protocol::MessageKind::Board:
            ++boards;
            game::storeOpponentBoard(m_state, protocol::readBoard(message));
            break;
        case protocol::MessageKind::Shot:
            takeReport(message);
            break;
        }
        // The client fires once the game is open and it knows what it is firing at.
        if (m_myMove && readies > 0 && boards > 0) {
            fire(out);
        }
    }

    void takeReport(const std::string& message) {
        const protocol::ShotReport report = protocol::readShotReport(message);
        if (!report.readable) {
            ++wrongReports;
            return;
        }
        ++opponentShots;
        const int X = static_cast<int>(report.X);
        const int Y = static_cast<int>(report.Y);
        if (!game::Grid::onBoard(X, Y) || X != report.X || Y != report.Y) {
            ++wrongReports;
            return;
        }
        if (m_firedAt(X, Y) != 0) {
            ++repeatedCells;
        }
        m_firedAt(X, Y) = 1;
        if (report.letter != owedLetter({X, Y})) {
            ++wrongReports;
        }
        const game::IncomingResolution r = game::applyIncomingReport(m_state, report.letter);
        if (r.lost) {
            lost = true;
        }
        if (r.outcome == game::ShotOutcome::Miss) {
            m_myMove = true;
        }
    }

    // The letter owed for a shot at `cell`, the cells fired at so far included: "N" on water; on
    // a ship cell "Y" once every ship cell joined to it through sides has been fired at, else
    // "R". A plain flood over the board this client sent.
    char owedLetter(game::Cell cell) const {
        if (m_state.MyShips(cell.X, cell.Y) != 1) {
            return 'N';
        }
        game::Grid seen;
        std::vector<game::Cell> todo{cell};
        seen(cell.X, cell.Y) = 1;
        while (!todo.empty()) {
            const game::Cell c = todo.back();
            todo.pop_back();
            if (m_firedAt(c.X, c.Y) == 0) {
                return 'R';
            }
            for (const game::Cell n : {game::Cell{c.X - 1, c.Y}, game::Cell{c.X + 1, c.Y},
                                       game::Cell{c.X, c.Y - 1}, game::Cell{c.X, c.Y + 1}}) {
                if (game::Grid::onBoard(n.X, n.Y) && m_state.MyShips(n.X, n.Y) == 1 &&
                    seen(n.X, n.Y) == 0) {
                    seen(n.X, n.Y) = 1;
                    todo.push_back(n);
                }
            }
        }
        return 'Y';
    }

    void fire(std::vector<std::string>& out) {
        if (m_plan == Plan::Pass && m_myMove) {
            out.push_back("N 1, 1");
            ++shots;
            m_myMove = false;
            return;
        }
        while (m_myMove && !over()) {
            const game::Cell cell = chooseCell();
            if (cell.X == 0) {
                m_myMove = false; // nothing left to fire at
                return;
            }
            ++m_state.ShotCount;
            const game::ShotResolution r = game::resolveShot(m_state, cell.X, cell.Y);
            m_state.HimShots(cell.X, cell.Y) = 1;
            out.push_back(protocol::ShotMessage(m_state.LastResult.back(), cell.X, cell.Y));
            ++shots;
            if (r.won) {
                won = true;
            }
            if (r.outcome == game::ShotOutcome::Miss) {
                m_myMove = false;
            }
        }
    }

    game::Cell chooseCell() {
        std::vector<game::Cell> candidates;
        std::vector<game::Cell> water; // Mixed only
        for (int Y = 1; Y <= 10; ++Y) {
            for (int X = 1; X <= 10; ++X) {
                if (m_state.HimShots(X, Y) != 0) {
                    continue;
                }
                const bool ship = m_state.HimBoard(X, Y) == 1;
                if (m_plan == Plan::Mixed) {
                    (ship ? candidates : water).push_back({X, Y});
                } else if (m_plan == Plan::Random || (m_plan == Plan::Win) == ship) {
                    candidates.push_back({X, Y});
                }
            }
        }
        if (m_plan == Plan::Mixed) {
            if (candidates.empty() || (!water.empty() && m_rng() % 3 == 0)) {
                candidates.swap(water);
            }
            std::uniform_int_distribution<std::size_t> pick(0, candidates.size() - 1);
            return candidates.empty() ? game::Cell{0, 0} : candidates[pick(m_rng)];
        }
        if (candidates.empty()) {
            return {0, 0};
        }
        if (m_plan != Plan::Random) {
            return candidates.front();
        }
        std::uniform_int_distribution<std::size_t> pick(0, candidates.size() - 1);
        return candidates[pick(m_rng)];
    }

    Plan m_plan;
    std::mt19937_64 m_rng;
    game::GameState m_state;
    game::Grid m_firedAt; // our cells the opponent has fired at
    bool m_myMove = false;
};

} // namespace testing
