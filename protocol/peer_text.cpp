/*
 * Turns bytes received as UTF-8 into well-formed UTF-8 for one line of display. Text is decoded
 * one character at a time, filtered, and encoded again, so ill-formed input never reaches the
 * result. The isolating variant runs the same pass and then puts a direction isolate around it.
 */
#include "protocol/peer_text.h"

#include <cstddef>
#include <cstdint>

namespace protocol {

namespace {

constexpr char32_t Replacement = U'\uFFFD';

// Does not check c: surrogates and values above U+10FFFF are kept out by the ranges in
// nextCharacter.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The next character of `s` from `i`, which moves past it. An ill-formed sequence gives U+FFFD
// and moves past its maximal part: the lead byte and the continuation bytes that were still
// possible after it (the Unicode standard's recommended practice).
char32_t nextCharacter(std::string_view s, std::size_t& i) {
    // Needs i < s.size(). At least this byte is consumed, so the caller's loop always advances.
    const auto lead = static_cast<std::uint8_t>(s[i++]);
    if (lead < 0x80) {
        return lead;
    }
    int more = 0;
    char32_t c = 0;
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        more = 1;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        more = 2;
        c = lead & 0x0F;
        low = lead == 0xE0 ? 0xA0 : 0x80;  // no overlong form
        high = lead == 0xED ? 0x9F : 0xBF; // no surrogate
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        more = 3;
        c = lead & 0x07;
        low = lead == 0xF0 ? 0x90 : 0x80;  // no overlong form
        high = lead == 0xF4 ? 0x8F : 0xBF; // nothing above U+10FFFF
    } else {
        // A stray continuation byte, or a lead that no well-formed sequence has.
        return Replacement;
    }
    for (int k = 0; k < more; ++k) {
        if (i >= s.size()) {
            return Replacement;
        }
        const auto next = static_cast<std::uint8_t>(s[i]);
        if (next < low || next > high) {
            // i stays on the rejected byte, which is then read as a new lead: E2 41 gives U+FFFD,
            // then "A".
            return Replacement;
        }
        // Only the first continuation byte has a narrowed range.
        low = 0x80;
        high = 0xBF;
        // E2 82 AC goes 0x02, 0x82, 0x20AC.
        c = (c << 6) | (next & 0x3F);
        ++i;
    }
    return c;
}

bool showsAsSpace(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == U'\u2028' || c == U'\u2029';
}

bool isDirectionControl(char32_t c) {
    return (c >= U'\u202A' && c <= U'\u202E') || (c >= U'\u2066' && c <= U'\u2069');
}

} // namespace

std::string cleanPeerText(std::string_view utf8) {
    std::string out;
    // Only a starting size: a bad byte grows to the three of U+FFFD.
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const char32_t c = nextCharacter(utf8, i);
        if (isDirectionControl(c)) {
            continue;
        }
        appendUtf8(out, showsAsSpace(c) ? U' ' : c);
    }
    return out;
}

std::string isolatedPeerText(std::string_view utf8) {
    std::string out;
    // cleanPeerText drops U+2069 and turns paragraph breaks into spaces, so the text cannot end
    // this isolate early.
    appendUtf8(out, U'\u2068');
    out += cleanPeerText(utf8);
    appendUtf8(out, U'\u2069');
    return out;
}

} // namespace protocol
