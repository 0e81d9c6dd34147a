// The wire protocol: composing, recognising and reading the four messages, and the stream
// decoder that cuts a TCP byte stream into them. Plain C++; no socket here.
// The grammar of the messages and the decoder's rules are written out in protocol.cpp.
#pragma once

#include "game/state.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace net {

inline constexpr std::string_view ReadyMessage = "Ready";
inline constexpr std::string_view WaitMessage = "Wait";
inline constexpr std::size_t BoardLength = 100;

// The 100-character board text of a fleet grid: '1' for a cell holding 1, '0' otherwise, rows
// from the top, each row from the left.
std::string BoardMessage(const game::Grid& fleet);

// A shot report: the result letter, then NumberText of X, ",", NumberText of Y ("N 3, 7").
std::string ShotMessage(char letter, int X, int Y);

enum class MessageKind : std::uint8_t { Board, Ready, Wait, Shot };

// Tells the kind of one whole message: exactly 100 characters is a board whatever they are,
// then exact "Ready" and "Wait"; anything else is a shot report.
MessageKind classify(std::string_view message);

// The cell values of a board text: a digit gives its value, any other character 0.
// Expects exactly BoardLength characters.
std::array<std::int16_t, 100> readBoard(std::string_view message);

struct ShotReport {
    char letter = '\0';    // the first character, taken even when the rest cannot be read
    bool readable = false; // false: no comma in the rest, or no number after the comma
    double X = 0;
    double Y = 0;
};

ShotReport readShotReport(std::string_view message);

class StreamDecoder {
public:
    // The decoder never keeps more than this many bytes between arrivals.
    static constexpr std::size_t MaxTail = BoardLength;
    // The longest shot report cut from a stream: one byte short of a board, so that no report
    // handed on can be taken for a board by classify().
    static constexpr std::size_t MaxShotLength = BoardLength - 1;

    // Takes one arrival and returns the messages now complete, in order; an incomplete message at
    // the end is kept for the next arrival.
    std::vector<std::string> feed(std::string_view arrival);
    // The same, appending to messages, for callers that keep one vector for every arrival.
    void feed(std::string_view arrival, std::vector<std::string>& messages);

    std::string_view tail() const { return m_tail; }
    // Bytes dropped so far: bytes that could start no message, and the first bytes of messages
    // that the bytes after them broke. Every byte fed is in a message handed on, in tail() or
    // counted here.
    std::uint64_t skipped() const { return m_skipped; }

private:
    void cut(std::string_view arrival, std::vector<std::string>& messages);

    std::string m_tail;
    std::uint64_t m_skipped = 0;
    std::uint8_t m_state = 0; // where the cut stands in the message kept (protocol.cpp)
};

} // namespace net
