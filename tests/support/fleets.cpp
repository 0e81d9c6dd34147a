#include "tests/support/fleets.h"

namespace testing {

game::Grid gridOf(std::string_view boardText) {
    game::Grid grid;
    for (std::size_t k = 0; k < grid.cells.size() && k < boardText.size(); ++k) {
        grid.cells[k] = boardText[k] == '1' ? 1 : 0;
    }
    return grid;
}

std::string textOf(const game::Grid& grid) {
    std::string text;
    for (const std::int16_t v : grid.cells) {
        text += v == 1 ? '1' : '0';
    }
    return text;
}

std::vector<game::Cell> cellsOf(std::string_view boardText) {
    std::vector<game::Cell> cells;
    for (std::size_t k = 0; k < boardText.size(); ++k) {
        if (boardText[k] == '1') {
            cells.push_back({int(k % 10) + 1, int(k / 10) + 1});
        }
    }
    return cells;
}

int shipCells(const game::Grid& grid) {
    int n = 0;
    for (const std::int16_t v : grid.cells) {
        n += v == 1 ? 1 : 0;
    }
    return n;
}

bool touchAtACorner(const game::Grid& grid) {
    for (int Y = 1; Y < 10; ++Y) {
        for (int X = 1; X <= 10; ++X) {
            if (grid(X, Y) != 1) {
                continue;
            }
            if ((X > 1 && grid(X - 1, Y + 1) == 1) || (X < 10 && grid(X + 1, Y + 1) == 1)) {
                return true;
            }
        }
    }
    return false;
}

} // namespace testing
