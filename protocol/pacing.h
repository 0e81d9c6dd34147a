// How far apart the server's side of a game writes the messages of its opening. Qt-free, so that
// the opponent and the host window take the same figure.
#pragma once

#include <chrono>

namespace protocol {

// Between "Wait", "Ready" and the server's board, each written on its own: the classic client
// takes each arrival for one message, so two of them must never reach it in one read.
// Measured with tools/opening-gap.py: 40 classic readers at once, each resting 20 ms after every
// arrival, on 15 cores kept busy. 30 ms joined 172 openings in 2,000, 60 ms 225 in 4,000 and
// 100 ms 10 in 4,000; 150 and 200 ms joined none in 10,000 and 6,000. A reader ran up to 128 ms
// late there, so 200 ms, not 150. The board comes two gaps after the connection, 0.4 s: less
// than one of the opponent's thinking pauses.
inline constexpr std::chrono::milliseconds OpeningGap{200};

} // namespace protocol
