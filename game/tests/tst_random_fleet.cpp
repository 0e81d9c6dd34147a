// The random fleet a player lays with one key: every fleet legal, and the fleets spread over the
// board as fleets drawn uniformly from all legal ones do, not as ships laid one by one with
// retries do (those keep off the border).
#include "game/grid.h"
#include "game/random_fleet.h"
#include "tests/support/fleets.h"

#include <QTest>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <random>
#include <vector>

namespace {

// The lengths of the side-joined runs of ship cells, or nothing when one of them is not a
// straight line.
std::vector<int> shipLengths(const game::Grid& g) {
    std::array<bool, 100> seen{};
    std::vector<int> lengths;
    for (int Y = 1; Y <= 10; ++Y) {
        for (int X = 1; X <= 10; ++X) {
            if (g(X, Y) != 1 || seen[game::Grid::index(X, Y)]) {
                continue;
            }
            std::vector<game::Cell> run{{X, Y}};
            seen[game::Grid::index(X, Y)] = true;
            for (std::size_t k = 0; k < run.size(); ++k) {
                const game::Cell c = run[k];
                for (const game::Cell n : {game::Cell{c.X + 1, c.Y}, game::Cell{c.X - 1, c.Y},
                                           game::Cell{c.X, c.Y + 1}, game::Cell{c.X, c.Y - 1}}) {
                    if (game::Grid::onBoard(n.X, n.Y) && g(n.X, n.Y) == 1 &&
                        !seen[game::Grid::index(n.X, n.Y)]) {
                        seen[game::Grid::index(n.X, n.Y)] = true;
                        run.push_back(n);
                    }
                }
            }
            const bool across =
                std::all_of(run.begin(), run.end(), [&](auto c) { return c.Y == Y; });
            const bool down = std::all_of(run.begin(), run.end(), [&](auto c) { return c.X == X; });
            if (!across && !down) {
                return {};
            }
            lengths.push_back(static_cast<int>(run.size()));
        }
    }
    std::sort(lengths.begin(), lengths.end(), std::greater<>());
    return lengths;
}

// A ship of `length` at (X, Y), across or down, if it lies on the board and clear of `fleet` and
// its neighbours: then it is added.
bool addShip(game::Grid& fleet, int X, int Y, int length, bool down) {
    const int lastX = down ? X : X + length - 1;
    const int lastY = down ? Y + length - 1 : Y;
    if (!game::Grid::onBoard(lastX, lastY)) {
        return false;
    }
    for (int y = std::max(1, Y - 1); y <= std::min(10, lastY + 1); ++y) {
        for (int x = std::max(1, X - 1); x <= std::min(10, lastX + 1); ++x) {
            if (fleet(x, y) == 1) {
                return false;
            }
        }
    }
    for (int k = 0; k < length; ++k) {
        fleet(down ? X : X + k, down ? Y + k : Y) = 1;
    }
    return true;
}

// Each ship from a uniform first cell and direction, the whole fleet begun again when a ship does
// not fit: uniform over legal fleets, by other code than the game's.
game::Grid referenceFleet(std::mt19937& rng) {
    constexpr std::array<int, 10> Lengths = {4, 3, 3, 2, 2, 2, 1, 1, 1, 1};
    std::uniform_int_distribution<int> coordinate(1, 10);
    std::bernoulli_distribution down(0.5);
    for (;;) {
        game::Grid fleet;
        bool whole = true;
        for (const int length : Lengths) {
            // A ship off the board counts as not fitting, so each place on it is equally likely.
            if (!addShip(fleet, coordinate(rng), coordinate(rng), length, down(rng))) {
                whole = false;
                break;
            }
        }
        if (whole) {
            return fleet;
        }
    }
}

// Ship after ship, each moved until it fits: legal, but not uniform.
game::Grid mendedFleet(std::mt19937& rng) {
    std::uniform_int_distribution<int> coordinate(1, 10);
    std::bernoulli_distribution down(0.5);
    for (;;) {
        game::Grid fleet;
        bool whole = true;
        for (const int length : {4, 3, 3, 2, 2, 2, 1, 1, 1, 1}) {
            int tries = 0;
            while (!addShip(fleet, coordinate(rng), coordinate(rng), length, down(rng))) {
                if (++tries == 1000) {
                    whole = false;
                    break;
                }
            }
            if (!whole) {
                break;
            }
        }
        if (whole) {
            return fleet;
        }
    }
}

using CellCounts = std::array<double, 100>;

template <typename Draw> CellCounts shipCellCounts(int fleets, Draw draw) {
    CellCounts counts{};
    for (int n = 0; n < fleets; ++n) {
        const game::Grid fleet = draw();
        for (std::size_t i = 0; i < 100; ++i) {
            counts[i] += fleet.cells[i] == 1 ? 1.0 : 0.0;
        }
    }
    return counts;
}

// The two-sample chi-square of the cells' ship frequencies: each cell's difference over its
// pooled standard error, squared and summed. Samples of one distribution give about 100, one per
// cell.
double chiSquare(const CellCounts& a, int na, const CellCounts& b, int nb) {
    double sum = 0;
    for (std::size_t i = 0; i < 100; ++i) {
        const double pooled = (a[i] + b[i]) / (na + nb);
        const double variance = pooled * (1 - pooled) * (1.0 / na + 1.0 / nb);
        const double difference = a[i] / na - b[i] / nb;
        sum += difference * difference / variance;
    }
    return sum;
}

} // namespace

class TestRandomFleet : public QObject {
    Q_OBJECT

private slots:
    void everyFleetIsLegal();
    void fleetsSpreadAsUniformFleetsDo();
};

void TestRandomFleet::everyFleetIsLegal() {
    std::mt19937_64 rng(5);
    const std::vector<int> classic = {4, 3, 3, 2, 2, 2, 1, 1, 1, 1};
    for (int n = 0; n < 2000; ++n) {
        const game::Grid fleet = game::randomClassicFleet(rng);
        QVERIFY(std::all_of(fleet.cells.begin(), fleet.cells.end(),
                            [](std::int16_t v) { return v == 0 || v == 1; }));
        QCOMPARE(shipLengths(fleet), classic);
        QVERIFY2(!testing::touchAtACorner(fleet), "two ships touch at a corner");
    }
}

void TestRandomFleet::fleetsSpreadAsUniformFleetsDo() {
    // Above 100 + 5 standard deviations of a sum of 100 independent chi-square terms (sd 14);
    // the cells' correlations within a fleet widen it a little, hence the margin.
    constexpr double Bound = 170;
    constexpr int Fleets = 6000;
    std::mt19937_64 rng(17);
    std::mt19937 referenceRng(23);
    const CellCounts drawn = shipCellCounts(Fleets, [&] { return game::randomClassicFleet(rng); });
    const CellCounts reference =
        shipCellCounts(Fleets, [&] { return referenceFleet(referenceRng); });
    const double fromReference = chiSquare(drawn, Fleets, reference, Fleets);
    qInfo("chi-square against the reference: %.1f", fromReference);
    QVERIFY2(fromReference < Bound, qPrintable(QString::number(fromReference)));

    // The bound tells a fleet laid ship by ship, mended until each fits, from a uniform one.
    std::mt19937 mendedRng(29);
    const CellCounts mended = shipCellCounts(Fleets, [&] { return mendedFleet(mendedRng); });
    const double fromMended = chiSquare(mended, Fleets, reference, Fleets);
    qInfo("chi-square of mended fleets: %.1f", fromMended);
    QVERIFY2(fromMended > Bound, qPrintable(QString::number(fromMended)));
}

QTEST_APPLESS_MAIN(TestRandomFleet)
#include "tst_random_fleet.moc"
