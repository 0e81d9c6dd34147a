/*
 * Builds the outgoing chat lines and decodes the peer's byte stream. Arriving bytes gather in
 * m_line until an LF ends the line; takeLine then checks it, gives the first one to takeHello and
 * passes later ones through the rate limit in admit. Both directions go by sequenceLength, so the
 * sender repairs exactly what the reader would refuse. The first fault stays for the decoder's
 * lifetime, and later calls of feed return nothing.
 */
#include "protocol/chat.h"

#include <algorithm>

namespace protocol::chat {

namespace {

constexpr char LineFeed = '\n';
constexpr std::string_view ReplacementCharacter = "\xEF\xBF\xBD"; // U+FFFD

constexpr bool isContinuation(unsigned char b) {
    return (b & 0xC0U) == 0x80U;
}

// The length of the well-formed UTF-8 sequence that starts `s` (the table of well-formed byte
// sequences in the Unicode standard, chapter 3), or 0 when it starts with none.
std::size_t sequenceLength(std::string_view s) {
    // The cast is needed because char may be signed, and a lead such as 0xC3 would then compare as
    // negative. `s` must not be empty, since at(0) is read unconditionally.
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = at(0);
    if (lead < 0x80U) {
        return 1;
    }
    std::size_t length = 0;
    unsigned char low = 0x80U; // the range of the second byte, narrower after some leads
    unsigned char high = 0xBFU;
    if (lead >= 0xC2U && lead <= 0xDFU) {
        length = 2;
    } else if (lead >= 0xE0U && lead <= 0xEFU) {
        length = 3;
        if (lead == 0xE0U) {
            low = 0xA0U; // no overlong form
        } else if (lead == 0xEDU) {
            high = 0x9FU; // no surrogate
        }
    } else if (lead >= 0xF0U && lead <= 0xF4U) {
        length = 4;
        if (lead == 0xF0U) {
            low = 0x90U; // no overlong form
        } else if (lead == 0xF4U) {
            high = 0x8FU; // nothing past U+10FFFF
        }
    } else {
        return 0; // a continuation byte, C0, C1 or F5 to FF
    }
    // The size is tested first, so at(1) is not read past a sequence cut short. E0 80 80 fails
    // here because 0x80 lies below the 0xA0 set for that lead.
    if (s.size() < length || at(1) < low || at(1) > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (!isContinuation(at(i))) {
            return 0;
        }
    }
    return length;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

std::string helloFrame() {
    return std::string(ProgramName) + ' ' + std::to_string(Version) + LineFeed;
}

std::string messageFrame(std::string_view text) {
    std::string frame = "M ";
    std::size_t chars = 0;
    // A replaced byte counts as one character like any other, so the longest frame is 2 + 200 * 4
    // + 1 = 803 bytes, exactly MaxFrameBytes.
    while (!text.empty() && chars < MaxMessageChars) {
        const std::size_t length = sequenceLength(text);
        if (length == 0) {
            frame += ReplacementCharacter;
            // Dropping one byte lets reading resume at the next: E2 followed by "A" becomes U+FFFD
            // and then "A".
            text.remove_prefix(1);
        } else {
            frame += text.front() == LineFeed ? std::string_view(" ") : text.substr(0, length);
            text.remove_prefix(length);
        }
        ++chars;
    }
    frame += LineFeed;
    return frame;
}

// Empty input gives 0, which is valid, so callers must test for a negative result.
std::ptrdiff_t countUtf8(std::string_view utf8) {
    std::ptrdiff_t chars = 0;
    while (!utf8.empty()) {
        const std::size_t length = sequenceLength(utf8);
        if (length == 0) {
            return -1;
        }
        utf8.remove_prefix(length);
        ++chars;
    }
    return chars;
}

std::vector<std::string> Decoder::feed(std::string_view arrival, Clock::time_point now) {
    std::vector<std::string> texts;
    while (!arrival.empty() && m_fault == Fault::None) {
        const std::size_t end = arrival.find(LineFeed);
        const std::string_view part = arrival.substr(0, end);
        // The LF counts towards the frame's bytes (rule 2).
        if (m_line.size() + part.size() + (end == std::string_view::npos ? 0 : 1) > MaxFrameBytes) {
            // Tested before the append, which keeps m_line within 803 bytes: 802 bytes and their
            // LF pass, 803 bytes and an LF do not.
            m_fault = Fault::Overlong;
            break;
        }
        m_line += part;
        if (end == std::string_view::npos) {
            break;
        }
        arrival.remove_prefix(end + 1);
        takeLine(now, texts);
        m_line.clear();
    }
    if (m_fault != Fault::None) {
        m_line.clear();
        m_line.shrink_to_fit();
    }
    return texts;
}

void Decoder::takeLine(Clock::time_point now, std::vector<std::string>& texts) {
    // Checking the whole line first means the count of `text` below cannot be -1, which the cast
    // to size_t would turn into a huge number.
    if (countUtf8(m_line) < 0) {
        m_fault = Fault::BadUtf8;
        return;
    }
    if (!m_greeted) {
        takeHello();
        return;
    }
    const bool known = m_line.size() >= 2 && m_line[0] == 'M' && m_line[1] == ' ';
    const bool other = m_line.size() >= 1 && m_line[0] >= 'A' && m_line[0] <= 'Z' &&
                       m_line[0] != 'M' && (m_line.size() == 1 || m_line[1] == ' ');
    if (!known && !other) {
        m_fault = Fault::NotAFrame;
        return;
    }
    const std::string_view text = std::string_view(m_line).substr(known ? 2 : 0);
    if (known && static_cast<std::size_t>(countUtf8(text)) > MaxMessageChars) {
        m_fault = Fault::Overlong;
        return;
    }
    // Frames of skipped kinds use up the rate as well, while a malformed line is a fault even when
    // the rate is spent.
    if (!admit(now)) {
        return;
    }
    if (known) {
        texts.emplace_back(text);
    } else {
        ++m_skipped;
    }
}

void Decoder::takeHello() {
    std::string_view line = m_line;
    const std::string_view opening = ProgramName;
    if (line.substr(0, opening.size()) != opening || line.size() < opening.size() + 2 ||
        line[opening.size()] != ' ') {
        m_fault = Fault::BadHello;
        return;
    }
    line.remove_prefix(opening.size() + 1);
    const std::size_t digits =
        std::find_if(line.begin(), line.end(), [](char c) { return !isDigit(c); }) - line.begin();
    // Nine digits reach at most 999999999, which fits in 32 bits, so the sum below cannot
    // overflow.
    if (digits == 0 || digits > 9 || (digits < line.size() && line[digits] != ' ')) {
        m_fault = Fault::BadHello;
        return;
    }
    std::uint32_t version = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        version = version * 10 + static_cast<std::uint32_t>(line[i] - '0');
    }
    if (version == 0) {
        m_fault = Fault::BadHello;
        return;
    }
    m_peerVersion = version;
    m_greeted = true;
}

// A sliding window over the last five taken frames: with frames taken at 0.0, 0.1, 0.2, 0.3 and
// 0.4 s, one at 0.9 s is dropped and one at 1.0 s is taken. Dropped frames are not recorded, so
// they do not lengthen the wait.
bool Decoder::admit(Clock::time_point now) {
    const bool full = m_taken.size() == static_cast<std::size_t>(MessagesPerSecond);
    if (full && now - m_taken.front() < std::chrono::seconds(1)) {
        ++m_dropped;
        if (++m_dropsInARow >= FloodDrops) {
            m_fault = Fault::Flood;
        }
        return false;
    }
    if (full) {
        m_taken.erase(m_taken.begin());
    }
    m_taken.push_back(now);
    m_dropsInARow = 0;
    return true;
}

} // namespace protocol::chat
