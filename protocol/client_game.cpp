#include "protocol/client_game.h"

#include "game/placement.h"
#include "protocol/messages.h"

namespace protocol {

void ClientGame::startGame(const game::ColorReader& colorAt) {
    game::captureBoard(m_state, colorAt);
}

std::vector<ClientEvent> ClientGame::receive(const std::vector<std::string>& messages) {
    std::vector<ClientEvent> events;
    bool boardSent = false;
    for (const std::string& message : messages) {
        switch (classify(message)) {
        case MessageKind::Board:
            game::storeOpponentBoard(m_state, readBoard(message));
            m_boardThisConnection = true;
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
    events.push_back(event);
}

ClientShot ClientGame::fire(float x, float y) {
    ClientShot shot;
    shot.cell = game::cellAt(x, y);
    m_state.ShotPos[1] = static_cast<float>(shot.cell.X);
    m_state.ShotPos[2] = static_cast<float>(shot.cell.Y);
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
    shot.message = ShotMessage(game::letterOf(resolution.outcome), shot.cell.X, shot.cell.Y);
    return shot;
}

void ClientGame::connectionEnded() {
    m_boardThisConnection = false;
}

} // namespace protocol
