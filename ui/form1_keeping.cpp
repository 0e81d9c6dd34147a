// What outlives the client's window: the game in progress, saved whole after every change (the
// fleet placed, each arrival, each shot) and restored at the next start, and the record of each
// finished game. Neither ever stops a game: a file that cannot be written or read costs a line on
// standard error.
#include "store/atomic_file.h"
#include "store/record.h"
#include "ui/boardcanvas.h"
#include "ui/form1.h"
#include "ui/shot_painting.h"
#include "ui/texts.h"

#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cstdio>

namespace {

void sayOnStandardError(const QString& line) {
    std::fprintf(stderr, "veltarin-client: %s\n", qPrintable(line));
}

// The window's lines of the game file, after the game's own: the address it was played with and
// the computer's level, if any.
const QString AddressKey = QStringLiteral("address ");
const QString LevelKey = QStringLiteral("level ");

} // namespace

QString Form1::userGamePath() {
    return store::stateDirectory() + QStringLiteral("/client.game");
}

void Form1::keepGames(const QString& recordPath, const QString& gamePath) {
    m_recordPath = recordPath;
    m_gameFile.setPath(gamePath);
    restoreGame();
}

void Form1::restoreGame() {
    const std::optional<std::string> text = m_gameFile.read();
    if (!text) {
        return;
    }
    std::vector<protocol::ReplayedShot> replay;
    std::optional<protocol::ClientGame> game = protocol::ClientGame::restored(*text, &replay);
    if (!game || game->over()) {
        m_gameFile.complain(QStringLiteral("no game to restore in it"));
        return; // left as it is, for whoever wants to see why; the next game replaces it
    }
    m_game = *game;
    m_gameFile.holds(*text);
    for (const QString& line : QString::fromStdString(*text).split(QLatin1Char('\n'))) {
        if (line.startsWith(AddressKey)) {
            m_address = line.mid(AddressKey.size()).trimmed();
            txtRemoteIp->setText(m_address);
        } else if (line.startsWith(LevelKey)) {
            bool ok = false;
            const int level = line.mid(LevelKey.size()).toInt(&ok);
            m_level = ok ? std::optional<int>(level) : std::nullopt;
        }
    }

    ui::showFreshBoards(*this, m_game.state().MyShips);
    for (const protocol::ReplayedShot& shot : replay) {
        if (shot.ours) {
            ui::showOurShot(*this, static_cast<float>(shot.shot.cell.X),
                            static_cast<float>(shot.shot.cell.Y), shot.shot.outcome);
        } else {
            ui::showTheirShot(*this, static_cast<float>(shot.report.X),
                              static_cast<float>(shot.report.Y), shot.report.outcome);
        }
    }
    pctMy->setEnabled(false);
    pctHim->setEnabled(false);
    cmdConnect->setEnabled(true);
    cmdGame->setEnabled(true); // drops it for a new game
    lblGame->setText(texts::ClientGameRestored);
}

void Form1::saveGame() {
    if (m_gameFile.path().isEmpty()) {
        return;
    }
    std::string text;
    if (!m_game.over()) {
        text = m_game.saved();
    }
    if (!text.empty()) {
        const QString address = m_address.isEmpty() ? txtRemoteIp->text().trimmed() : m_address;
        text += (AddressKey + address + QLatin1Char('\n')).toStdString();
        if (m_level) {
            text += (LevelKey + QString::number(*m_level) + QLatin1Char('\n')).toStdString();
        }
    }
    // A "Ready" or a "Wait" changes nothing of the game, and nothing is written for it.
    m_gameFile.keep(text);
}

void Form1::recordGame(bool won) {
    if (m_recordPath.isEmpty()) {
        return;
    }
    store::FinishedGame game;
    game.finishedAt = QDateTime::currentDateTimeUtc();
    game.role = store::FinishedGame::Role::Client;
    game.opponent = m_address;
    game.level = m_level;
    game.won = won;
    game.shots = m_game.state().ShotCount;
    game.theirShots = m_game.theirShotCount();
    if (const QString error = store::recordGame(game, m_recordPath); !error.isEmpty()) {
        sayOnStandardError(error);
    }
}
