// The chat's frame decoder on arbitrary bytes, cut into arrivals at moments the fuzzer picks:
// nothing crashes, no behaviour is undefined, every text handed on is valid UTF-8 of at most 200
// characters without a line feed, no more than five are taken in any one second, nothing is read
// after a fault, and a frame written for any text passes a decoder as that text.
#include "fuzz/fuzz_support.h"
#include "protocol/chat.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>

namespace chat = protocol::chat;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    chat::Decoder decoder;
    // Most inputs would die on their first bytes without a hello; half of them get one.
    if (in.ConsumeBool()) {
        FUZZ_CHECK(decoder.feed(chat::helloFrame(), {}).empty());
    }
    chat::Decoder::Clock::time_point now{};
    std::deque<chat::Decoder::Clock::time_point> taken;
    while (in.remaining_bytes() > 0) {
        now += std::chrono::milliseconds(in.ConsumeIntegralInRange<int>(0, 400));
        const std::size_t length = in.ConsumeIntegralInRange<std::size_t>(0, 1000);
        const std::string arrival = in.ConsumeBytesAsString(length);
        const chat::Fault before = decoder.fault();
        const std::vector<std::string> texts = decoder.feed(arrival, now);
        if (before != chat::Fault::None) {
            FUZZ_CHECK(texts.empty() && decoder.fault() == before);
        }
        for (const std::string& text : texts) {
            const std::ptrdiff_t chars = chat::countUtf8(text);
            FUZZ_CHECK(chars >= 0 && static_cast<std::size_t>(chars) <= chat::MaxMessageChars);
            FUZZ_CHECK(text.find('\n') == std::string::npos);
            taken.push_back(now);
        }
        while (!taken.empty() && now - taken.front() >= std::chrono::seconds(1)) {
            taken.pop_front();
        }
        FUZZ_CHECK(taken.size() <= static_cast<std::size_t>(chat::MessagesPerSecond));

        // The writing side: whatever bytes it is given, its frame reads back as one message.
        chat::Decoder reader;
        reader.feed(chat::helloFrame(), {});
        const std::vector<std::string> back = reader.feed(chat::messageFrame(arrival), {});
        FUZZ_CHECK(reader.fault() == chat::Fault::None && back.size() == 1);
        if (chat::countUtf8(arrival) >= 0 && arrival.find('\n') == std::string::npos &&
            static_cast<std::size_t>(chat::countUtf8(arrival)) <= chat::MaxMessageChars) {
            FUZZ_CHECK(back.front() == arrival);
        }
    }
    return 0;
}
