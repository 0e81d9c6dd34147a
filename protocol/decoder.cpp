#include "protocol/decoder.h"

#include "protocol/characters.h"

#include <algorithm>
#include <array>
#include <utility>

namespace protocol {

namespace {

using namespace characters;

// How far a message begun has got, as a table: a state and the next byte give the next state,
// or one of the three marks after the states. Boards are counted in a loop of their own instead.
enum Progress : std::uint8_t {
    Idle,
    Board,
    Letter,  // a letter that starts a shot report only
    LetterR, // "R": a shot report or "Ready"
    LetterW, // "W": a shot report or "Wait"
    Re,
    Rea,
    Read,
    Wa,
    Wai,
    XStart, // X text before any sign, digit or point
    XSign,
    XInt,
    XFrac,
    YLead, // blanks after the comma
    YSign,
    YDot, // a point with no digit yet
    YInt,
    YFrac,
    YTrail, // blanks after the number
    States,
    // Marks: the byte completes "Ready" or "Wait"; it ends a complete report before it; it
    // cannot follow what came before.
    WordDone = States,
    Ended,
    Broken,
};

constexpr bool complete(std::uint8_t state) {
    return state == YInt || state == YFrac || state == YTrail;
}

using Table = std::array<std::array<std::uint8_t, 256>, States>;

constexpr Table progressTable() {
    Table t{};
    for (int s = 0; s < States; ++s) {
        for (int b = 0; b < 256; ++b) {
            const char c = static_cast<char>(b);
            std::uint8_t to = complete(std::uint8_t(s)) ? Ended : Broken;
            switch (s) {
            case Letter:
            case LetterR:
            case LetterW:
            case XStart:
            case XSign:
            case XInt:
            case XFrac:
                if (c == ',') {
                    to = YLead;
                } else if (isXBlank(c)) {
                    to = s == XSign || s == XInt || s == XFrac ? std::uint8_t(s)
                                                               : std::uint8_t(XStart);
                } else if (isSign(c) && s != XSign && s != XInt && s != XFrac) {
                    to = XSign;
                } else if (isDigit(c)) {
                    to = s == XFrac ? XFrac : XInt;
                } else if (c == '.' && s != XFrac) {
                    to = XFrac;
                }
                if (s == LetterR && c == 'e') {
                    to = Re;
                }
                if (s == LetterW && c == 'a') {
                    to = Wa;
                }
                break;
            case Re:
                to = c == 'a' ? Rea : Broken;
                break;
            case Rea:
                to = c == 'd' ? Read : Broken;
                break;
            case Read:
                to = c == 'y' ? WordDone : Broken;
                break;
            case Wa:
                to = c == 'i' ? Wai : Broken;
                break;
            case Wai:
                to = c == 't' ? WordDone : Broken;
                break;
            case YLead:
                to = c == ' '     ? YLead
                     : isSign(c)  ? YSign
                     : isDigit(c) ? YInt
                     : c == '.'   ? YDot
                                  : Broken;
                break;
            case YSign:
                to = isDigit(c) ? YInt : c == '.' ? YDot : Broken;
                break;
            case YDot:
                to = isDigit(c) ? YFrac : Broken;
                break;
            case YInt:
                to = isDigit(c) ? YInt : c == '.' ? YFrac : c == ' ' ? YTrail : Ended;
                break;
            case YFrac:
                to = isDigit(c) ? YFrac : c == ' ' ? YTrail : Ended;
                break;
            case YTrail:
                to = c == ' ' ? YTrail : Ended;
                break;
            default:
                break;
            }
            t[std::size_t(s)][std::size_t(b)] = to;
        }
    }
    // What each byte starts: a board, a letter (two of them also a word), or nothing.
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        t[Idle][std::size_t(b)] = isBit(c)      ? Board
                                  : c == 'R'    ? LetterR
                                  : c == 'W'    ? LetterW
                                  : isLetter(c) ? Letter
                                                : Idle;
    }
    return t;
}

constexpr Table Next = progressTable();

std::uint8_t next(std::uint8_t state, char byte) {
    return Next[state][static_cast<unsigned char>(byte)];
}

// A complete report that ends its arrival with "1" may be row 10 cut before its "0" (rule 6);
// one at the longest length cannot take another byte.
bool waitsForNextByte(std::string_view report) {
    return report.back() == '1' && report.size() < StreamDecoder::MaxShotLength;
}

} // namespace

std::vector<std::string> StreamDecoder::feed(std::string_view arrival) {
    std::vector<std::string> messages;
    // Room for as many reports as a TCP segment holds, so the vector is not grown step by step;
    // no more, whatever the size of the arrival.
    messages.reserve(std::min<std::size_t>(arrival.size() / 6 + 1, 256));
    feed(arrival, messages);
    return messages;
}

bool StreamDecoder::holding() const {
    return !m_unfinished.empty() && complete(m_state);
}

void StreamDecoder::flush(std::vector<std::string>& messages) {
    if (holding()) {
        messages.push_back(std::move(m_unfinished));
        m_unfinished.clear();
        m_state = Idle;
    }
}

void StreamDecoder::feed(std::string_view arrival, std::vector<std::string>& messages) {
    if (arrival.empty()) {
        return;
    }
    if (!m_unfinished.empty()) {
        const bool continues = m_state == Board ? isBit(arrival.front())
                                                : m_unfinished.size() < MaxShotLength &&
                                                      next(m_state, arrival.front()) <= WordDone;
        if (!continues) {
            if (holding()) {
                flush(messages); // the report's Y ends where its arrival did
            } else {
                m_skipped += m_unfinished.size();
                m_unfinished.clear();
                m_state = Idle;
            }
        }
    }
    if (!m_unfinished.empty() || arrival.size() > BoardLength) {
        split(arrival, messages);
        return;
    }

    // Nothing held, and most often one whole report: taken at once when it is one to its end.
    if (arrival.size() <= MaxShotLength && isLetter(arrival.front())) {
        std::uint8_t state = next(Idle, arrival.front());
        for (std::size_t i = 1; i < arrival.size() && state < States; ++i) {
            state = next(state, arrival[i]);
        }
        if (complete(state)) {
            if (waitsForNextByte(arrival)) {
                m_unfinished.assign(arrival);
                m_state = state;
            } else {
                messages.emplace_back(arrival);
            }
            return;
        }
    }

    // Otherwise the arrival may still be one message with junk in it, read whole (rule 8).
    const std::size_t before = messages.size();
    const std::uint64_t skippedBefore = m_skipped;
    split(arrival, messages);
    const bool clean = m_skipped == skippedBefore;
    const std::size_t found = messages.size() - before;
    const bool whole = arrival.size() == BoardLength
                           ? !(clean && found + (m_unfinished.empty() ? 0 : 1) >= 2)
                           : !clean && found <= 1 && isLetter(arrival.front());
    if (whole) {
        messages.resize(before);
        m_skipped = skippedBefore;
        m_unfinished.clear();
        m_state = Idle;
        messages.emplace_back(arrival);
    }
}

void StreamDecoder::split(std::string_view arrival, std::vector<std::string>& messages) {
    // A message left unfinished by the last arrival is read on from its bytes and this arrival's.
    std::string joined;
    std::string_view in = arrival;
    std::size_t i = 0; // the next byte to look at
    if (!m_unfinished.empty()) {
        joined = std::move(m_unfinished);
        m_unfinished.clear();
        i = joined.size(); // the held bytes have been looked at already
        joined.append(arrival);
        in = joined;
    }
    const std::size_t n = in.size();
    std::size_t start = 0; // where the message begun starts in `in`
    std::uint8_t state = m_state;

    const auto emit = [&](std::size_t end) {
        messages.emplace_back(in.substr(start, end - start));
        state = Idle;
    };
    // A report's Y ends at `end` unless boards stand at the end of its digits (see the top).
    const auto endReport = [&](std::size_t end) {
        if (state == YInt || state == YFrac) {
            std::size_t number = end; // the digits and point of Y, backwards from the end
            while (number > start && (isDigit(in[number - 1]) || in[number - 1] == '.')) {
                --number;
            }
            const std::size_t firstDigit = in[number] == '.' ? number + 1 : number;
            std::size_t run = end;
            while (run < n && isDigit(in[run])) {
                ++run;
            }
            std::size_t bits = 0;
            while (run - bits > firstDigit + 1 && isBit(in[run - 1 - bits])) {
                ++bits;
            }
            const std::size_t boards = bits / BoardLength * BoardLength;
            if (boards > 0 && run - boards < end) {
                end = run - boards;
            }
        }
        emit(end);
        return end;
    };

    while (i < n) {
        if (state == Idle) {
            // Skip at once every byte that can start nothing, and every letter that the next
            // byte breaks at once: the common case in garbage.
            const std::size_t from = i;
            while (i < n) {
                state = next(Idle, in[i]);
                if (state != Idle &&
                    (state == Board || i + 1 == n || next(state, in[i + 1]) != Broken)) {
                    break;
                }
                ++i;
            }
            m_skipped += i - from;
            if (i == n) {
                state = Idle;
                break;
            }
            start = i++;
            continue;
        }
        if (state == Board) {
            // A board is taken in one run rather than a byte at a time.
            const std::size_t limit = std::min(n, start + BoardLength);
            while (i < limit && isBit(in[i])) {
                ++i;
            }
            if (i - start == BoardLength) {
                emit(i);
            } else if (i < n) {
                // Every later start inside this run would break on the same byte.
                m_skipped += i - start;
                state = Idle;
            }
            continue;
        }

        // A word or a shot report.
        const std::size_t limit = std::min(n, start + MaxShotLength);
        std::uint8_t now = state; // kept in a register: `state` is shared with the lambdas
        std::uint8_t to = now;
        while (i < limit) {
            to = next(now, in[i]);
            if (to >= States) {
                break;
            }
            now = to;
            ++i;
        }
        state = now;
        if (i == n) {
            break; // the end of the arrival: a complete report is handed on below
        }
        if (i == limit) {
            to = complete(state) ? Ended : Broken; // no longer report than MaxShotLength
        }
        if (to == WordDone) {
            emit(++i);
        } else if (to == Ended) {
            i = endReport(i);
        } else {
            // Only the first byte is skipped: a board may start among the digits after it. No
            // letter stands there, so no report starts again inside this one.
            ++m_skipped;
            state = Idle;
            i = start + 1;
        }
    }

    if (complete(state) && !waitsForNextByte(in.substr(start))) {
        endReport(n); // no other report waits for a byte that may never come
    } else if (state != Idle) {
        m_unfinished.assign(in.substr(start));
    }
    m_state = state;
}

} // namespace protocol
