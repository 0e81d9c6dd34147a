// A board cell as a screen reader names it: its column letter and row number, and what is known of
// it, as «Б5: попадание».
#pragma once

#include "game/cell_state.h"
#include "game/grid.h"

#include <QString>

namespace ui {

// The column's letter, А … К, for column X 1..10; empty off the board.
QString columnName(int X);
// The row's number, 1 … 10, for row Y 1..10; empty off the board.
QString rowName(int Y);
// What a state says: «вода», «промах» …
QString stateName(game::CellState state);
// The whole name: «Б5: промах» for cell (2, 5).
QString cellName(game::Cell cell, game::CellState state);

} // namespace ui
