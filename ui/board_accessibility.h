// A board to assistive technology (a screen reader over AT-SPI): a table of 10 x 10 cells with
// the columns А … К and the rows 1 … 10 as headers. Each cell is named by where it is and what is
// known of it («Б5: промах», ui/cell_name.h); the keyboard aim is the table's current cell, which
// takes the focus as the aim moves; a cell's press action presses it as Space on the aim does.
//
// Qt's own tables have made screen readers crash in three ways, which these interfaces avoid: a
// focus child asked for while nothing is current (the aim always is), a cell lookup that gives
// nothing (every row and column asked for gives a cell, the nearest), and cell objects that go
// stale (each cell is made once, kept in Qt's cache under its id, and removed with its board).
#pragma once

#include <QPoint>

class BoardCanvas;

namespace ui::access {

// Installs, once, the factory that gives every BoardCanvas its table. Until assistive technology
// asks, nothing is made.
void installBoardFactory();

// What the board tells assistive technology, when it listens. A cell's name changed:
void cellChanged(BoardCanvas* board, QPoint cell);
// The aim, the current cell, moved: selection leaves `from` for `to`, and the focus follows
// while the board has it.
void aimMoved(BoardCanvas* board, QPoint from, QPoint to);
// The board took the focus: so does its current cell, right after the board's own focus event.
void boardFocused(BoardCanvas* board);

} // namespace ui::access
