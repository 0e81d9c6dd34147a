// Chunking: a stream of well-formed messages, cut into arrivals at points the fuzzer chooses,
// decodes to the same messages as the stream fed whole.
//
// One kind of cut is moved to the next point that is allowed, because the decoder's rules
// (protocol/decoder.h) decide it the other way on purpose: inside a board that follows a report
// at once, or behind other boards that do ("N 3, 7" + "0110" | "0110..."). The first arrival ends
// in a run of digits, which is the report's Y except for the last 100 (200, ...) of them, so a
// board cut short moves the border between the Y and the boards. The cut needs a report's last
// bytes and the next message's first ones to share the arrival; the decoder cannot see it, and a
// sender would make it only by writing part of a message. A cut inside a report's Y, "N 3, 1" |
// "0", is allowed: the report waits for its next byte.
#include "fuzz/fuzz_support.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    std::vector<std::string> sent;
    std::string all;
    std::vector<bool> cutAllowed; // cutAllowed[p]: the stream may be cut before byte p
    bool chainedToReport = false; // the last message is a report, or boards right behind one
    const std::size_t count = in.ConsumeIntegralInRange<std::size_t>(1, 64);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string m = fuzzsupport::wellFormedMessage(in);
        const bool isBoard = protocol::classify(m) == protocol::MessageKind::Board;
        const bool afterReport = chainedToReport;
        chainedToReport =
            protocol::classify(m) == protocol::MessageKind::Shot || (isBoard && afterReport);
        const bool isReport = protocol::classify(m) == protocol::MessageKind::Shot;
        for (std::size_t k = 0; k < m.size(); ++k)
            cutAllowed.push_back(!(isBoard && afterReport && k > 0));
        sent.push_back(m);
        all += m;
    }
    cutAllowed.push_back(true);

    protocol::StreamDecoder whole;
    std::vector<std::string> expected = whole.feed(all);
    whole.flush(expected); // the stream's last report may wait for a byte that never comes

    protocol::StreamDecoder decoder;
    fuzzsupport::Accounting accounting;
    std::vector<std::string> got;
    std::size_t at = 0;
    while (at < all.size()) {
        // The cut points come from the data left after the messages were drawn; once that is
        // used up, the rest goes as one arrival.
        std::size_t end = all.size();
        if (in.remaining_bytes() > 0)
            end = std::min(all.size(), at + in.ConsumeIntegralInRange<std::size_t>(1, 120));
        while (!cutAllowed[end])
            ++end;
        for (std::string& m : accounting.feed(decoder, std::string_view(all).substr(at, end - at)))
            got.push_back(std::move(m));
        at = end;
    }
    for (std::string& m : accounting.flush(decoder))
        got.push_back(std::move(m));
    FUZZ_CHECK(got == expected);
    FUZZ_CHECK(expected == sent);
    FUZZ_CHECK(decoder.skipped() == 0 && decoder.unfinished().empty());
    return 0;
}
