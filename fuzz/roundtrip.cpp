// Round trip: well-formed messages (boards, shot reports, "Ready", "Wait") composed from the
// fuzzer's bytes come back from the decoder as the same list, whether each is its own arrival or
// all of them are one.
//
// No pair is left out: the decoder's grammar (protocol.cpp) makes every concatenation of
// well-formed messages unambiguous. A report ends at the next letter; a board is exactly 100
// bytes; the words are exact; and the one case where the bytes alone could run together, a
// report's Y digits followed by a board's 0/1 bytes ("N 3, 1" + "0110..."), is resolved by
// giving the last 100 bytes of such a run to the board.
#include "fuzz/fuzz_support.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    std::vector<std::string> sent;
    std::string all;
    while (in.remaining_bytes() > 0 && sent.size() < 200) {
        sent.push_back(fuzzsupport::wellFormedMessage(in));
        all += sent.back();
    }

    {
        protocol::StreamDecoder decoder;
        fuzzsupport::Accounting accounting;
        std::vector<std::string> got;
        for (const std::string& m : sent) {
            // A report ending with "1" comes out with the next arrival, in front of its message.
            const bool held = decoder.holding();
            const std::vector<std::string> out = accounting.feed(decoder, m);
            FUZZ_CHECK(out.size() + (decoder.holding() ? 1 : 0) == (held ? 2 : 1));
            FUZZ_CHECK(decoder.holding() || out.back() == m);
            got.insert(got.end(), out.begin(), out.end());
        }
        for (const std::string& m : accounting.flush(decoder))
            got.push_back(m);
        FUZZ_CHECK(got == sent);
        FUZZ_CHECK(decoder.skipped() == 0 && decoder.unfinished().empty());
    }
    {
        protocol::StreamDecoder decoder;
        fuzzsupport::Accounting accounting;
        std::vector<std::string> got = accounting.feed(decoder, all);
        for (const std::string& m : accounting.flush(decoder))
            got.push_back(m);
        FUZZ_CHECK(got == sent);
        FUZZ_CHECK(decoder.skipped() == 0 && decoder.unfinished().empty());
    }
    return 0;
}
