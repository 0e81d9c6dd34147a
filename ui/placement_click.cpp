#include "ui/placement_click.h"

#include "game/colors.h"
#include "game/grid.h"
#include "game/placement.h"
#include "game/standard_fleet.h"
#include "ui/boardcanvas.h"
#include "ui/messagebox.h"
#include "ui/texts.h"
#include "ui/window_layout.h"

#include <QLabel>
#include <QPushButton>

namespace ui {

Placement placeShipCell(BoardCanvas& pctMy, std::int16_t& placedCount, float x, float y) {
    if (game::Bliz(x, y, pctMy.colorReader()) == 1) {
        return Placement::Refused;
    }
    const game::Cell cell = game::cellAt(x, y);
    const auto X = static_cast<float>(cell.X);
    const auto Y = static_cast<float>(cell.Y);
    const std::int32_t colour = pctMy.ColorAt(x, y);
    if (colour == game::ColorShip) {
        pctMy.FillCell(X, Y, game::ColorWater);
        pctMy.setCellState(cell, game::CellState::Water);
        --placedCount;
        return Placement::Removed;
    }
    if (colour == game::ColorWater) {
        pctMy.FillCell(X, Y, game::ColorShip);
        pctMy.setCellState(cell, game::CellState::OwnShip);
        ++placedCount;
        return placedCount == game::FleetCells ? Placement::FleetComplete : Placement::Placed;
    }
    return Placement::Nothing;
}

bool placeOnClick(QWidget* window, const WindowControls& c, std::int16_t& placedCount, float x,
                  float y) {
    switch (placeShipCell(*c.pctMy, placedCount, x, y)) {
    case Placement::Refused:
        showBox(window, QMessageBox::Critical, window->windowTitle(), texts::BadPlacement);
        return false;
    case Placement::FleetComplete:
        c.cmdGame->setEnabled(true);
        c.lblGame->setText(texts::AllShipsPlaced);
        return true;
    case Placement::Removed:
    case Placement::Placed:
    case Placement::Nothing:
        break;
    }
    return false;
}

} // namespace ui
