#include "opponent/ai/computer_player.h"

#include "opponent/ai/sampler.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace ai {

using bits::Board;

namespace {

// The straight runs of `cells` through `index`, along its row and its column.
Board runThrough(Board cells, int index) {
    const Board start = bits::bit(index);
    Board across = start;
    Board down = start;
    for (Board step = start; (step = bits::east(step) & cells) != 0;) {
        across |= step;
    }
    for (Board step = start; (step = bits::west(step) & cells) != 0;) {
        across |= step;
    }
    for (Board step = start; (step = bits::south(step) & cells) != 0;) {
        down |= step;
    }
    for (Board step = start; (step = bits::north(step) & cells) != 0;) {
        down |= step;
    }
    return across | down;
}

// The cells (X, Y) with X + Y even: a ship of two cells or more always covers one of them, so a
// search of that half finds every ship but the single ones.
constexpr Board checkerboard() {
    Board b = 0;
    for (int i = 0; i < 100; ++i) {
        if ((i % 10 + i / 10) % 2 == 0) {
            b |= bits::bit(i);
        }
    }
    return b;
}
inline constexpr Board Checkerboard = checkerboard();

// The board without its border: the 8 x 8 cells a person searches first, as if ships kept off the
// edges (in uniform fleets they lie there more often than anywhere, which is what this costs).
constexpr Board middle() {
    Board b = 0;
    for (int i = 0; i < 100; ++i) {
        if (i % 10 > 0 && i % 10 < 9 && i / 10 > 0 && i / 10 < 9) {
            b |= bits::bit(i);
        }
    }
    return b;
}
inline constexpr Board Middle = middle();

// How far column (row) `line`, 0..9, lies from the middle of the board, in half cells.
int offCentre(int line) {
    return std::abs(2 * line - 9);
}

} // namespace

PlayerOptions forLevel(int level) {
    PlayerOptions o;
    switch (std::clamp(level, MinLevel, MaxLevel)) {
    case 1:
        o.strategy = Strategy::Novice;
        o.focus = 0.85;
        o.recall = 0.35;
        break;
    case 2:
        o.strategy = Strategy::Amateur;
        o.recall = 0.74;
        break;
    case 3:
        o.strategy = Strategy::Skilled; // errs by habit (finishByHabit, searchTier), never forgets
        break;
    default:
        break; // level 4: the defaults, the real player
    }
    return o;
}

struct ComputerPlayer::Impl {
    PlayerOptions options;
    FastRng rng;
    Knowledge known;
    bool classic = true;
    Strategy last = Strategy::Random;
    // Rings of sunk ships that the level does not keep in mind (recall), searched as open water.
    Board forgotten = 0;
    // Skilled: which half of the checkerboard it searches, chosen at its first search.
    int parity = -1;
    // Skilled: the cell of the last hit, to go on the way a run of hits grows.
    int lastHit = -1;

    Impl(std::uint64_t seed, const PlayerOptions& o) : options(o), rng(seed) {}

    void record(game::Cell cell, game::ShotOutcome outcome);
    game::Cell nextShot();

    Board targets() const;
    int choose(const std::array<double, 100>& score, Board among);
    int pickAny(Board among) {
        return bits::select(
            among, static_cast<int>(rng.below(static_cast<std::uint32_t>(bits::count(among)))));
    }
    // True with chance p; draws nothing when p is 0 or 1, so a level that never errs takes the
    // same numbers from the generator as one without the chance to err.
    bool chance(double p) {
        if (p >= 1) {
            return true;
        }
        if (p <= 0) {
            return false;
        }
        return static_cast<double>(rng.next() >> 11) * 0x1p-53 < p;
    }
    bool posterior(Board among, int& chosen);
    bool density(Board among, int& chosen);
    std::array<double, 100> densityScores(Board among) const;
    // The cells of `aims` through which some ship still afloat can finish a wounded one.
    Board possible(Board aims) const;
    int weaker(Board unshot, Board unknown, Board aims);
    int finishByHabit(Board can);
    Board searchTier(Board open);
};

void ComputerPlayer::Impl::record(game::Cell cell, game::ShotOutcome outcome) {
    if (!game::Grid::onBoard(cell.X, cell.Y)) {
        return;
    }
    const int index = bits::indexOf(cell);
    const Board b = bits::bit(index);
    known.shot |= b;
    if (outcome == game::ShotOutcome::Miss) {
        if ((known.hits & b) != 0) {
            classic = false; // the same cell told two stories; keep the hit
        } else {
            known.water |= b;
        }
        return;
    }
    if ((known.water & b) != 0) {
        // A ship where the rules said water: the fleet touches at a corner or the reports lie.
        classic = false;
        known.water &= ~b;
    }
    known.hits |= b;
    lastHit = index;
    // Ships never touch at a corner, so the diagonal neighbours of a hit are water.
    known.water |= bits::diagonals(b) & ~known.hits;
    if ((bits::diagonals(b) & known.hits) != 0) {
        classic = false;
    }
    if (outcome != game::ShotOutcome::Kill || (known.sunk & b) != 0) {
        return;
    }
    // A kill leaves no intact cell in the run of hits through the cell: that run is the ship,
    // and everything around it is water.
    const Board run = runThrough(known.hits & ~known.sunk, index);
    known.sunk |= run;
    const Board ring = bits::halo(run) & ~run;
    if ((ring & known.hits) != 0 || !isStraight(run)) {
        classic = false;
    }
    known.water |= ring & ~known.hits;
    if (!chance(options.recall)) {
        forgotten |= ring & ~known.hits;
    }
    const int length = bits::count(run);
    if (length <= bits::MaxLength && known.afloat[static_cast<std::size_t>(length)] > 0) {
        --known.afloat[static_cast<std::size_t>(length)];
    } else {
        classic = false; // a ship the classic fleet does not have, or one more than it has
    }
}

// Cells that may finish the wounded ships: the open ends of each run of hits, or the four side
// neighbours of a single hit.
Board ComputerPlayer::Impl::targets() const {
    const Board open = known.unknown();
    const Groups groups = connectedGroups(known.wounded());
    Board out = 0;
    for (int k = 0; k < groups.size; ++k) {
        const Board g = groups.group[static_cast<std::size_t>(k)];
        if ((bits::east(g) & g) != 0 && isStraight(g)) {
            out |= (bits::east(g) | bits::west(g)) & ~g;
        } else if ((bits::south(g) & g) != 0 && isStraight(g)) {
            out |= (bits::south(g) | bits::north(g)) & ~g;
        } else {
            out |= bits::sides(g);
        }
    }
    return out & open;
}

int ComputerPlayer::Impl::choose(const std::array<double, 100>& score, Board among) {
    // The best score wins; ties go to a random one of them so no corner of the board is favoured.
    double best = -1;
    Board ties = 0;
    for (Board b = among; b != 0; b &= b - 1) {
        const int i = bits::lowest(b);
        const double s = score[static_cast<std::size_t>(i)];
        if (s > best) {
            best = s;
            ties = bits::bit(i);
        } else if (s == best) {
            ties |= bits::bit(i);
        }
    }
    return best > 0 ? pickAny(ties) : -1;
}

bool ComputerPlayer::Impl::posterior(Board among, int& chosen) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::microseconds(options.timeCapMicros);
    const Occupancy occ = sampleFleets(known, among, options.samples, rng, deadline);
    if (occ.consistent == 0) {
        return false;
    }
    chosen = choose(occ.weight, among);
    return chosen >= 0;
}

bool ComputerPlayer::Impl::density(Board among, int& chosen) {
    chosen = choose(densityScores(among), among);
    return chosen >= 0;
}

std::array<double, 100> ComputerPlayer::Impl::densityScores(Board among) const {
    // Each placement of each ship afloat that fits what is known adds one to its cells; while a
    // ship is wounded, only placements through its hits count, more for more hits.
    std::array<int, bits::MaxLength + 1> lengths = known.afloat;
    if (!classic || std::all_of(lengths.begin(), lengths.end(), [](int n) { return n <= 0; })) {
        lengths = {0, 1, 1, 1, 1}; // the fleet is not the classic one: any ship may be left
    }
    const Board base = known.water | bits::halo(known.sunk);
    const Board wounded = known.wounded();
    const bool targeting = (among & bits::sides(wounded)) != 0;
    std::array<double, 100> score{};
    for (int length = 1; length <= bits::MaxLength; ++length) {
        const int ships = lengths[static_cast<std::size_t>(length)];
        if (ships <= 0) {
            continue;
        }
        for (int i = 0; i < bits::Placements.size[static_cast<std::size_t>(length)]; ++i) {
            const Board cells =
                bits::Placements
                    .ships[static_cast<std::size_t>(length)][static_cast<std::size_t>(i)]
                    .cells;
            if ((cells & base) != 0) {
                continue;
            }
            const int through = bits::count(cells & wounded);
            if (targeting ? through == 0 : (cells & known.hits) != 0) {
                continue;
            }
            const double add = ships * (targeting ? through : 1);
            for (Board b = cells & among; b != 0; b &= b - 1) {
                score[static_cast<std::size_t>(bits::lowest(b))] += add;
            }
        }
    }
    return score;
}

Board ComputerPlayer::Impl::possible(Board aims) const {
    const std::array<double, 100> score = densityScores(aims);
    Board out = 0;
    for (Board b = aims; b != 0; b &= b - 1) {
        const int i = bits::lowest(b);
        if (score[static_cast<std::size_t>(i)] > 0) {
            out |= bits::bit(i);
        }
    }
    return out != 0 ? out : aims; // a fleet that is not the classic one: every open end
}

// The cell of levels 1 to 3, from the cells not fired at, those not known to be water and the
// cells that may finish a wounded ship (none when no ship is wounded).
int ComputerPlayer::Impl::weaker(Board unshot, Board unknown, Board aims) {
    // Open water as the level remembers it: the rings of the sunk ships it forgot look open.
    Board open = unknown | (forgotten & unshot);
    if (open == 0) {
        open = unshot;
    }
    switch (options.strategy) {
    case Strategy::Novice:
        // No plan: anywhere in the open water, unless it thinks of the ship it has wounded.
        return pickAny(aims != 0 && chance(options.focus) ? aims : open);
    case Strategy::Amateur:
        // Around the hit, on any side that may hold the ship: no thought of which way it lies.
        return pickAny(aims != 0 ? possible(aims) : open);
    case Strategy::Skilled:
        // Finishes by habit and searches in a fixed pattern; it keeps every sunk ship's ring in
        // mind (recall 1), so it never fires next to a ship it sank.
        return aims != 0 ? finishByHabit(possible(aims)) : pickAny(searchTier(open));
    default:
        return pickAny(unshot);
    }
}

// Skilled, finishing a wounded ship among the cells `can` that may hold the rest of it, by a
// person's habit rather than by counting where the ships afloat fit: on past the last hit while
// the run grows that way; else across before down, and the side towards the middle of the board
// first. The guess is wrong more often than the count's (about a shot a game, measured).
int ComputerPlayer::Impl::finishByHabit(Board can) {
    if (lastHit >= 0) {
        const Board last = bits::bit(lastHit);
        const Board onward = bits::sides(last) & can;
        if ((bits::sides(last) & known.wounded()) != 0 && onward != 0) {
            return pickAny(onward);
        }
    }
    // Rank each cell by the wounded cell beside it: 0 across towards the middle, 1 across away,
    // 2 down towards the middle, 3 down away; the lowest rank wins, ties at random.
    const Board wounded = known.wounded();
    int best = 4;
    Board ties = 0;
    for (Board b = can; b != 0; b &= b - 1) {
        const int i = bits::lowest(b);
        const Board cell = bits::bit(i);
        const bool across = ((bits::east(cell) | bits::west(cell)) & wounded) != 0;
        const int from = across ? bits::lowest((bits::east(cell) | bits::west(cell)) & wounded)
                                : bits::lowest((bits::south(cell) | bits::north(cell)) & wounded);
        const bool inward = across ? offCentre(i % 10) < offCentre(from % 10)
                                   : offCentre(i / 10) < offCentre(from / 10);
        const int rank = (across ? 0 : 2) + (inward ? 0 : 1);
        if (rank < best) {
            best = rank;
            ties = cell;
        } else if (rank == best) {
            ties |= cell;
        }
    }
    return pickAny(ties != 0 ? ties : can);
}

// Skilled, searching: one colour of a checkerboard over the middle, then the middle's other
// colour, then the border in the first colour, then the rest, whichever ships are left and
// whether they still fit where it fires. The pattern never adapts, and keeping off the border
// until the middle is bare is what weighs (about three shots, measured).
Board ComputerPlayer::Impl::searchTier(Board open) {
    if (parity < 0) {
        parity = static_cast<int>(rng.below(2));
    }
    const Board colour = parity == 0 ? Checkerboard : bits::All & ~Checkerboard;
    for (const Board tier : {colour & Middle, Middle, colour}) {
        if ((open & tier) != 0) {
            return open & tier;
        }
    }
    return open;
}

game::Cell ComputerPlayer::Impl::nextShot() {
    const Board unshot = bits::All & ~known.shot;
    if (unshot == 0) {
        last = Strategy::Random;
        return {1, 1}; // every cell fired at: nothing new is left
    }
    const Board unknown = known.unknown();
    if (options.strategy == Strategy::Novice || options.strategy == Strategy::Amateur ||
        options.strategy == Strategy::Skilled) {
        last = options.strategy;
        return bits::cellOf(weaker(unshot, unknown, targets()));
    }
    Board among = targets();
    if (among == 0) {
        among = unknown;
    }
    int chosen = -1;
    if (among != 0) {
        switch (options.strategy) {
        case Strategy::Posterior:
            // The sampled fleets already cover each wounded run with every ship that may hold it,
            // so the best cell is chosen from every unknown one, not only the open ends: an end
            // is usually the best, but where both ends are doubtful a cell elsewhere can be more
            // likely a hit (measured: 0.1 shots a game fewer on uniform fleets).
            if (classic && posterior(unknown, chosen)) {
                last = Strategy::Posterior;
                return bits::cellOf(chosen);
            }
            [[fallthrough]];
        case Strategy::Density:
            if (density(among, chosen)) {
                last = Strategy::Density;
                return bits::cellOf(chosen);
            }
            break;
        case Strategy::HuntTarget:
            last = Strategy::HuntTarget;
            return bits::cellOf(pickAny(among));
        case Strategy::Random:
        case Strategy::Novice:
        case Strategy::Amateur:
        case Strategy::Skilled:
            break; // the levels chose above
        }
    }
    // Nothing scores: any cell not known to be water, else any cell not fired at.
    last = Strategy::Random;
    if (options.strategy == Strategy::Random || unknown == 0) {
        return bits::cellOf(pickAny(unshot));
    }
    return bits::cellOf(pickAny(among != 0 ? among : unknown));
}

ComputerPlayer::ComputerPlayer(std::uint64_t seed) : ComputerPlayer(seed, PlayerOptions{}) {}
ComputerPlayer::ComputerPlayer(std::uint64_t seed, const PlayerOptions& options)
    : m_impl(std::make_unique<Impl>(seed, options)) {}
ComputerPlayer::~ComputerPlayer() = default;
ComputerPlayer::ComputerPlayer(ComputerPlayer&&) noexcept = default;
ComputerPlayer& ComputerPlayer::operator=(ComputerPlayer&&) noexcept = default;

game::Cell ComputerPlayer::nextShot() {
    return m_impl->nextShot();
}
void ComputerPlayer::record(game::Cell cell, game::ShotOutcome outcome) {
    m_impl->record(cell, outcome);
}
Strategy ComputerPlayer::lastStrategy() const {
    return m_impl->last;
}
bool ComputerPlayer::fleetIsClassic() const {
    return m_impl->classic;
}

} // namespace ai
