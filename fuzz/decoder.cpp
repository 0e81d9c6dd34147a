// The stream decoder on arbitrary bytes, cut into arrivals by the fuzzer: nothing crashes, no
// behaviour is undefined, every byte fed is accounted for, the unfinished bytes held stay bounded,
// and what comes out is a message of the stream's grammar or an arrival read whole.
#include "fuzz/fuzz_support.h"

#include <cstddef>
#include <cstdint>

namespace {

bool isLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// A message as the stream's grammar cuts it (protocol.cpp): a word, 100 bytes of 0/1, or a shot
// report short of a board's length that starts with a letter and can be read.
bool cutFromStream(const std::string& m) {
    if (m == protocol::ReadyMessage || m == protocol::WaitMessage)
        return true;
    if (m.size() == protocol::BoardLength)
        return m.find_first_not_of("01") == std::string::npos;
    return m.size() <= protocol::StreamDecoder::MaxShotLength && isLetter(m.front()) &&
           protocol::readShotReport(m).readable;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    protocol::StreamDecoder decoder;
    fuzzsupport::Accounting accounting;
    while (in.remaining_bytes() > 0) {
        // Arrival lengths come from the end of the input, the arrivals' bytes from its front;
        // lengths past the longest message matter as much as short ones.
        const std::size_t length = in.ConsumeIntegralInRange<std::size_t>(0, 300);
        const std::string arrival = in.ConsumeBytesAsString(length);
        // Now and then the wait for a held report's next byte runs out first.
        if (in.ConsumeBool()) {
            for (const std::string& m : accounting.flush(decoder))
                FUZZ_CHECK(cutFromStream(m) && m.back() == '1');
            FUZZ_CHECK(!decoder.holding());
        }
        const std::size_t held = decoder.holding() ? 1 : 0;
        const std::vector<std::string> messages = accounting.feed(decoder, arrival);
        for (const std::string& m : messages) {
            // The one other way out: an arrival of at most 100 bytes, nothing kept before it but
            // a report that it does not continue, read whole as one message.
            FUZZ_CHECK(cutFromStream(m) || (messages.size() <= 1 + held && m == arrival));
            switch (protocol::classify(m)) {
            case protocol::MessageKind::Board:
                (void)protocol::readBoard(m);
                break;
            case protocol::MessageKind::Ready:
            case protocol::MessageKind::Wait:
                break;
            case protocol::MessageKind::Shot:
                FUZZ_CHECK(protocol::readShotReport(m).letter == m.front());
                break;
            }
        }
        // A report whose Y has a digit waits for more only when it ends with "1", and then it
        // says so.
        const std::string_view tail = decoder.unfinished();
        FUZZ_CHECK(decoder.holding() == protocol::readShotReport(tail).readable);
        FUZZ_CHECK(!decoder.holding() || tail.back() == '1');
    }
    return 0;
}
