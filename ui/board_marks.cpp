#include "ui/board_marks.h"

#include "ui/board_pixels.h"

#include <QPainter>

#include <cstdlib>

namespace ui::marks {

namespace {

using pixels::gridLinePx;
using pixels::SizePx;
using pixels::Units;

// Two colours a one-pixel line cannot be seen between: no channel differs by 40 or more. Black
// on black (a miss under the grid) is such a pair; the blue of a ship and the red of a hit are not.
bool blendsWith(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) < 40 && std::abs(qGreen(a) - qGreen(b)) < 40 &&
           std::abs(qBlue(a) - qBlue(b)) < 40;
}

// The mark's ink on a cell of colour `under`: white on dark cells (miss, hit, ship), black on
// light ones.
QColor inkOn(QRgb under) {
    return qGray(under) < 128 ? QColor(Qt::white) : QColor(Qt::black);
}

} // namespace

void drawSeparators(QPainter& painter, const QImage& picture, QRgb grid) {
    const QColor separator = QColor::fromRgb(SeparatorRgb);
    const auto pixelAt = [&picture](int x, int y) {
        return reinterpret_cast<const QRgb*>(picture.constScanLine(y))[x];
    };
    // Along each inner line, pixel by pixel: where the picture on both sides blends with the
    // grid, the line takes the separator colour, in runs.
    for (int k = 1; k < Units; ++k) {
        const int line = gridLinePx(k);
        for (const bool vertical : {true, false}) {
            int runStart = -1;
            for (int p = 0; p <= SizePx; ++p) {
                bool hidden = false;
                if (p < SizePx) {
                    const QRgb before = vertical ? pixelAt(line - 1, p) : pixelAt(p, line - 1);
                    const QRgb after = vertical ? pixelAt(line + 1, p) : pixelAt(p, line + 1);
                    hidden = blendsWith(before, grid) && blendsWith(after, grid);
                }
                if (hidden && runStart < 0) {
                    runStart = p;
                } else if (!hidden && runStart >= 0) {
                    if (vertical) {
                        painter.fillRect(line, runStart, 1, p - runStart, separator);
                    } else {
                        painter.fillRect(runStart, line, p - runStart, 1, separator);
                    }
                    runStart = -1;
                }
            }
        }
    }
}

void drawMarks(QPainter& painter, const QImage& picture, const game::CellStates& cells) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (int Y = 1; Y <= Units; ++Y) {
        for (int X = 1; X <= Units; ++X) {
            const game::CellState state = cells.at({X, Y});
            if (state != game::CellState::Miss && state != game::CellState::Hit &&
                state != game::CellState::Sunk) {
                continue;
            }
            const QRectF inside = pixels::cellInsideRect({X - 1, Y - 1});
            const QColor ink = inkOn(picture.pixel(inside.center().toPoint()));
            // The inside is 15 pixels square; its centre lies in the middle of a pixel.
            const QPointF centre(inside.left() + 7.5, inside.top() + 7.5);
            if (state == game::CellState::Miss) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(ink);
                painter.drawEllipse(centre, 2.5, 2.5);
                continue;
            }
            painter.setPen(QPen(ink, 2.0, Qt::SolidLine, Qt::RoundCap));
            painter.setBrush(Qt::NoBrush);
            constexpr double Arm = 3.5;
            painter.drawLine(centre + QPointF(-Arm, -Arm), centre + QPointF(Arm, Arm));
            painter.drawLine(centre + QPointF(-Arm, Arm), centre + QPointF(Arm, -Arm));
            if (state == game::CellState::Sunk) {
                // Inside the aim's outline, which covers the first pixel of the inside.
                painter.setPen(QPen(ink, 1.0));
                painter.drawRect(QRectF(inside.left() + 1.5, inside.top() + 1.5, 12.0, 12.0));
            }
        }
    }
    painter.restore();
}

} // namespace ui::marks
