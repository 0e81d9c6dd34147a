// The opponent's game loop fed a fuzzed client stream (boards, reports, words, junk, in any
// cutting, and the client leaving and coming back) with its computer player answering every
// wake-up: nothing crashes or hangs, and what it writes stays bounded whatever the client sends.
#include "opponent/session.h"
#include "fuzz/fuzz_support.h"
#include "game/standard_fleet.h"

#include <cstddef>
#include <cstdint>

namespace {

// On one connection: "Ready", our board, then at most one report of at most 8 characters for each
// cell.
constexpr std::size_t MaxOutput = 5 + protocol::BoardLength + 100 * 8;
// Every wake-up in play fires a shot and there are 100 cells, so a session that still wants
// waking after this many has hung.
constexpr int MaxWakesInARow = 100 + 1;

struct Driver {
    opponent::Session session;
    std::string written;                // on this connection
    protocol::StreamDecoder client;     // reads what the session writes, one write per arrival
    protocol::StreamDecoder fromClient; // cuts what the client sends, as the seat does
    int ownShotsSeen = 0;               // in the game being played
    int shotsAtEnd = -1;
    bool returned = false;

    Driver(std::uint64_t seed, const ai::PlayerOptions& player) : session(seed, player) {
        for (const std::string& w : session.open())
            write(w);
    }

    // The client leaves and connects again.
    void reconnect() {
        const bool resumable = session.resumable();
        session.close();
        FUZZ_CHECK(session.pending() == opponent::Wake::None);
        written.clear();
        client = protocol::StreamDecoder{};
        fromClient = protocol::StreamDecoder{};
        const protocol::ServerGame::Writes opening = session.open();
        // A game that has ended says nothing more; any other opens with "Ready" alone: our fleet
        // is placed from the start, and our board answers the client's.
        if (session.result() == opponent::Result::Playing) {
            FUZZ_CHECK(opening.size() == 1 && opening.front() == protocol::ReadyMessage);
        } else {
            FUZZ_CHECK(opening.empty());
        }
        for (const std::string& w : opening)
            write(w);
        returned = returned || resumable;
    }

    void write(const std::string& bytes) {
        if (bytes.empty())
            return;
        written += bytes;
        FUZZ_CHECK(written.size() <= MaxOutput);
        // Each write is exactly one message, so a client that reads it on its own gets it whole.
        std::vector<std::string> messages = client.feed(bytes);
        client.flush(messages); // the next write is a gap away

        FUZZ_CHECK(messages.size() == 1 && messages.front() == bytes);
        if (protocol::classify(bytes) == protocol::MessageKind::Board)
            FUZZ_CHECK(bytes == protocol::BoardMessage(session.fleet())); // on a return as well
        if (protocol::classify(bytes) == protocol::MessageKind::Shot) {
            const protocol::ShotReport report = protocol::readShotReport(bytes);
            FUZZ_CHECK(report.readable);
            FUZZ_CHECK(report.letter == 'N' || report.letter == 'R' || report.letter == 'Y');
            ++ownShotsSeen;
        }
    }

    void wakeOnce() { write(session.wake()); }

    void receive(const std::string& bytes) {
        std::vector<std::string> messages;
        fromClient.feed(bytes, messages);
        if (fromClient.holding())
            fromClient.flush(messages); // as the seat does when no byte follows in time
        for (const std::string& w : session.receive(messages))
            write(w);
    }

    void drain() {
        int wakes = 0;
        while (session.pending() != opponent::Wake::None) {
            FUZZ_CHECK(++wakes <= MaxWakesInARow);
            wakeOnce();
        }
    }

    void checkState() {
        const protocol::ServerGame& s = session.game();
        if (s.shotsFired() < ownShotsSeen) {
            // Only a different board on a return begins a new game, before any shot of it.
            FUZZ_CHECK(returned && s.shotsFired() == 0);
            ownShotsSeen = 0;
        }
        if (s.result() == opponent::Result::Playing)
            shotsAtEnd = -1; // a game only comes back to playing as a new game
        FUZZ_CHECK(s.shotsFired() >= 0 && s.shotsFired() <= 100);
        FUZZ_CHECK(s.shotsFired() == ownShotsSeen);
        FUZZ_CHECK(s.hitsOnPlayer() >= 0 && s.hitsOnPlayer() <= s.shotsFired());
        FUZZ_CHECK(s.playerHits() >= 0 && s.playerHits() <= s.playerShots());
        FUZZ_CHECK(fromClient.unfinished().size() <= protocol::StreamDecoder::MaxUnfinished);
        if (s.result() == opponent::Result::Won)
            FUZZ_CHECK(s.hitsOnPlayer() == game::FleetCells);
        if (s.result() == opponent::Result::Lost)
            FUZZ_CHECK(s.playerHits() == game::FleetCells);
        // Once the game has ended no more shots are fired, whatever the client sends.
        if (s.result() != opponent::Result::Playing) {
            if (shotsAtEnd < 0)
                shotsAtEnd = s.shotsFired();
            FUZZ_CHECK(s.shotsFired() == shotsAtEnd);
            FUZZ_CHECK(session.pending() != opponent::Wake::Think);
        }
        int fleetCells = 0;
        for (const auto cell : session.fleet().cells)
            fleetCells += cell;
        FUZZ_CHECK(fleetCells == game::FleetCells);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    // The player at any level, the top two bits of the seed choosing it; at level 4 with fewer
    // samples per move, so that a whole game takes milliseconds, and no time cap, so that an
    // input always plays the same game.
    const int samples = in.ConsumeIntegralInRange<int>(1, 48);
    const auto seed = in.ConsumeIntegral<std::uint64_t>();
    ai::PlayerOptions player = ai::forLevel(static_cast<int>(seed >> 62) + 1);
    player.samples = samples;
    player.timeCapMicros = 1'000'000'000;
    Driver driver(seed, player);
    // Bounded by the input: every step takes at least one byte of it.
    while (in.remaining_bytes() > 0) {
        switch (in.ConsumeIntegralInRange<int>(0, 5)) {
        case 0: // junk, or the pieces of anything, as one arrival
            driver.receive(in.ConsumeBytesAsString(in.ConsumeIntegralInRange<std::size_t>(0, 200)));
            break;
        case 1: // a message as a client writes it, so the fuzzer reaches deep into a game
        case 2:
            driver.receive(fuzzsupport::wellFormedMessage(in));
            break;
        case 3: // a timer that fires whether or not the session asked for it
            if (in.ConsumeBool())
                driver.wakeOnce();
            else
                for (const std::string& w : driver.session.sendBoard())
                    driver.write(w);
            break;
        case 4: // the client leaves and comes back
            driver.reconnect();
            break;
        default: // the server's timers run until the session waits for the client
            driver.drain();
            break;
        }
        driver.checkState();
    }
    driver.drain();
    driver.checkState();
    return 0;
}
