// Finding the messages in a TCP byte stream. TCP keeps no borders between the sends of the other
// side and the messages carry no delimiter (protocol/messages.h), so one arrival may hold part of a
// message, one message or several. Plain C++; no socket here.
#pragma once

#include "protocol/messages.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace protocol {

// The decoder's rules. An "arrival" is the bytes of one read from the socket; the "unfinished"
// bytes are those of a message begun at the end of an arrival, held for the next one. Each rule
// names the tst_decoder case that pins it.
//
//  1. Inside a stream a message is "Ready", "Wait", 100 bytes of "0" and "1", or a shot report of
//     at most 99 bytes, so that no report can look like a board. ("report longer than 99 bytes
//     is dropped")
//  2. The stream is read from the front. A byte that can start no message is dropped and counted
//     in skipped(). ("junk before a report", "junk with no letter is skipped, not read")
//  3. A message that has begun takes every byte that can continue it: "1" then "0" in one
//     arrival are the number 10. ("1 then 0 is 10")
//  4. When a byte cannot continue the message begun, only that message's first byte is dropped
//     and reading starts again right after it; a board broken by a byte is dropped whole.
//     ("a repeated first byte is skipped", "broken word, then a word", "board broken, then a
//     board")
//  5. A run of 100 (200, ...) "0" and "1" right behind the digits of a report's Y is that many
//     boards, so a report and a board sent together stay two messages. ("report, two boards,
//     report") Only part of a board there cannot be told from a longer Y and is read as its
//     digits. ("report and part of a board: the bits are Y's")
//  6. A report whose Y ends its arrival with the digit 1 may be the first half of row 10: it is
//     held (holding()) until the next arrival's first byte shows whether its Y goes on, and is
//     then read on as if the two arrivals were one: "Y 4, 1" then "0" is row 10, "Y 4, 1" then
//     "Wait" is row 1 and "Wait". When no byte comes, the caller hands it on as it is (flush())
//     after protocol::ReportHold. Any other report ends with its arrival, and no other message
//     waits for bytes that may never come. ("row 10 split before its 0", "held, then junk")
//  7. Any other message still unfinished at the end of an arrival is held, at most MaxUnfinished
//     bytes. If the next arrival's first byte cannot continue it, the held bytes are dropped and
//     the arrival is read as if nothing had been held. ("Rea + dy", "held start broken by the
//     next arrival", reportWithoutYIsKept)
//  8. An arrival that is one message as the peer sent it is read whole, as a client that reads
//     one arrival as one message reads it: with nothing held before it, at most 100 bytes, not
//     readable without dropping a byte, and holding at most one complete message. Then 100 bytes
//     are a board, and a shorter arrival that starts with a letter is a shot report. ("ready",
//     "Ready and a blank", "100 of anything") A 100-byte arrival that splits cleanly into two or
//     more messages is split. ("two messages making 100 bytes")
//
// Every byte fed is in exactly one message handed on, in unfinished() or in skipped(); the
// tests check that after every arrival (Feeder in tst_decoder).
class StreamDecoder {
public:
    // The most bytes the decoder ever holds between arrivals.
    static constexpr std::size_t MaxUnfinished = BoardLength;
    // The longest shot report taken from a stream: one byte short of a board, so that no report
    // handed on can be taken for a board by classify() (rule 1).
    static constexpr std::size_t MaxShotLength = BoardLength - 1;

    // Takes one arrival and returns the messages now complete, in order.
    std::vector<std::string> feed(std::string_view arrival);
    // The same, appending to messages, for callers that keep one vector for every arrival.
    void feed(std::string_view arrival, std::vector<std::string>& messages);

    // A complete report waits for the next byte (rule 6); its bytes are unfinished().
    bool holding() const;
    // Hands a report held by rule 6 on as it is, appending it to messages; nothing otherwise.
    void flush(std::vector<std::string>& messages);

    std::string_view unfinished() const { return m_unfinished; }
    // Bytes dropped so far (rules 2, 4 and 7).
    std::uint64_t skipped() const { return m_skipped; }

private:
    void split(std::string_view arrival, std::vector<std::string>& messages);

    std::string m_unfinished;
    std::uint64_t m_skipped = 0;
    std::uint8_t m_state = 0; // how far the unfinished message has got (decoder.cpp)
};

} // namespace protocol
