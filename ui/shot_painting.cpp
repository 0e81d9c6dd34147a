/*
 * Shows the events of a game on the two boards, the game line and the sounds reached through
 * WindowControls, keeping no state of its own. Live shots and a restored game take one path: the
 * repaint starts from fresh boards and calls the same two shot functions with the sounds cut off,
 * so a replayed shot is drawn as a live one is. Outcomes come in already judged.
 */
#include "ui/shot_painting.h"

#include "game/colors.h"
#include "game/numbertext.h"
#include "ui/boardcanvas.h"
#include "ui/event_sounds.h"
#include "ui/texts.h"
#include "ui/window_layout.h"

#include <QLabel>

namespace ui {

namespace {

// Without a sounds object, as in a repaint, or with an empty `sound`, it does nothing.
void playSound(const WindowControls& c, std::optional<Sound> sound) {
    if (c.sounds != nullptr && sound) {
        c.sounds->play(*sound);
    }
}

} // namespace

void showTheirShot(const WindowControls& c, float X, float Y,
                   std::optional<game::ShotOutcome> outcome) {
    // Leaves before anything is touched, so the game line keeps its former text.
    if (!outcome) {
        return;
    }
    switch (*outcome) {
    case game::ShotOutcome::Miss:
        c.pctMy->FillCell(X, Y, game::ColorMiss);
        c.lblGame->setText(texts::OpponentMissed);
        break;
    case game::ShotOutcome::Hit:
        c.pctMy->FillCell(X, Y, game::ColorHit);
        c.lblGame->setText(texts::OpponentWounded);
        break;
    case game::ShotOutcome::Kill:
        c.pctMy->FillCell(X, Y, game::ColorHit);
        c.lblGame->setText(texts::OpponentSank);
        break;
    }
    // A hit and a kill are painted alike, so the mark is given the outcome itself. The point goes
    // on as reported, not rounded to a cell here.
    c.pctMy->markShot(X, Y, *outcome);
    playSound(c, soundOf(*outcome));
}

void showOurShot(const WindowControls& c, float X, float Y, game::ShotOutcome outcome) {
    switch (outcome) {
    case game::ShotOutcome::Miss:
        c.pctHim->FillCell(X, Y, game::ColorMiss);
        c.lblGame->setText(texts::YouMissed);
        break;
    case game::ShotOutcome::Hit:
        c.pctHim->FillCell(X, Y, game::ColorHit);
        c.lblGame->setText(texts::YouWounded);
        break;
    case game::ShotOutcome::Kill:
        c.pctHim->FillCell(X, Y, game::ColorHit);
        c.lblGame->setText(texts::YouSank);
        break;
    }
    c.pctHim->markShot(X, Y, outcome);
    playSound(c, soundOf(outcome));
}

void showWin(const WindowControls& c, int shotCount) {
    c.lblGame->setText(texts::WinPrefix + QString::fromStdString(game::NumberText(shotCount)) +
                       texts::WinSuffix);
    // Nothing in showFreshBoards enables the board again; that is left to whoever starts the next
    // game.
    c.pctHim->setEnabled(false);
    playSound(c, Sound::Win);
}

void showLoss(const WindowControls& c, const std::vector<game::Cell>& survivingCells) {
    c.lblGame->setText(texts::YouLost);
    for (const game::Cell& cell : survivingCells) {
        c.pctHim->FillCell(static_cast<float>(cell.X), static_cast<float>(cell.Y), game::ColorShip);
        // A state apart from OwnShip: these cells are the opponent's, uncovered by the loss.
        c.pctHim->setCellState(cell, game::CellState::ShipShown);
    }
    playSound(c, Sound::Loss);
}

void showFreshBoards(const WindowControls& c, const game::Grid& fleet) {
    // Old states go first, because the loop sets a state for ship cells only: a mark of the last
    // game would otherwise stay on a cell repainted as water.
    c.pctMy->clearCellStates();
    c.pctHim->clearCellStates();
    for (int Y = 1; Y <= 10; ++Y) {
        for (int X = 1; X <= 10; ++X) {
            const auto x = static_cast<float>(X);
            const auto y = static_cast<float>(Y);
            c.pctMy->FillCell(x, y, fleet(X, Y) == 1 ? game::ColorShip : game::ColorWater);
            c.pctHim->FillCell(x, y, game::ColorWater);
            if (fleet(X, Y) == 1) {
                c.pctMy->setCellState({X, Y}, game::CellState::OwnShip);
            }
        }
    }
}

namespace {

// `cellOf` gives the cell of one of our shots in `Shot`, the window's own replay type.
template <typename Shot, typename CellOf>
void repaint(const WindowControls& c, const game::Grid& fleet, const std::vector<Shot>& replay,
             CellOf cellOf) {
    // Only the copy loses its sounds; it still reaches the same boards and label, and the window's
    // own controls go on sounding for live shots.
    WindowControls quiet = c;
    quiet.sounds = nullptr;
    showFreshBoards(quiet, fleet);
    // Each shot shown also rewrites the game line, which ends with the last one's text, so a
    // caller must set its own line after this call, not before.
    for (const Shot& shot : replay) {
        if (shot.ours) {
            const game::Cell cell = cellOf(shot);
            showOurShot(quiet, static_cast<float>(cell.X), static_cast<float>(cell.Y),
                        shot.shot.outcome);
        } else {
            // Needs no cellOf: both replay types keep the opponent's shot in the same `report`
            // fields.
            showTheirShot(quiet, static_cast<float>(shot.report.X),
                          static_cast<float>(shot.report.Y), shot.report.outcome);
        }
    }
}

} // namespace

void showRestoredGame(const WindowControls& c, const game::Grid& fleet,
                      const std::vector<protocol::ReplayedShot>& replay) {
    // The two replay types differ in where our cell lies: inside the inner shot here, beside it in
    // the server's.
    repaint(c, fleet, replay, [](const protocol::ReplayedShot& shot) { return shot.shot.cell; });
}

void showRestoredGame(const WindowControls& c, const game::Grid& fleet,
                      const std::vector<protocol::ReplayedServerShot>& replay) {
    repaint(c, fleet, replay, [](const protocol::ReplayedServerShot& shot) { return shot.cell; });
}

} // namespace ui
