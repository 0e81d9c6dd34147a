// The client's side of a game fed fuzzed arrivals (boards, reports, words, junk, in any cutting),
// clicks at any point and ends of the connection, in any order: nothing crashes, and the counts
// stay within what the cells allow.
#include "protocol/client_game.h"
#include "fuzz/fuzz_support.h"
#include "game/standard_fleet.h"
#include "protocol/decoder.h"

#include <cstddef>
#include <cstdint>
#include <limits>

namespace {

// The own fleet as the window's capture reads it off the board: a fixed classic fleet.
std::int32_t classicBoard(float x, float y) {
    static constexpr const char* Rows[10] = {"1111011100", "0000000000", "1110110110", "0000000000",
                                             "1101010101", "0000000000", "0000000000", "0000000000",
                                             "0000000000", "0000000000"};
    const game::Cell c = game::cellAt(x, y);
    return Rows[c.Y - 1][c.X - 1] == '1' ? game::ColorShip : game::ColorWater;
}

void check(const protocol::ClientGame& g) {
    const game::GameState& s = g.state();
    int firedAt = 0;
    for (const auto cell : s.HimShots.cells) {
        FUZZ_CHECK(cell == 0 || cell == 1);
        firedAt += cell;
    }
    // Every counted shot marks a cell of its own, and only a counted shot marks one.
    FUZZ_CHECK(s.ShotCount == firedAt);
    FUZZ_CHECK(s.ShotCount >= 0 && s.ShotCount <= 100);
    FUZZ_CHECK(s.HitsOnHim >= 0 && s.HitsOnHim <= s.ShotCount);
    FUZZ_CHECK(s.HitsOnMe >= 0 && s.HitsOnMe <= std::numeric_limits<std::int16_t>::max());
    FUZZ_CHECK(s.MyBoardText.size() == protocol::BoardLength);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    protocol::ClientGame g;
    g.startGame(classicBoard);
    protocol::StreamDecoder decoder;
    // Bounded by the input: every step takes at least one byte of it.
    while (in.remaining_bytes() > 0) {
        switch (in.ConsumeIntegralInRange<int>(0, 5)) {
        case 0: // junk, or the pieces of anything, as one arrival
            for (const protocol::ClientEvent& e : g.receive(decoder.feed(
                     in.ConsumeBytesAsString(in.ConsumeIntegralInRange<std::size_t>(0, 200))))) {
                FUZZ_CHECK(e.send.empty() || e.send == g.state().MyBoardText);
            }
            break;
        case 1: // a message as a server writes it, so the fuzzer reaches deep into a game
            g.receive({fuzzsupport::wellFormedMessage(in)});
            break;
        case 2: // a click on a cell, or anywhere a point can be
        case 3: {
            const float x = in.ConsumeBool() ? in.ConsumeFloatingPointInRange<float>(-2, 12)
                                             : in.ConsumeIntegralInRange<int>(0, 9) + 0.5f;
            const float y = in.ConsumeBool() ? in.ConsumeFloatingPointInRange<float>(-2, 12)
                                             : in.ConsumeIntegralInRange<int>(0, 9) + 0.5f;
            const protocol::ClientShot shot = g.fire(x, y);
            if (shot.refusal == protocol::ClientShot::Refusal::None) {
                FUZZ_CHECK(game::Grid::onBoard(shot.cell.X, shot.cell.Y));
                FUZZ_CHECK(protocol::readShotReport(shot.message).readable);
                if (shot.won) {
                    FUZZ_CHECK(g.state().HitsOnHim == game::FleetCells);
                }
            }
            break;
        }
        case 4: // the connection ends; the next one starts its stream anew
            g.connectionEnded();
            decoder = protocol::StreamDecoder{};
            break;
        default: // a "Ready" gives the move back, as a server's return does
            g.receive({std::string(protocol::ReadyMessage)});
            break;
        }
        check(g);
    }
    return 0;
}
