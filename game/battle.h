// Shot resolution, incoming reports and the end of the game: decisions only, no painting.
#pragma once

#include "game/grid.h"
#include "game/state.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace game {

// What a shot did, as judged or as a report's letter says.
enum class ShotOutcome : std::uint8_t { Miss, Hit, Kill };

// The result letter of an outcome: 'N' miss, 'R' hit with the ship afloat, 'Y' ship destroyed.
char letterOf(ShotOutcome outcome);

// The ship search: `cell` and every ship cell of `board` (a cell equal to 1) joined to it through
// side neighbours, in rows from the top. Cells that touch only at a corner belong to different
// ships. `cell` is on the board.
std::vector<Cell> shipCells(const Grid& board, Cell cell);

// The kill rule. The hit at (X, Y) destroys its ship when no cell of the ship is intact. The ship
// is shipCells of `board` (the fleet before any hit) at the hit; a cell of it is intact when
// `intact` holds 1.
bool sinksShip(const Grid& board, const Grid& intact, int X, int Y);

// Judges a shot at `cell` (on the board) against a fleet: a miss unless `intact` holds 1 there;
// a hit clears that cell of `intact` and is a kill when sinksShip says so. `board` is the fleet
// as it was before any hit. Counting the hit, and whether it wins, is the caller's.
ShotOutcome judgeShot(const Grid& board, Grid& intact, Cell cell);

struct ShotResolution {
    ShotOutcome outcome = ShotOutcome::Miss;
    bool won = false; // a kill that brought HitsOnHim to exactly 20
};

// Judges the player's shot at cell (X, Y) against HimShips: on a hit clears the cell and counts it
// in HitsOnHim; sets LastResult to the letter. Does not touch ShotCount or HimShots.
ShotResolution resolveShot(GameState& state, int X, int Y);

// Stores a received opponent board (values in board-text order, rows from the top): HimBoard
// becomes the board as received, and HimShips too, except that a cell already fired at
// (HimShots) stays judged: it holds no intact ship, so hits counted so far stay true.
void storeOpponentBoard(GameState& state, const std::array<std::int16_t, 100>& values);

struct IncomingResolution {
    // What the letter says: 'N' a miss, 'R' a hit, 'Y' a kill; none for any other letter.
    std::optional<ShotOutcome> outcome;
    bool lost = false; // a kill report that brought HitsOnMe to exactly 20
};

// Applies the letter of an opponent's shot report: LastResult becomes the letter; 'R' and 'Y'
// count in HitsOnMe, which stops at the 16-bit maximum instead of wrapping.
IncomingResolution applyIncomingReport(GameState& state, char letter);

// The opponent's ship cells never hit (HimShips == 1), rows from the top, columns from the left.
std::vector<Cell> survivingShips(const GameState& state);

} // namespace game
