/*
 * Joins the column letter, the row number, a separator and the text of the state into one cell
 * name, each part coming from its own function.
 */
#include "ui/cell_name.h"

#include "ui/texts.h"

namespace ui {

// Row 1 is on the board, so the check tests X alone. Column 2 then takes the one letter at index
// 1.
QString columnName(int X) {
    if (!game::Grid::onBoard(X, 1)) {
        return {};
    }
    return texts::access::ColumnLetters.mid(X - 1, 1);
}

QString rowName(int Y) {
    if (!game::Grid::onBoard(1, Y)) {
        return {};
    }
    return QString::number(Y);
}

QString stateName(game::CellState state) {
    switch (state) {
    case game::CellState::Water:
        return texts::access::Water;
    case game::CellState::OwnShip:
        return texts::access::OwnShip;
    case game::CellState::NotFiredAt:
        return texts::access::NotFiredAt;
    case game::CellState::Miss:
        return texts::access::Miss;
    case game::CellState::Hit:
        return texts::access::Hit;
    case game::CellState::Sunk:
        return texts::access::Sunk;
    case game::CellState::ShipShown:
        return texts::access::ShipShown;
    }
    // Reached only by a value outside the enumerators above; the name then ends after the
    // separator.
    return {};
}

QString cellName(game::Cell cell, game::CellState state) {
    return columnName(cell.X) + rowName(cell.Y) + texts::access::NameSeparator + stateName(state);
}

} // namespace ui
