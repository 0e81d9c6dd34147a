#include "ui/placement_click.h"

#include "game/cell_state.h"
#include "game/colors.h"
#include "game/grid.h"
#include "game/placement.h"
#include "game/random_fleet.h"
#include "game/standard_fleet.h"
#include "ui/boardcanvas.h"
#include "ui/line_announcer.h"
#include "ui/messagebox.h"
#include "ui/texts.h"
#include "ui/window_layout.h"

#include <QKeySequence>
#include <QLabel>
#include <QPushButton>

#include <random>

namespace ui {

namespace {

void paintCell(BoardCanvas& pctMy, game::Cell cell, bool ship) {
    pctMy.FillCell(static_cast<float>(cell.X), static_cast<float>(cell.Y),
                   ship ? game::ColorShip : game::ColorWater);
    pctMy.setCellState(cell, ship ? game::CellState::OwnShip : game::CellState::Water);
}

// «Игра» and the game line follow whether the board holds a whole fleet; a line that says
// something else (a player waiting) stays until the fleet is whole.
void showFleetReady(const WindowControls& c, bool ready) {
    c.cmdGame->setEnabled(ready);
    if (ready) {
        c.lblGame->setText(texts::AllShipsPlaced);
    } else if (c.lblGame->text() == texts::AllShipsPlaced) {
        c.lblGame->setText(texts::PlaceShips);
    }
}

} // namespace

bool showPlacement(QWidget* window, const WindowControls& c, const game::PlacementClick& click) {
    switch (click.step) {
    case game::PlacementStep::Refused:
        showBox(window, QMessageBox::Critical, window->windowTitle(), texts::BadPlacement);
        return false;
    case game::PlacementStep::Removed:
        paintCell(*c.pctMy, click.cell, false);
        break;
    case game::PlacementStep::Placed:
        paintCell(*c.pctMy, click.cell, true);
        break;
    case game::PlacementStep::FleetComplete:
        paintCell(*c.pctMy, click.cell, true);
        showFleetReady(c, true);
        return true;
    case game::PlacementStep::Nothing:
        return false;
    }
    showFleetReady(c, click.placedCount == game::FleetCells);
    return false;
}

QKeySequence randomFleetKey() {
    return QKeySequence(Qt::CTRL | Qt::Key_R);
}

game::Grid drawRandomFleet() {
    static std::mt19937_64 rng{[] {
        std::random_device device;
        return (std::uint64_t{device()} << 32) | device();
    }()};
    return game::randomClassicFleet(rng);
}

void showLaidFleet(const WindowControls& c, const game::Grid& fleet) {
    for (int Y = 1; Y <= 10; ++Y) {
        for (int X = 1; X <= 10; ++X) {
            paintCell(*c.pctMy, {X, Y}, fleet(X, Y) == 1);
        }
    }
    showFleetReady(c, true);
    // Said even when the game line already said the fleet was placed: another fleet lies there.
    c.announcer->say(texts::FleetLaid);
}

} // namespace ui
