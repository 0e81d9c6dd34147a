// The fleet generator and the computer player: legal and uniform fleets, a sampler that agrees
// with exact enumeration, a player that never wastes a shot on a cell it knows, finishes any
// board however odd, survives nonsense reports, and beats the density count it falls back to.
#include "game/random_fleet.h"
#include "game/standard_fleet.h"
#include "opponent/ai/computer_player.h"
#include "opponent/ai/sampler.h"
#include "opponent/ai/self_play.h"
#include "tests/support/fleets.h"

#include <QTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <vector>

using ai::bits::Board;

namespace {

// Sanitizer and debug builds run the player ten to fifty times slower; the game-heavy tests
// play fewer games there (they still check every move of those) or skip the statistics.
#if defined(VELTARIN_SANITIZE) || !defined(NDEBUG)
constexpr bool SlowBuild = true;
#else
constexpr bool SlowBuild = false;
#endif

struct Ship {
    int X, Y, length;
    bool down;
};

// The ships of a board: its side-connected groups, each checked to be a straight run.
bool shipsOf(const game::Grid& g, std::vector<Ship>& ships) {
    game::Grid seen;
    for (int Y = 1; Y <= 10; ++Y) {
        for (int X = 1; X <= 10; ++X) {
            if (g(X, Y) != 1 || seen(X, Y) != 0) {
                continue;
            }
            int across = 0;
            while (X + across <= 10 && g(X + across, Y) == 1) {
                ++across;
            }
            int down = 0;
            while (Y + down <= 10 && g(X, Y + down) == 1) {
                ++down;
            }
            if (across > 1 && down > 1) {
                return false;
            }
            const bool isDown = down > 1;
            const int length = std::max(across, down);
            for (int k = 0; k < length; ++k) {
                seen(isDown ? X : X + k, isDown ? Y + k : Y) = 1;
            }
            ships.push_back({X, Y, length, isDown});
        }
    }
    return true;
}

// Ships placed one after the other, each uniformly where it still fits: the obvious generator,
// which crowds the middle, kept here to show the real one is measurably different.
game::Grid shipByShipFleet(std::mt19937_64& rng) {
    for (;;) {
        Board taken = 0;
        Board cells = 0;
        bool stuck = false;
        for (const int length : game::ClassicFleet) {
            std::vector<int> open;
            for (int i = 0; i < ai::bits::Placements.size[static_cast<std::size_t>(length)]; ++i) {
                if ((ai::bits::Placements
                         .ships[static_cast<std::size_t>(length)][static_cast<std::size_t>(i)]
                         .cells &
                     taken) == 0) {
                    open.push_back(i);
                }
            }
            if (open.empty()) {
                stuck = true;
                break;
            }
            const auto& p = ai::bits::Placements
                                .ships[static_cast<std::size_t>(length)][static_cast<std::size_t>(
                                    open[static_cast<std::size_t>(rng() % open.size())])];
            taken |= p.halo;
            cells |= p.cells;
        }
        if (!stuck) {
            game::Grid g;
            for (int i = 0; i < 100; ++i) {
                g.cells[static_cast<std::size_t>(i)] = (cells & ai::bits::bit(i)) != 0 ? 1 : 0;
            }
            return g;
        }
    }
}

int borderCells(const game::Grid& g) {
    int n = 0;
    for (int Y = 1; Y <= 10; ++Y) {
        for (int X = 1; X <= 10; ++X) {
            n += (X == 1 || X == 10 || Y == 1 || Y == 10) && g(X, Y) == 1 ? 1 : 0;
        }
    }
    return n;
}

Board boardOf(const char* rows) {
    // Ten rows of ten characters, '#' a ship cell; anything else water.
    Board b = 0;
    for (int i = 0; i < 100; ++i) {
        if (rows[i] == '#') {
            b |= ai::bits::bit(i);
        }
    }
    return b;
}

game::Grid gridOf(Board b) {
    game::Grid g;
    for (int i = 0; i < 100; ++i) {
        g.cells[static_cast<std::size_t>(i)] = (b & ai::bits::bit(i)) != 0 ? 1 : 0;
    }
    return g;
}

// What a careful observer knows from the true board and the shots: misses, the diagonal
// neighbours of every hit, the ring of every sunk ship. Kept apart from the player's own code.
struct Referee {
    game::Grid board;
    game::Grid intact;
    game::Grid fired;
    game::Grid water;
    game::Grid nearSunk; // the cells beside a sunk ship, at a side or a corner

    explicit Referee(const game::Grid& fleet) : board(fleet), intact(fleet) {}

    void markWater(int X, int Y) {
        if (game::Grid::onBoard(X, Y) && board(X, Y) != 1) {
            water(X, Y) = 1;
        }
    }

    game::ShotOutcome shoot(game::Cell c) {
        fired(c.X, c.Y) = 1;
        if (intact(c.X, c.Y) != 1) {
            water(c.X, c.Y) = 1;
            return game::ShotOutcome::Miss;
        }
        intact(c.X, c.Y) = 0;
        for (const int dx : {-1, 1}) {
            for (const int dy : {-1, 1}) {
                markWater(c.X + dx, c.Y + dy);
            }
        }
        if (!game::sinksShip(board, intact, c.X, c.Y)) {
            return game::ShotOutcome::Hit;
        }
        // The whole run through the cell is sunk; every cell around it is water.
        for (const auto& d : {std::pair{1, 0}, std::pair{0, 1}}) {
            int x0 = c.X;
            int y0 = c.Y;
            while (game::Grid::onBoard(x0 - d.first, y0 - d.second) &&
                   board(x0 - d.first, y0 - d.second) == 1) {
                x0 -= d.first;
                y0 -= d.second;
            }
            for (int x = x0, y = y0; game::Grid::onBoard(x, y) && board(x, y) == 1;
                 x += d.first, y += d.second) {
                for (int dx = -1; dx <= 1; ++dx) {
                    for (int dy = -1; dy <= 1; ++dy) {
                        markWater(x + dx, y + dy);
                        if (game::Grid::onBoard(x + dx, y + dy) && board(x + dx, y + dy) != 1) {
                            nearSunk(x + dx, y + dy) = 1;
                        }
                    }
                }
            }
        }
        return game::ShotOutcome::Kill;
    }
};

// Every consistent set of the ships afloat, found by brute force: the exact posterior the
// sampler estimates. Returns the probability of each cell holding a ship.
std::array<double, 100> exactOccupancy(const ai::Knowledge& k) {
    std::vector<int> lengths;
    for (int length = ai::bits::MaxLength; length >= 1; --length) {
        for (int n = 0; n < k.afloat[static_cast<std::size_t>(length)]; ++n) {
            lengths.push_back(length);
        }
    }
    const Board forbidden = k.water | ai::bits::halo(k.sunk);
    const Board wounded = k.wounded();
    std::array<double, 100> count{};
    double total = 0;
    std::vector<Board> chosen;
    std::function<void(std::size_t, int, Board)> place = [&](std::size_t next, int from,
                                                             Board taken) {
        if (next == lengths.size()) {
            Board all = 0;
            for (const Board s : chosen) {
                all |= s;
            }
            if ((wounded & ~all) != 0) {
                return;
            }
            total += 1;
            for (int i = 0; i < 100; ++i) {
                count[static_cast<std::size_t>(i)] += (all & ai::bits::bit(i)) != 0 ? 1 : 0;
            }
            return;
        }
        const int length = lengths[next];
        const auto& table = ai::bits::Placements.ships[static_cast<std::size_t>(length)];
        for (int i = from; i < ai::bits::Placements.size[static_cast<std::size_t>(length)]; ++i) {
            const Board s = table[static_cast<std::size_t>(i)].cells;
            // A ship wholly on hits would have been reported sunk.
            if ((s & forbidden) != 0 || (s & taken) != 0 || (s & ~k.hits) == 0) {
                continue;
            }
            chosen.push_back(s);
            // Equal ships in increasing order, so each set of ships is counted once.
            const bool same = next + 1 < lengths.size() && lengths[next + 1] == length;
            place(next + 1, same ? i + 1 : 0, taken | table[static_cast<std::size_t>(i)].halo);
            chosen.pop_back();
        }
    };
    place(0, 0, 0);
    for (auto& c : count) {
        c = total > 0 ? c / total : 0;
    }
    return count;
}

// One row for each level, in a column "level".
void addLevelRows() {
    QTest::addColumn<int>("level");
    for (int level = ai::MinLevel; level <= ai::MaxLevel; ++level) {
        QTest::addRow("level %d", level) << level;
    }
}

struct Played {
    int shots = 0;
    bool finished = false;
};

// Plays a whole game through the referee, checking every move; failures are recorded by QVERIFY
// in the caller through the returned flag and the message.
bool playChecked(ai::ComputerPlayer& player, const game::Grid& fleet, Played& out,
                 QByteArray& why) {
    Referee ref(fleet);
    int left = static_cast<int>(std::count(fleet.cells.begin(), fleet.cells.end(), 1));
    while (left > 0 && out.shots < 100) {
        const game::Cell c = player.nextShot();
        ++out.shots;
        if (!game::Grid::onBoard(c.X, c.Y)) {
            why = "shot off the board";
            return false;
        }
        if (ref.fired(c.X, c.Y) != 0) {
            why = QByteArray("repeated cell ") + QByteArray::number(c.X) + "," +
                  QByteArray::number(c.Y);
            return false;
        }
        if (ref.water(c.X, c.Y) != 0) {
            why = QByteArray("known water at ") + QByteArray::number(c.X) + "," +
                  QByteArray::number(c.Y);
            return false;
        }
        const game::ShotOutcome o = ref.shoot(c);
        left -= o == game::ShotOutcome::Miss ? 0 : 1;
        player.record(c, o);
    }
    out.finished = left == 0;
    return true;
}

} // namespace

// Boards that no classic fleet fits, as a client may send them.
struct OddBoard {
    const char* name;
    const char* rows;
};
const OddBoard OddBoards[] = {
    {"a run of ten and ten singles", "##########"
                                     ".........."
                                     "#.#.#.#.#."
                                     ".........."
                                     "#.#.#.#.#."
                                     ".........."
                                     ".........."
                                     ".........."
                                     ".........."
                                     ".........."},
    {"twenty singles", "#.#.#.#.#."
                       ".........."
                       "#.#.#.#.#."
                       ".........."
                       "#.#.#.#.#."
                       ".........."
                       "#.#.#.#.#."
                       ".........."
                       ".........."
                       ".........."},
    {"two fives and ten singles", "#####....."
                                  ".........."
                                  ".....#####"
                                  ".........."
                                  "#.#.#.#.#."
                                  ".........."
                                  "#.#.#.#.#."
                                  ".........."
                                  ".........."
                                  ".........."},
    {"five fours", "####.####."
                   ".........."
                   "#.#.#....."
                   "#.#.#....."
                   "#.#.#....."
                   "#.#.#....."
                   ".........."
                   ".........."
                   ".........."
                   ".........."},
};

class TestComputerPlayer : public QObject {
    Q_OBJECT

private slots:
    void generatedFleetsAreLegal_data();
    void generatedFleetsAreLegal();
    void generatedFleetsAreUniform();
    void samplerMatchesExactEnumeration_data();
    void samplerMatchesExactEnumeration();
    void neverShootsKnownWaterOrRepeats();
    void finishesFleetsThatAreNotClassic_data();
    void finishesFleetsThatAreNotClassic();
    void survivesNonsenseReports_data();
    void survivesNonsenseReports();
    void beatsTheDensityCountOnTheSameFleets();
    void levelsPlayByTheRules_data();
    void levelsPlayByTheRules();
    void levelsFinishBoardsThatAreNotClassic_data();
    void levelsFinishBoardsThatAreNotClassic();
    void levelsKeepTheirStrength_data();
    void levelsKeepTheirStrength();
};

void TestComputerPlayer::generatedFleetsAreLegal_data() {
    QTest::addColumn<bool>("edge");
    QTest::newRow("uniform") << false;
    QTest::newRow("hugging the edges") << true;
}

void TestComputerPlayer::generatedFleetsAreLegal() {
    QFETCH(bool, edge);
    std::mt19937_64 rng(7);
    for (int n = 0; n < 3000; ++n) {
        const game::Grid g = edge ? game::randomEdgeFleet(rng) : game::randomClassicFleet(rng);
        std::vector<Ship> ships;
        QVERIFY2(shipsOf(g, ships), "a ship is not a straight run");
        QVERIFY2(!testing::touchAtACorner(g), "two ships touch at a corner");
        std::map<int, int> byLength;
        for (const Ship& s : ships) {
            ++byLength[s.length];
            if (edge && s.length > 1) {
                const bool touches = s.X == 1 || s.Y == 1 ||
                                     (s.down ? s.X == 10 || s.Y + s.length - 1 == 10
                                             : s.Y == 10 || s.X + s.length - 1 == 10);
                QVERIFY2(touches, "a ship of an edge fleet stays off the border");
            }
        }
        QCOMPARE(byLength, (std::map<int, int>{{1, 4}, {2, 3}, {3, 2}, {4, 1}}));
        QCOMPARE(std::count(g.cells.begin(), g.cells.end(), 1), 20);
        QVERIFY(
            std::all_of(g.cells.begin(), g.cells.end(), [](auto v) { return v == 0 || v == 1; }));
    }
}

// Uniform fleets put more ship cells on the border than ship-by-ship placement does. The
// reference is the sampler with nothing known, an independent estimate of the uniform
// distribution (exact counts of all classic fleets are out of reach in a test).
void TestComputerPlayer::generatedFleetsAreUniform() {
    constexpr int Fleets = 5000;
    std::mt19937_64 rng(11);
    double whole = 0;
    double oneByOne = 0;
    for (int n = 0; n < Fleets; ++n) {
        whole += borderCells(game::randomClassicFleet(rng));
        oneByOne += borderCells(shipByShipFleet(rng));
    }
    whole /= Fleets;
    oneByOne /= Fleets;

    ai::FastRng fr(13);
    Board border = 0;
    for (int i = 0; i < 100; ++i) {
        if (i % 10 == 0 || i % 10 == 9 || i / 10 == 0 || i / 10 == 9) {
            border |= ai::bits::bit(i);
        }
    }
    const ai::Occupancy occ =
        ai::sampleFleets(ai::Knowledge{}, border, 100000, fr,
                         std::chrono::steady_clock::now() + std::chrono::hours(1));
    double sampled = 0;
    for (int i = 0; i < 100; ++i) {
        sampled += occ.probability(i);
    }
    // The per-fleet SD of the border count is about 2.4, so 5000 fleets give a standard error
    // of 0.034; the ship-by-ship generator sits about 1.45 lower (measured on 20,000 fleets).
    qInfo("border cells: whole fleets %.3f, sampled %.3f, ship by ship %.3f", whole, sampled,
          oneByOne);
    QVERIFY2(std::abs(whole - sampled) < 0.15, "whole fleets disagree with the sampled estimate");
    QVERIFY2(whole - oneByOne > 1.0, "the generator is as biased as ship-by-ship placement");
}

void TestComputerPlayer::samplerMatchesExactEnumeration_data() {
    QTest::addColumn<QByteArray>("rows"); // '.' open, '~' water, 'x' wounded hit, 's' sunk
    QTest::addColumn<QList<int>>("afloat");
    // A wounded single covered by a two or a three, which leave different numbers of equal
    // ships behind: the weights must undo the different numbers of orders.
    QTest::newRow("single hit, mixed covers") << QByteArray("......~~~~"
                                                            "......~~~~"
                                                            "......~~~~"
                                                            "......~~~~"
                                                            "..x...~~~~"
                                                            "......~~~~"
                                                            "~~~~~~~~~~"
                                                            "~~~~~~~~~~"
                                                            "~~~~~~~~~~"
                                                            "~~~~~~~~~~")
                                              << QList<int>{0, 2, 2, 1, 0};
    // Only single cells left: the last of them is counted over every open cell at once.
    QTest::newRow("singles hunted") << QByteArray(".....~~~~~"
                                                  ".~.~.~~~~~"
                                                  ".....~~~~~"
                                                  "..~..~~~~~"
                                                  ".....~~~~~"
                                                  "~~~~~~~~~~"
                                                  "~~~~~~~~~~"
                                                  "~~~~~~~~~~"
                                                  "~~~~~~~~~~"
                                                  "~~~~~~~~~~")
                                    << QList<int>{0, 3, 0, 0, 0};
    QTest::newRow("wounded run beside a sunk ship") << QByteArray("~~~~~~~~~~"
                                                                  "~.......~~"
                                                                  "~..xx...~~"
                                                                  "~.......~~"
                                                                  "~.......~~"
                                                                  "~~~~....~~"
                                                                  "~ss~....~~"
                                                                  "~~~~....~~"
                                                                  "~~~~~~~~~~"
                                                                  "~~~~~~~~~~")
                                                    << QList<int>{0, 1, 1, 1, 1};
    // Positions reached in seeded games, each with tens of thousands of consistent fleets. In the
    // first, two wounded cells with an open cell between them may be one three or two ships.
    QTest::newRow("game: two wounds in a column") << QByteArray("..~x.~..~."
                                                                "~~~.~..~.."
                                                                "s~.x..~..~"
                                                                "~~~~~.~.~."
                                                                "~ss~~..~.."
                                                                "~~~~.~..~~"
                                                                "~.~.~.~~~s"
                                                                ".~~~.~~s~s"
                                                                "~~s~~.~s~s"
                                                                ".~~~.~~s~s")
                                                  << QList<int>{0, 2, 2, 1, 0};
    QTest::newRow("game: a wound only a three can hold") << QByteArray(".~~~...~~~"
                                                                       "..x....~s~"
                                                                       "~~.~..~~s~"
                                                                       "s~.....~~~"
                                                                       "s~......~s"
                                                                       "~~~....~~~"
                                                                       "...~~~~.~."
                                                                       "...~ss~..~"
                                                                       "~~~~~~~~~."
                                                                       "ssss~.~s~.")
                                                         << QList<int>{0, 2, 0, 2, 0};
}

void TestComputerPlayer::samplerMatchesExactEnumeration() {
    QFETCH(QByteArray, rows);
    QFETCH(QList<int>, afloat);
    ai::Knowledge k;
    for (int i = 0; i < 100; ++i) {
        const Board b = ai::bits::bit(i);
        switch (rows[i]) {
        case '~':
            k.water |= b;
            k.shot |= b;
            break;
        case 'x':
            k.hits |= b;
            k.shot |= b;
            break;
        case 's':
            k.hits |= b;
            k.sunk |= b;
            k.shot |= b;
            break;
        default:
            break;
        }
    }
    for (int length = 0; length <= ai::bits::MaxLength; ++length) {
        k.afloat[static_cast<std::size_t>(length)] = afloat[length];
    }
    const std::array<double, 100> exact = exactOccupancy(k);
    ai::FastRng rng(17);
    const ai::Occupancy occ = ai::sampleFleets(
        k, ai::bits::All, 200000, rng, std::chrono::steady_clock::now() + std::chrono::hours(1));
    QVERIFY(occ.consistent > 0);
    double worst = 0;
    for (int i = 0; i < 100; ++i) {
        worst = std::max(worst, std::abs(occ.probability(i) - exact[static_cast<std::size_t>(i)]));
    }
    // With 200,000 samples the standard error of a cell's frequency is below 0.002.
    qInfo("largest difference from the exact frequencies: %.4f", worst);
    QVERIFY2(worst < 0.01, "sampled cell frequencies differ from exact enumeration");
}

void TestComputerPlayer::neverShootsKnownWaterOrRepeats() {
    // Fewer samples than the default: the rules checked here do not depend on their number.
    ai::PlayerOptions options;
    options.samples = 300;
    const int games = SlowBuild ? 15 : 150;
    int fallbacks = 0;
    for (int g = 0; g < games; ++g) {
        std::mt19937_64 rng(100 + static_cast<std::uint64_t>(g));
        const game::Grid fleet =
            g % 3 == 2 ? game::randomEdgeFleet(rng) : game::randomClassicFleet(rng);
        ai::ComputerPlayer player(static_cast<std::uint64_t>(g), options);
        Played out;
        QByteArray why;
        QVERIFY2(playChecked(player, fleet, out, why), why.constData());
        QVERIFY(out.finished);
        QVERIFY(player.fleetIsClassic());
        fallbacks += player.lastStrategy() == ai::Strategy::Posterior ? 0 : 1;
    }
    // A classic fleet always has a consistent sample, so the last move came from the sampler.
    QCOMPARE(fallbacks, 0);
}

void TestComputerPlayer::finishesFleetsThatAreNotClassic_data() {
    QTest::addColumn<QByteArray>("rows");
    for (const OddBoard& b : OddBoards) {
        QTest::newRow(b.name) << QByteArray(b.rows);
    }
}

void TestComputerPlayer::finishesFleetsThatAreNotClassic() {
    QFETCH(QByteArray, rows);
    const game::Grid fleet = gridOf(boardOf(rows.constData()));
    for (std::uint64_t seed = 1; seed <= 5; ++seed) {
        ai::ComputerPlayer player(seed);
        Played out;
        QByteArray why;
        bool fellBack = false;
        // Plays through the referee but also watches which strategy chose each move.
        Referee ref(fleet);
        int left = static_cast<int>(std::count(fleet.cells.begin(), fleet.cells.end(), 1));
        while (left > 0 && out.shots < 100) {
            const game::Cell c = player.nextShot();
            ++out.shots;
            QVERIFY(game::Grid::onBoard(c.X, c.Y));
            QVERIFY2(ref.fired(c.X, c.Y) == 0, "repeated cell");
            QVERIFY2(ref.water(c.X, c.Y) == 0, "known water");
            fellBack = fellBack || player.lastStrategy() != ai::Strategy::Posterior;
            const game::ShotOutcome o = ref.shoot(c);
            left -= o == game::ShotOutcome::Miss ? 0 : 1;
            player.record(c, o);
        }
        QCOMPARE(left, 0);
        if (std::count(fleet.cells.begin(), fleet.cells.end(), 1) > 0) {
            QVERIFY2(fellBack, "the sampler never gave way on a fleet it cannot hold");
            QVERIFY(!player.fleetIsClassic());
        }
    }
}

void TestComputerPlayer::survivesNonsenseReports_data() {
    addLevelRows();
}

// Whatever the reports say, even ones no fleet could give, every cell is fired at once and only
// once, at every level, and the player goes on answering after the board is full.
void TestComputerPlayer::survivesNonsenseReports() {
    QFETCH(int, level);
    const int games = SlowBuild ? 20 : 200;
    for (int g = 0; g < games; ++g) {
        std::mt19937_64 rng(500 + static_cast<std::uint64_t>(g));
        ai::PlayerOptions options = ai::forLevel(level);
        options.samples = 200;
        ai::ComputerPlayer player(static_cast<std::uint64_t>(g), options);
        game::Grid told; // cells the player has heard about, fired at or not
        const int hitShare = static_cast<int>(rng() % 100); // from all misses to all hits
        const auto anyOutcome = [&] {
            const int roll = static_cast<int>(rng() % 100);
            return roll >= hitShare ? game::ShotOutcome::Miss
                   : roll % 3 == 0  ? game::ShotOutcome::Kill
                                    : game::ShotOutcome::Hit;
        };
        while (std::count(told.cells.begin(), told.cells.end(), 1) < 100) {
            const game::Cell c = player.nextShot();
            QVERIFY(game::Grid::onBoard(c.X, c.Y));
            QVERIFY2(told(c.X, c.Y) == 0, "repeated a cell while others were left");
            told(c.X, c.Y) = 1;
            player.record(c, anyOutcome());
            if (rng() % 10 == 0) {
                // Reports about other cells, the board's outside and cells already told.
                const game::Cell other{static_cast<int>(rng() % 14) - 2,
                                       static_cast<int>(rng() % 14) - 2};
                if (game::Grid::onBoard(other.X, other.Y)) {
                    told(other.X, other.Y) = 1;
                }
                player.record(other, anyOutcome());
            }
        }
        for (int n = 0; n < 3; ++n) {
            const game::Cell c = player.nextShot();
            QVERIFY(game::Grid::onBoard(c.X, c.Y));
        }
    }
}

// On the same fleets the sampler must beat the density count by well over what chance gives;
// if it ever slipped back to the density count the difference would vanish.
void TestComputerPlayer::beatsTheDensityCountOnTheSameFleets() {
    if (SlowBuild) {
        // Hundreds of sampled games take minutes without optimisation; the rules are checked
        // move by move in the other tests, and the optimised build runs this one.
        QSKIP("statistical strength is measured in optimised builds only");
    }
    constexpr int Games = 600;
    double posterior = 0;
    double density = 0;
    double squares = 0;
    for (int g = 0; g < Games; ++g) {
        std::mt19937_64 rng(9000 + static_cast<std::uint64_t>(g));
        const game::Grid fleet = game::randomClassicFleet(rng);
        // Half the default samples keep the test quick and cost about 0.05 shots a game.
        ai::PlayerOptions options;
        options.samples = 2000;
        ai::ComputerPlayer sampler(static_cast<std::uint64_t>(g), options);
        options.strategy = ai::Strategy::Density;
        ai::ComputerPlayer counter(static_cast<std::uint64_t>(g), options);
        const ai::GameResult a = ai::playOut(sampler, fleet, ai::Strategy::Posterior);
        const ai::GameResult b = ai::playOut(counter, fleet, ai::Strategy::Density);
        QVERIFY(a.finished && !a.repeated && b.finished && !b.repeated);
        posterior += a.shots;
        density += b.shots;
        squares += static_cast<double>((b.shots - a.shots) * (b.shots - a.shots));
    }
    const double gain = (density - posterior) / Games;
    const double sd = std::sqrt(squares / Games - gain * gain);
    qInfo("mean shots: sampler %.2f, density %.2f; gain %.2f, SD of the gain %.2f",
          posterior / Games, density / Games, gain, sd);
    // Measured over 20,000 games: the sampler near 55.6 and the density count near 57.7; the
    // paired difference has an SD near 9.4, so over 600 games the gain has a standard error of
    // 0.38. A player that slipped back to the density count (gain 0) would clear the bar of 1.0
    // about once in 250 seeds, and its mean (SE 0.28) would sit far above 56.5.
    QVERIFY2(posterior / Games < 56.5, "the sampler is no better than published players");
    QVERIFY2(gain > 1.0, "the sampler gains too little over the density count");
}

void TestComputerPlayer::levelsPlayByTheRules_data() {
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("forgetsSunkShips"); // fires next to a ship it sank, now and then
    QTest::newRow("level 1") << 1 << true;
    QTest::newRow("level 2") << 2 << true;
    QTest::newRow("level 3") << 3 << false;
    QTest::newRow("level 4") << 4 << false;
}

// Every level fires at each cell once and finishes every fleet; above the first, none fires at
// a cell that cannot hold a ship while a ship it has wounded is still afloat; levels 3 and 4
// never fire beside a sunk ship, at a side or a corner, where levels 1 and 2 sometimes do.
void TestComputerPlayer::levelsPlayByTheRules() {
    QFETCH(int, level);
    QFETCH(bool, forgetsSunkShips);
    ai::PlayerOptions options = ai::forLevel(level);
    options.samples = 300;
    // The weaker levels take about a microsecond a move, so they play many games: a rule broken
    // once in a thousand games would still show.
    const int games = level == ai::MaxLevel ? (SlowBuild ? 20 : 200) : (SlowBuild ? 300 : 3000);
    int wastedWhileWounded = 0;
    int nextToSunk = 0;
    for (int g = 0; g < games; ++g) {
        std::mt19937_64 rng(700 + static_cast<std::uint64_t>(g));
        const game::Grid fleet =
            g % 3 == 2 ? game::randomEdgeFleet(rng) : game::randomClassicFleet(rng);
        ai::ComputerPlayer player(static_cast<std::uint64_t>(g), options);
        Referee ref(fleet);
        int left = 20;
        int shots = 0;
        while (left > 0 && shots < 100) {
            bool wounded = false;
            for (int Y = 1; Y <= 10; ++Y) {
                for (int X = 1; X <= 10; ++X) {
                    wounded = wounded || (fleet(X, Y) == 1 && ref.intact(X, Y) == 0 &&
                                          !game::sinksShip(fleet, ref.intact, X, Y));
                }
            }
            const game::Cell c = player.nextShot();
            ++shots;
            QVERIFY(game::Grid::onBoard(c.X, c.Y));
            QVERIFY2(ref.fired(c.X, c.Y) == 0, "fired twice at one cell");
            QCOMPARE(player.lastStrategy(), options.strategy);
            if (wounded && ref.water(c.X, c.Y) != 0) {
                ++wastedWhileWounded;
                QVERIFY2(
                    level == ai::MinLevel,
                    qPrintable(
                        QString("known water at %1,%2 while a ship is wounded").arg(c.X).arg(c.Y)));
            }
            if (ref.nearSunk(c.X, c.Y) != 0) {
                ++nextToSunk;
                QVERIFY2(forgetsSunkShips,
                         qPrintable(QString("fired at %1,%2 beside a sunk ship in game %3")
                                        .arg(c.X)
                                        .arg(c.Y)
                                        .arg(g)));
            }
            const game::ShotOutcome o = ref.shoot(c);
            left -= o == game::ShotOutcome::Miss ? 0 : 1;
            player.record(c, o);
        }
        QCOMPARE(left, 0);
    }
    if (level == ai::MinLevel) {
        // The beginner forgets its wounded ship now and then, and fires anywhere meanwhile.
        QVERIFY(wastedWhileWounded > 0);
    }
    if (forgetsSunkShips) {
        // The check above sees such shots: the levels that forget do make them.
        QVERIFY(nextToSunk > 0);
    }
}

void TestComputerPlayer::levelsFinishBoardsThatAreNotClassic_data() {
    addLevelRows();
}

// A client may send any board: every level finishes one that no classic fleet fits, firing at
// each cell once.
void TestComputerPlayer::levelsFinishBoardsThatAreNotClassic() {
    QFETCH(int, level);
    ai::PlayerOptions options = ai::forLevel(level);
    options.samples = 300;
    for (const OddBoard& b : OddBoards) {
        const char* rows = b.rows;
        for (std::uint64_t seed = 1; seed <= 5; ++seed) {
            ai::ComputerPlayer player(seed, options);
            const ai::GameResult r = ai::playOut(player, gridOf(boardOf(rows)), options.strategy);
            QVERIFY(r.finished && !r.repeated && !r.offBoard);
        }
    }
}

void TestComputerPlayer::levelsKeepTheirStrength_data() {
    QTest::addColumn<int>("level");
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    // The bands of the levels' mean shot counts; bench_players gives the figures over 2,000
    // games, and these 500 are its first ones.
    QTest::newRow("level 1") << 1 << 77.0 << 83.0;
    QTest::newRow("level 2") << 2 << 66.0 << 70.0;
    QTest::newRow("level 3") << 3 << 59.5 << 62.5;
}

// The weaker levels stay within their bands on the benchmark's own fleets and seeds, so that a
// change in how they err cannot move them unseen (level 4 is held by the test above it).
void TestComputerPlayer::levelsKeepTheirStrength() {
    if (SlowBuild) {
        QSKIP("statistical strength is measured in optimised builds only");
    }
    QFETCH(int, level);
    QFETCH(double, low);
    QFETCH(double, high);
    constexpr int Games = 500;
    const ai::PlayerOptions options = ai::forLevel(level);
    double shots = 0;
    for (int g = 0; g < Games; ++g) {
        std::mt19937_64 rng(20000 + static_cast<std::uint64_t>(g));
        const game::Grid fleet = game::randomClassicFleet(rng);
        ai::ComputerPlayer player(static_cast<std::uint64_t>(g), options);
        const ai::GameResult r = ai::playOut(player, fleet, options.strategy);
        QVERIFY(r.finished && !r.repeated);
        shots += r.shots;
    }
    const double mean = shots / Games;
    qInfo("level %d: %.2f shots on average", level, mean);
    QVERIFY2(mean >= low && mean <= high, qPrintable(QString("mean %1").arg(mean)));
}

QTEST_GUILESS_MAIN(TestComputerPlayer)
#include "tst_computer_player.moc"
