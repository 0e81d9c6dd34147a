// What outlives the host's window: the game in progress, saved whole after every change (the
// fleet placed, the boards exchanged, each shot of either side) and restored at the next start,
// kept for its player as after a dropped link; and the record of each finished game. Neither
// ever stops a game: a file that cannot be written or read costs a line on standard error.
#include "protocol/saved_text.h"
#include "store/atomic_file.h"
#include "store/record.h"
#include "ui/boardcanvas.h"
#include "ui/hostwindow.h"
#include "ui/shot_painting.h"
#include "ui/texts.h"

#include <QDateTime>
#include <QLabel>
#include <QPushButton>

#include <cstdio>
#include <sstream>

namespace {

// The window's line of the game file, after the game's own: the player's address.
constexpr std::string_view AddressKey = "address";

QHostAddress addressIn(const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    QHostAddress address;
    while (std::getline(lines, line)) {
        const protocol::SavedLine entry = protocol::splitLine(line);
        if (entry.key == AddressKey) {
            address = QHostAddress(QString::fromStdString(entry.value));
        }
    }
    return address;
}

} // namespace

QString HostWindow::userGamePath() {
    return store::stateDirectory() + QStringLiteral("/host.game");
}

void HostWindow::keepGames(const QString& recordPath, const QString& gamePath) {
    m_recordPath = recordPath;
    m_gameFile.setPath(gamePath);
    restoreGame();
}

void HostWindow::restoreGame() {
    const std::optional<std::string> text = m_gameFile.read();
    if (!text || m_seat != nullptr) {
        return;
    }
    std::vector<protocol::ReplayedServerShot> replay;
    std::optional<protocol::ServerGame> restored = protocol::ServerGame::restored(*text, &replay);
    const QHostAddress address = addressIn(*text);
    // A game under way is its player's, and waits for that address alone.
    if (!restored || restored->result() != protocol::GameResult::Playing ||
        (restored->boardsExchanged() && address.isNull())) {
        m_gameFile.complain(QStringLiteral("no game to restore in it"));
        return; // left as it is, for whoever wants to see why; the next game replaces it
    }
    m_gameFile.holds(*text);
    m_playerAddress = address;

    // Painted as the shots were, without their sounds: nothing is fired now.
    ui::WindowControls quiet = m_controls;
    quiet.sounds = nullptr;
    ui::showFreshBoards(quiet, restored->fleet());
    for (const protocol::ReplayedServerShot& shot : replay) {
        if (shot.ours) {
            ui::showOurShot(quiet, static_cast<float>(shot.cell.X), static_cast<float>(shot.cell.Y),
                            shot.shot.outcome);
        } else {
            ui::showTheirShot(quiet, static_cast<float>(shot.report.X),
                              static_cast<float>(shot.report.Y), shot.report.outcome);
        }
    }
    auto seatGame = std::make_unique<protocol::PlainSeatGame>(std::move(*restored));
    if (seatGame->game().boardsExchanged()) {
        m_game.reset();
        m_kept.keep(address, std::move(seatGame));
    } else {
        m_game = std::move(seatGame); // any player may open it
    }
    m_ownBoard->setEnabled(false);
    m_playerBoard->setEnabled(false);
    m_gameButton->setEnabled(true); // drops it for a new game
    m_gameLine->setText(texts::host::GameRestored);
}

void HostWindow::saveGame() {
    if (m_gameFile.path().isEmpty()) {
        return;
    }
    const protocol::ServerGame& now = game();
    if (m_seat != nullptr && now.boardsExchanged()) {
        m_playerAddress = m_seat->address();
    }
    std::string text;
    if (now.result() == protocol::GameResult::Playing) {
        text = now.saved();
    }
    if (!text.empty() && !m_playerAddress.isNull()) {
        text += std::string(AddressKey) + ' ' + m_playerAddress.toString().toStdString() + '\n';
    }
    // A connection that changes nothing of the game writes nothing.
    m_gameFile.keep(text);
}

void HostWindow::recordGame(bool won) {
    if (m_recordPath.isEmpty()) {
        return;
    }
    store::FinishedGame game;
    game.finishedAt = QDateTime::currentDateTimeUtc();
    game.role = store::FinishedGame::Role::Host;
    game.opponent = m_seat != nullptr ? m_seat->address().toString() : QString();
    game.won = won;
    game.shots = this->game().shotsFired();
    game.theirShots = this->game().playerShots();
    // A record that cannot be written costs a line, never the game.
    if (const QString error = store::recordGame(game, m_recordPath); !error.isEmpty()) {
        std::fprintf(stderr, "veltarin-server: %s\n", qPrintable(error));
    }
}
