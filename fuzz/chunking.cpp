// Chunking: a stream of well-formed messages, cut into arrivals at points the fuzzer chooses,
// decodes to the same messages as the stream fed whole.
//
// Two kinds of cut are moved to the next point that is allowed, because the decoder's rules
// (protocol.cpp) decide them the other way on purpose:
// - between two digits of a report's Y ("N 3, 1" | "0"): a report is handed on when its arrival
//   ends once its Y has a digit, rather than wait for a byte that may never come;
// - inside a board that follows a report at once, or behind other boards that do
//   ("N 3, 7" + "0110" | "0110..."): the first arrival ends in a run of digits, which is the
//   report's Y except for the last 100 (200, ...) of them, so a board cut short moves the border
//   between the Y and the boards.
// Both need a report's last bytes and the next message's first ones to share the arrival; the
// cut the decoder cannot see is one a sender would make only by writing part of a message.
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
        const std::size_t comma = m.find(',');
        for (std::size_t k = 0; k < m.size(); ++k) {
            bool allowed = true;
            if (isReport && k > comma && k > 0 && m[k - 1] >= '0' && m[k - 1] <= '9' &&
                m[k] >= '0' && m[k] <= '9')
                allowed = false;
            if (isBoard && afterReport && k > 0)
                allowed = false;
            cutAllowed.push_back(allowed);
        }
        sent.push_back(m);
        all += m;
    }
    cutAllowed.push_back(true);

    protocol::StreamDecoder whole;
    const std::vector<std::string> expected = whole.feed(all);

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
    FUZZ_CHECK(got == expected);
    FUZZ_CHECK(expected == sent);
    FUZZ_CHECK(decoder.skipped() == 0 && decoder.unfinished().empty());
    return 0;
}
