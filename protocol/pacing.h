// The times of the server's side of a game. Qt-free, so that the opponent and the host window take
// the same figures.
#pragma once

#include <chrono>

namespace protocol {

// The least time between two writes of the server's side, each written on its own: a client that
// takes each arrival for one message must never get two of them in one read. The opening needs
// no gap (each of its messages answers the client's), but the shot reports do: nothing answers
// them, and a hit keeps the move, so two reports can follow each other.
// Measured with tools/opening-gap.py: 40 readers at once, each resting 20 ms after every arrival,
// on 15 cores kept busy. 30 ms joined 172 openings in 2,000, 60 ms 225 in 4,000 and 100 ms 10 in
// 4,000; 150 and 200 ms joined none in 10,000 and 6,000. A reader ran up to 128 ms late there,
// so 200 ms, not 150.
inline constexpr std::chrono::milliseconds WriteGap{200};

// After "Ready", how long our board waits for the player's: a client sends its board on "Ready",
// and ours then answers it; one that waits for ours first gets it after this.
inline constexpr std::chrono::milliseconds BoardWait{1000};

// After "Ready", how long a player may take to send its board before it is dropped: a client
// sends it at once, so a connection still silent after this only holds the game's slot.
inline constexpr std::chrono::milliseconds BoardDeadline{10000};

// How long a report whose row may be 10 cut before its "0" waits for its next byte (the stream
// decoder's rule 6) before it counts as row 1. TCP cuts one write only where a segment or a read
// ends, and the segments of one write follow each other within a round trip: under a millisecond
// on a LAN, tens across the internet. 50 ms covers that and is too short for a player to notice.
inline constexpr std::chrono::milliseconds ReportHold{50};

} // namespace protocol

namespace protocol {

// The three times together, for a server's side that tests run faster.
struct ServerTimes {
    std::chrono::milliseconds gap = WriteGap;
    std::chrono::milliseconds boardWait = BoardWait;
    std::chrono::milliseconds boardDeadline = BoardDeadline;
};

} // namespace protocol
