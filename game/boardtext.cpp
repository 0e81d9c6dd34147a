#include "game/boardtext.h"

namespace game {

std::string boardText(const Grid& fleet) {
    // Grid cells are stored row by row from the top, the order of the board text.
    std::string text(fleet.cells.size(), '0');
    for (std::size_t k = 0; k < fleet.cells.size(); ++k) {
        if (fleet.cells[k] == 1) {
            text[k] = '1';
        }
    }
    return text;
}

} // namespace game
