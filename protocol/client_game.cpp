#include "protocol/client_game.h"

#include "protocol/messages.h"

#include <array>

namespace protocol {

game::PlacementClick ClientGame::placeShipCell(float x, float y, const game::ColorReader& colorAt) {
    return game::placeShipCell(m_state.PlacedCount, x, y, colorAt);
}

void ClientGame::startGame(const game::ColorReader& colorAt) {
    game::captureBoard(m_state, colorAt);
}

std::vector<ClientEvent> ClientGame::receive(const std::vector<std::string>& messages) {
    std::vector<ClientEvent> events;
    bool boardSent = false;
    m_heardThisConnection = m_heardThisConnection || !messages.empty();
    for (const std::string& message : messages) {
        switch (classify(message)) {
        case MessageKind::Board:
            takeBoard(message, events);
            break;
        case MessageKind::Ready: {
            ClientEvent event;
            event.kind = ClientEvent::Kind::Ready;
            if (!boardSent) {
                event.send = m_state.MyBoardText;
                boardSent = true;
            }
            m_ourMove = true;
            events.push_back(std::move(event));
            break;
        }
        case MessageKind::Wait: {
            ClientEvent event;
            event.kind = ClientEvent::Kind::Wait;
            events.push_back(event);
            break;
        }
        case MessageKind::Shot:
            takeReport(message, events);
            break;
        }
    }
    return events;
}

void ClientGame::takeBoard(const std::string& message, std::vector<ClientEvent>& events) {
    const std::array<std::int16_t, 100> values = readBoard(message);
    if (m_haveBoard) {
        bool sameGame = true;
        for (int Y = 1; Y <= 10 && sameGame; ++Y) {
            for (int X = 1; X <= 10 && sameGame; ++X) {
                const bool hit = m_state.HimShots(X, Y) == 1 && m_state.HimBoard(X, Y) == 1;
                sameGame = hit || values[game::Grid::index(X, Y)] == m_state.HimBoard(X, Y);
            }
        }
        if (!sameGame) {
            // Everything of the old game goes; the fleet and its board text stay, and so does
            // the move that this connection's "Ready" gave.
            game::GameState fresh;
            fresh.MyShips = m_state.MyShips;
            fresh.MyBoardText = m_state.MyBoardText;
            fresh.PlacedCount = m_state.PlacedCount;
            m_state = fresh;
            m_over = false;
            ClientEvent event;
            event.kind = ClientEvent::Kind::NewGame;
            events.push_back(event);
        }
    }
    game::storeOpponentBoard(m_state, values);
    m_haveBoard = true;
    m_boardThisConnection = true;
}

void ClientGame::takeReport(const std::string& message, std::vector<ClientEvent>& events) {
    // Trusted as it stands: the letter counts whatever the own fleet holds at the cell.
    if (message.empty()) {
        return;
    }
    const ShotReport report = readShotReport(message);
    if (!report.readable) {
        // Not a report after all; the letter is all that can be taken from it.
        m_state.LastResult = std::string(1, report.letter);
        return;
    }
    const game::IncomingResolution resolution = game::applyIncomingReport(m_state, report.letter);
    if (resolution.outcome == game::IncomingOutcome::Miss) {
        m_ourMove = true;
    }
    ClientEvent event;
    event.kind = ClientEvent::Kind::TheirShot;
    event.X = report.X;
    event.Y = report.Y;
    event.outcome = resolution.outcome;
    event.lost = resolution.lost;
    m_over = m_over || resolution.lost;
    events.push_back(event);
}

ClientShot ClientGame::fire(float x, float y) {
    ClientShot shot;
    shot.cell = game::cellAt(x, y);
    m_state.ShotPos[1] = static_cast<float>(shot.cell.X);
    m_state.ShotPos[2] = static_cast<float>(shot.cell.Y);
    if (!m_boardThisConnection) {
        shot.refusal = ClientShot::Refusal::NoOpponent;
        return shot;
    }
    if (!m_ourMove) {
        shot.refusal = ClientShot::Refusal::NotOurMove;
        return shot;
    }
    if (!game::Grid::onBoard(shot.cell.X, shot.cell.Y)) {
        shot.refusal = ClientShot::Refusal::OffBoard; // a stray point must not index the grids
        return shot;
    }
    if (m_state.HimShots(shot.cell.X, shot.cell.Y) == 1) {
        shot.refusal = ClientShot::Refusal::AlreadyFired;
        return shot;
    }
    ++m_state.ShotCount;
    const game::ShotResolution resolution = game::resolveShot(m_state, shot.cell.X, shot.cell.Y);
    m_state.HimShots(shot.cell.X, shot.cell.Y) = 1;
    shot.outcome = resolution.outcome;
    shot.won = resolution.won;
    if (resolution.outcome == game::ShotOutcome::Miss || resolution.won) {
        m_ourMove = false;
    }
    m_over = m_over || resolution.won;
    shot.message = ShotMessage(game::letterOf(resolution.outcome), shot.cell.X, shot.cell.Y);
    return shot;
}

void ClientGame::connectionEnded() {
    m_boardThisConnection = false;
    m_heardThisConnection = false;
    m_ourMove = false; // the next "Ready" gives it back
}

} // namespace protocol
