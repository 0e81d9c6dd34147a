// Where a board surface's cells, lines and points lie in its pixels, and the one conversion
// between the game's stored &H00BBGGRR colours (low byte red) and Qt's. Plain geometry: the
// board surface (boardcanvas.h) paints and reads its picture by these, and tests check them.
#pragma once

#include <QColor>
#include <QPoint>
#include <QPointF>
#include <QRect>

#include <cstdint>

QColor qColorOf(std::int32_t bbggrr);
std::int32_t bbggrrOf(QRgb rgb);

namespace ui::pixels {

// A board is SizePx pixels square and Units board units wide and high.
inline constexpr int SizePx = 161;
inline constexpr int Units = 10;

// The first pixel column (row) of the cells right of (below) board line k, 0..10; the line
// itself is drawn on that column, except line 10, which lies on the last column.
int cellStartPx(int k);
// The pixel column (row) of grid line k, 0..10.
int gridLinePx(int k);
// The board point that a mouse press on pixel (px, py) reports: the pixel's centre.
QPointF boardPointOfPixel(int px, int py);

// The pixel edge of board line u: the column (row) that contains it, kept within 0..161 so
// that it is safe to convert. Only finite or infinite u; the caller has ruled out NaN.
int edgePx(double u);
// The picture's pixel for board coordinate v, 0 <= v < 10: the pixel that contains the point,
// kept inside the point's cell where the cell's first pixel straddles the line before it.
int pixelOf(float v);
// 0 <= v < 10: the coordinate lies on the surface.
bool onSurface(float v);

// The inside of a cell (column and row, 0..9), within the grid lines: 15 x 15 pixels.
QRect cellInsideRect(QPoint cell);
// A cell's square, grid lines included: where the aim's outline goes.
QRect aimRect(QPoint cell);

} // namespace ui::pixels
