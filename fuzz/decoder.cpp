// The stream decoder on arbitrary bytes, cut into arrivals by the fuzzer: nothing crashes, no
// behaviour is undefined, every byte fed is accounted for, and the kept tail stays bounded.
#include "fuzz/fuzz_support.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    net::StreamDecoder decoder;
    fuzzsupport::Accounting accounting;
    while (in.remaining_bytes() > 0) {
        // Arrival lengths come from the end of the input, the arrivals' bytes from its front;
        // lengths past the longest message matter as much as short ones.
        const std::size_t length = in.ConsumeIntegralInRange<std::size_t>(0, 300);
        const std::string arrival = in.ConsumeBytesAsString(length);
        const std::vector<std::string> messages = accounting.feed(decoder, arrival);
        for (const std::string& m : messages) {
            // Whatever was delivered can be told apart and read without harm.
            switch (net::classify(m)) {
            case net::MessageKind::Board:
                FUZZ_CHECK(m.size() == net::BoardLength);
                (void)net::readBoard(m);
                break;
            case net::MessageKind::Ready:
            case net::MessageKind::Wait:
                break;
            case net::MessageKind::Shot: {
                const net::ShotReport report = net::readShotReport(m);
                FUZZ_CHECK(report.letter == m.front());
                break;
            }
            }
        }
    }
    return 0;
}
