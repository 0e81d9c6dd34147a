// Shared pieces of the fuzz targets: a check that aborts with a message (so the fuzzer records the
// input), well-formed messages drawn from the fuzzer's bytes, and the byte accounting of a decoder.
#pragma once

#include "protocol/decoder.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace fuzzsupport {

// Not assert(): it must hold in every build type, and say which property broke.
#define FUZZ_CHECK(cond)                                                                           \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__, #cond);       \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

// One message as our programs write it: a board of any 0/1 cells, a report with a result letter
// and a cell of the board, or one of the two words.
inline std::string wellFormedMessage(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: {
        game::Grid fleet;
        for (auto& cell : fleet.cells)
            cell = in.ConsumeBool() ? 1 : 0;
        return protocol::BoardMessage(fleet);
    }
    case 1: {
        static constexpr char Letters[] = {'N', 'R', 'Y'};
        const char letter = Letters[in.ConsumeIntegralInRange<int>(0, 2)];
        const int X = in.ConsumeIntegralInRange<int>(1, 10);
        const int Y = in.ConsumeIntegralInRange<int>(1, 10);
        return protocol::ShotMessage(letter, X, Y);
    }
    case 2:
        return std::string(protocol::ReadyMessage);
    default:
        return std::string(protocol::WaitMessage);
    }
}

// Follows everything a decoder was fed and everything it gave back, and checks after each arrival
// that no byte was made up or lost: the delivered messages stand in the stream in order without
// overlapping, the unfinished bytes held are the stream's last bytes, and messages, those and
// skipped bytes add up to the bytes fed.
class Accounting {
public:
    std::vector<std::string> feed(protocol::StreamDecoder& decoder, std::string_view arrival) {
        m_stream.append(arrival);
        return check(decoder, decoder.feed(arrival));
    }
    // No byte came for a while: a report held for its next byte is handed on.
    std::vector<std::string> flush(protocol::StreamDecoder& decoder) {
        std::vector<std::string> messages;
        decoder.flush(messages);
        return check(decoder, std::move(messages));
    }

private:
    std::vector<std::string> check(const protocol::StreamDecoder& decoder,
                                   std::vector<std::string> messages) {
        for (const std::string& m : messages) {
            FUZZ_CHECK(!m.empty());
            const std::size_t at = m_stream.find(m, m_placed);
            FUZZ_CHECK(at != std::string::npos);
            m_placed = at + m.size();
            m_delivered += m.size();
        }
        const std::string_view tail = decoder.unfinished();
        FUZZ_CHECK(tail.size() <= protocol::StreamDecoder::MaxUnfinished);
        FUZZ_CHECK(tail.size() <= m_stream.size());
        FUZZ_CHECK(std::string_view(m_stream).substr(m_stream.size() - tail.size()) == tail);
        FUZZ_CHECK(m_placed <= m_stream.size() - tail.size());
        FUZZ_CHECK(m_delivered + tail.size() + decoder.skipped() == m_stream.size());
        return messages;
    }

    std::string m_stream;        // every byte fed so far
    std::size_t m_placed = 0;    // end of the last delivered message in m_stream
    std::size_t m_delivered = 0; // bytes inside delivered messages
};

} // namespace fuzzsupport
