// The chat between two Veltarin programs: a side channel of its own, on the port after the game's,
// so that the game's connection never carries a byte of it and a peer that speaks only the game
// (any conforming server or client) never sees it. Plain C++; net/chat_channel.h moves the bytes.
//
// Both sides write a hello first, then frames; every frame, the hello included, is one line of
// UTF-8 ending in LF (0x0A).
//
//   stream  = hello *frame                 each direction on its own
//   hello   = "Veltarin" SP version *(SP word) LF
//                                          the program, its channel version (1*9 DIGIT, not 0),
//                                          and words a later version may add, ignored here
//   frame   = message | other
//   message = "M" SP text LF               a line the player typed: 0 to 200 characters
//   other   = kind [SP body] LF            kind: "A" to "Z" but "M"; for later versions, skipped
//   text, body, word = UTF-8 without LF
//
// The decoder's rules, each a case of tst_chat:
//  1. A stream that does not open with a hello, or a hello that is not the grammar's, is a fault.
//     ("no hello", "another program")
//  2. A frame of more than MaxFrameBytes bytes, LF included, or a text of more than
//     MaxMessageChars characters is a fault, found as soon as the bytes held pass the bound.
//     ("overlong")
//  3. A frame that is not valid UTF-8 (an overlong form, a surrogate, a code point past U+10FFFF,
//     a sequence cut short or a stray continuation byte) is a fault. ("invalid UTF-8")
//  4. A line that is no frame of the grammar (an empty line, a lower-case kind, "M" without its
//     blank) is a fault. ("not a frame")
//  5. At most MessagesPerSecond frames are taken in any one second; the others are dropped and
//     counted. FloodDrops drops in a row, with nothing taken between them, are a flood: a fault.
//     ("flood limit", "flood")
//  6. After a fault nothing more is read: the channel closes, and the game goes on.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace protocol::chat {

// The word that names the program in the hello.
inline constexpr std::string_view ProgramName = "Veltarin";
// The channel's version as this program speaks it. A later version keeps the hello and the
// message frames as they are and adds kinds of its own, which this version skips.
inline constexpr std::uint32_t Version = 1;
// The longest message, in characters (code points), as the player sees them.
inline constexpr std::size_t MaxMessageChars = 200;
// The longest frame in bytes: "M", the blank, the longest message at four bytes a character, LF.
inline constexpr std::size_t MaxFrameBytes = 2 + MaxMessageChars * 4 + 1;
// Faster than anyone types; what comes faster is a program.
inline constexpr int MessagesPerSecond = 5;
// Four seconds' worth at the allowed rate: dropped in a row, the peer is flooding.
inline constexpr int FloodDrops = 4 * MessagesPerSecond;

// The chat's port: the one after the game's. 0 (none) when the game's port is the last one.
constexpr std::uint16_t portAfter(std::uint16_t gamePort) {
    return gamePort == 0xFFFF ? 0 : static_cast<std::uint16_t>(gamePort + 1);
}

// "Veltarin 1\n".
std::string helloFrame();

// The frame that carries `text`: each LF becomes a blank, a byte that is no UTF-8 becomes U+FFFD,
// and the text is cut after MaxMessageChars characters, so the frame always passes the decoder.
std::string messageFrame(std::string_view text);

// The number of code points in `utf8` when it is valid UTF-8, else -1.
std::ptrdiff_t countUtf8(std::string_view utf8);

enum class Fault : std::uint8_t { None, BadHello, Overlong, BadUtf8, NotAFrame, Flood };

class Decoder {
public:
    using Clock = std::chrono::steady_clock;

    // Takes the bytes of one arrival at `now` and returns the texts of the message frames taken,
    // in order. Nothing once fault() is set.
    std::vector<std::string> feed(std::string_view arrival, Clock::time_point now);

    Fault fault() const { return m_fault; }
    // The peer's hello has come; its version.
    bool greeted() const { return m_greeted; }
    std::uint32_t peerVersion() const { return m_peerVersion; }
    // Frames dropped by the rate limit, and frames of kinds this version does not know.
    std::uint64_t dropped() const { return m_dropped; }
    std::uint64_t skipped() const { return m_skipped; }

private:
    void takeLine(Clock::time_point now, std::vector<std::string>& texts);
    void takeHello();
    bool admit(Clock::time_point now);

    std::string m_line; // the bytes of the frame under way, without its LF
    Fault m_fault = Fault::None;
    bool m_greeted = false;
    std::uint32_t m_peerVersion = 0;
    std::uint64_t m_dropped = 0;
    std::uint64_t m_skipped = 0;
    int m_dropsInARow = 0;
    // When the last MessagesPerSecond frames were taken, oldest first once full.
    std::vector<Clock::time_point> m_taken;
};

} // namespace protocol::chat
