#include "ui/board_pixels.h"

#include <algorithm>
#include <cmath>

// How board units meet pixels. One unit is 161 / 10 = 16.1 pixels, so most board lines fall
// inside a pixel rather than between two. A line is given the pixel column that contains it,
// floor(16.1 * u), and that pixel counts to the cell right of the line (the same side that a
// point on the line belongs to). So cell (X, Y) owns the columns from floor(16.1 * (X - 1)) up
// to, not including, floor(16.1 * X): 16 columns each, 17 for the last, which also owns the
// column 160 that the x = 10 line is drawn on. Fractional squares use the same rule for their
// edges. Every product is taken as u * 161 / 10 in double precision: for a float u the product
// is exact and the one division rounds correctly, so whole lines land exactly on their columns.

QColor qColorOf(std::int32_t bbggrr) {
    const auto v = static_cast<std::uint32_t>(bbggrr);
    return QColor(static_cast<int>(v & 0xFFu), static_cast<int>((v >> 8) & 0xFFu),
                  static_cast<int>((v >> 16) & 0xFFu));
}

std::int32_t bbggrrOf(QRgb rgb) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(qRed(rgb)) |
                                     (static_cast<std::uint32_t>(qGreen(rgb)) << 8) |
                                     (static_cast<std::uint32_t>(qBlue(rgb)) << 16));
}

namespace ui::pixels {

namespace {

constexpr int LastPx = SizePx - 1;

// Board coordinate of pixel p, 0..160: its centre, moved onto the line at the start of its
// cell when the centre lies just before that line.
float boardCoordOf(int p) {
    int cell = 0;
    while (cell < Units - 1 && cellStartPx(cell + 1) <= p) {
        ++cell;
    }
    const double centre = (p + 0.5) * Units / SizePx;
    const double lo = cell;
    const double hi = std::nextafter(static_cast<float>(cell + 1), 0.0f);
    return static_cast<float>(std::clamp(centre, lo, hi));
}

} // namespace

int edgePx(double u) {
    const double px = std::floor(u * SizePx / Units);
    return static_cast<int>(std::clamp(px, 0.0, static_cast<double>(SizePx)));
}

int pixelOf(float v) {
    const int cell = static_cast<int>(v);
    const int px = edgePx(static_cast<double>(v));
    return std::clamp(px, cellStartPx(cell), cellStartPx(cell + 1) - 1);
}

bool onSurface(float v) {
    return v >= 0.0f && v < static_cast<float>(Units);
}

int cellStartPx(int k) {
    return k * SizePx / Units;
}

int gridLinePx(int k) {
    return std::min(cellStartPx(k), LastPx);
}

QPointF boardPointOfPixel(int px, int py) {
    return {boardCoordOf(std::clamp(px, 0, LastPx)), boardCoordOf(std::clamp(py, 0, LastPx))};
}

QRect cellInsideRect(QPoint cell) {
    const int left = gridLinePx(cell.x()) + 1;
    const int top = gridLinePx(cell.y()) + 1;
    return QRect(QPoint(left, top),
                 QPoint(gridLinePx(cell.x() + 1) - 1, gridLinePx(cell.y() + 1) - 1));
}

QRect aimRect(QPoint cell) {
    const int left = gridLinePx(cell.x());
    const int top = gridLinePx(cell.y());
    return QRect(QPoint(left, top), QPoint(gridLinePx(cell.x() + 1), gridLinePx(cell.y() + 1)));
}

} // namespace ui::pixels
