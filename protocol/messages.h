// The four messages of the game: composing them, telling them apart and reading them. Plain C++;
// no socket here (net/connection.h moves the bytes, protocol/decoder.h finds the messages in them).
//
// The protocol is ASCII, one byte per character, with nothing around or between messages: no
// terminator, no length, no separator.
//
//   message = ready | wait | board | shot
//   ready   = "Ready"                      server: its fleet is placed
//   wait    = "Wait"                       server: its player is still placing ships
//   board   = 100 * ("1" | "0")            both: ship or water, rows from the top, each row
//                                          from the left
//   shot    = letter " " column "," " " row  both, after each shot: "N 3, 7", "Y 10, 10"
//   letter  = "N" | "R" | "Y"              miss, hit, hit that destroyed the ship
//   column, row = the decimal digits of 1 to 10, no leading zero
//
// The server speaks first: "Wait" while its player places ships, "Ready" once its fleet is placed.
// The client answers "Ready" with its board and has the first move; the server sends its own
// board before the client's first shot. The side with the move fires and reports each shot; "N"
// passes the move to the side that receives it, "R" and "Y" keep it with the side that fired.
// No message ends a game: each side counts the hits, and closing the connection is the farewell.
#pragma once

#include "game/grid.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace protocol {

inline constexpr std::string_view ReadyMessage = "Ready";
inline constexpr std::string_view WaitMessage = "Wait";
inline constexpr std::size_t BoardLength = 100;

// The 100-character board text of a fleet grid: '1' for a cell holding 1, '0' otherwise.
std::string BoardMessage(const game::Grid& fleet);

// A shot report: the result letter, then NumberText of X, ",", NumberText of Y ("N 3, 7").
std::string ShotMessage(char letter, int X, int Y);

enum class MessageKind : std::uint8_t { Board, Ready, Wait, Shot };

// Tells the kind of one whole message: exactly 100 characters is a board whatever they are,
// then exact "Ready" and "Wait" (case counts, nothing before or after); anything else is a shot
// report.
MessageKind classify(std::string_view message);

// The cell values of a board text: a digit gives its value, any other character 0.
// Expects exactly BoardLength characters.
std::array<std::int16_t, 100> readBoard(std::string_view message);

// One shot report as read. The letter is the first character, whatever it is. The rest splits at
// its first ",". X is the number at the start of the text before it, blanks, tabs and line feeds
// anywhere in it ignored, 0 when it holds no digit. Y is the whole text after it as one number,
// blanks allowed around it. A number is an optional sign, digits, an optional point and digits,
// without an exponent.
//
// Contract: the coordinates fit a float. One beyond the single-precision range (a long run of
// digits) reads as the largest float of its sign, one too small for it as 0, so a reader may
// narrow X and Y to float without overflow.
struct ShotReport {
    char letter = '\0';    // taken even when the rest cannot be read
    bool readable = false; // false: no comma in the rest, or no number after the comma
    double X = 0;
    double Y = 0;
};

ShotReport readShotReport(std::string_view message);

} // namespace protocol
