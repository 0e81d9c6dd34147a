// The board text of a fleet: what the protocol sends as a board and the window keeps of its own.
#pragma once

#include "game/grid.h"

#include <string>

namespace game {

// 100 characters, rows from the top and each row from the left: '1' for a cell holding 1, '0'
// for any other.
std::string boardText(const Grid& fleet);

} // namespace game
