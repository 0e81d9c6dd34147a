// What a board draws above its picture so that no colour has to be told apart: a mark for each
// shot (a miss a dot, a hit a cross, a sunk ship's cell a cross in a frame), and a grid line in
// SeparatorRgb where it runs between two cells of its own colour (two misses), so that
// neighbouring cells can still be counted. Drawn like the grid, never in the picture, so the
// picture's colours stay what the rules read.
#pragma once

#include "game/cell_state.h"

#include <QColor>

class QImage;
class QPainter;

namespace ui::marks {

// A grid line between two cells of (nearly) its own colour, where it would vanish.
inline constexpr QRgb SeparatorRgb = 0xFF808080;

// The inner grid lines where the picture on both sides blends with the grid colour `grid`.
void drawSeparators(QPainter& painter, const QImage& picture, QRgb grid);
// The mark of every cell fired at, in ink that shows on the cell's colour in `picture`.
void drawMarks(QPainter& painter, const QImage& picture, const game::CellStates& cells);

} // namespace ui::marks
