#include "ui/placement_click.h"

#include "game/cell_state.h"
#include "game/colors.h"
#include "game/placement.h"
#include "ui/boardcanvas.h"
#include "ui/messagebox.h"
#include "ui/texts.h"
#include "ui/window_layout.h"

#include <QLabel>
#include <QPushButton>

namespace ui {

namespace {

void paintCell(BoardCanvas& pctMy, game::Cell cell, bool ship) {
    pctMy.FillCell(static_cast<float>(cell.X), static_cast<float>(cell.Y),
                   ship ? game::ColorShip : game::ColorWater);
    pctMy.setCellState(cell, ship ? game::CellState::OwnShip : game::CellState::Water);
}

} // namespace

bool showPlacement(QWidget* window, const WindowControls& c, const game::PlacementClick& click) {
    switch (click.step) {
    case game::PlacementStep::Refused:
        showBox(window, QMessageBox::Critical, window->windowTitle(), texts::BadPlacement);
        return false;
    case game::PlacementStep::Removed:
        paintCell(*c.pctMy, click.cell, false);
        return false;
    case game::PlacementStep::Placed:
        paintCell(*c.pctMy, click.cell, true);
        return false;
    case game::PlacementStep::FleetComplete:
        paintCell(*c.pctMy, click.cell, true);
        c.cmdGame->setEnabled(true);
        c.lblGame->setText(texts::AllShipsPlaced);
        return true;
    case game::PlacementStep::Nothing:
        break;
    }
    return false;
}

} // namespace ui
