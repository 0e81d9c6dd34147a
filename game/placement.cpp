#include "game/placement.h"

#include "game/boardtext.h"
#include "game/grid.h"
#include "game/standard_fleet.h"

#include <cmath>

namespace game {

namespace {

// The coordinate v (in cell `cell`, 1..10) moved by d = -1 or +1 into the neighbouring cell.
// Adding 1 in single precision rounds up onto the next grid line when the sum crosses a power of
// two (v just below 1, 2, 4 or 8), which would sample the cell beyond the neighbour; such a point
// is pulled back to the last value inside the neighbour.
float shifted(float v, int cell, int d) {
    const float sample = v + static_cast<float>(d);
    const auto end = static_cast<float>(cell + d); // the neighbour covers [end - 1, end)
    return sample < end ? sample : std::nextafter(end, 0.0f);
}

} // namespace

std::int16_t Bliz(float x, float y, const ColorReader& colorAt) {
    const Cell cell = cellAt(x, y);
    const int column = cell.X;
    const int row = cell.Y;

    const bool up = row > 1;
    const bool down = row < 10;
    const bool left = column > 1;
    const bool right = column < 10;

    // Each sample point sits in a diagonal neighbour at the same place as the click in its cell;
    // only neighbours on the board are read, which covers all nine position classes at once.
    auto shipAt = [&](int dx, int dy) {
        return colorAt(shifted(x, column, dx), shifted(y, row, dy)) == ColorShip;
    };
    const bool touching = (up && left && shipAt(-1, -1)) || (up && right && shipAt(+1, -1)) ||
                          (down && left && shipAt(-1, +1)) || (down && right && shipAt(+1, +1));
    return touching ? 1 : 0;
}

PlacementClick placeShipCell(std::int16_t& placedCount, float x, float y,
                             const ColorReader& colorAt) {
    PlacementClick click;
    click.cell = cellAt(x, y);
    click.placedCount = placedCount;
    if (Bliz(x, y, colorAt) == 1) {
        click.step = PlacementStep::Refused;
        return click;
    }
    const std::int32_t colour = colorAt(x, y);
    if (colour == ColorShip) {
        --placedCount;
        click.step = PlacementStep::Removed;
    } else if (colour == ColorWater) {
        ++placedCount;
        click.step =
            placedCount == FleetCells ? PlacementStep::FleetComplete : PlacementStep::Placed;
    }
    click.placedCount = placedCount;
    return click;
}

DragMode dragFrom(const PlacementClick& press) {
    switch (press.step) {
    case PlacementStep::Placed:
    case PlacementStep::FleetComplete:
        return DragMode::Paint;
    case PlacementStep::Removed:
        return DragMode::Clear;
    case PlacementStep::Refused:
    case PlacementStep::Nothing:
        break;
    }
    return DragMode::None;
}

PlacementClick dragOver(DragMode mode, std::int16_t& placedCount, float x, float y,
                        const ColorReader& colorAt) {
    const std::int32_t wanted = mode == DragMode::Paint   ? ColorWater
                                : mode == DragMode::Clear ? ColorShip
                                                          : NoColor;
    if (wanted == NoColor || colorAt(x, y) != wanted) {
        return {PlacementStep::Nothing, cellAt(x, y), placedCount};
    }
    PlacementClick step = placeShipCell(placedCount, x, y, colorAt);
    if (step.step == PlacementStep::Refused) {
        step.step = PlacementStep::Nothing;
    }
    return step;
}

void captureBoard(GameState& state, const ColorReader& colorAt) {
    for (int Y = 1; Y <= 10; ++Y) {
        for (int X = 1; X <= 10; ++X) {
            const bool ship =
                colorAt(static_cast<float>(X) - 0.5f, static_cast<float>(Y) - 0.5f) == ColorShip;
            state.MyShips(X, Y) = ship ? 1 : 0;
        }
    }
    state.MyBoardText += boardText(state.MyShips);
}

} // namespace game
