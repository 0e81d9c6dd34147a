#include "net/protocol.h"

#include "game/boardtext.h"
#include "game/numbertext.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <charconv>
#include <utility>

/*
 * The wire protocol. ASCII, one byte per character; no terminator, length prefix or separator,
 * so the bytes of a message are its characters and nothing stands between two messages.
 *
 *   message   = ready / wait / board / shot
 *   ready     = "Ready"                      ; server: its fleet is placed
 *   wait      = "Wait"                       ; server: its player is still placing ships
 *   board     = 100 * cell                   ; both sides, once their fleet is placed
 *   cell      = "1" / "0"                    ; ship / water, rows from the top, each from the left
 *   shot      = letter x-text "," y-text     ; both sides, after every shot they fire
 *   letter    = "N" / "R" / "Y"              ; miss / hit / hit that destroyed the ship
 *   x-text    = NumberText(X)                ; " 3", " 10": a blank for the sign, then the digits
 *   y-text    = NumberText(Y)                ;  so a miss at (3, 7) is "N 3, 7"
 *
 * Reading one whole message (classify, readBoard, readShotReport):
 *   - exactly 100 bytes is a board whatever they are; a digit gives its value, anything else 0;
 *   - then "Ready" and "Wait", compared exactly (case counts, nothing before or after);
 *   - anything else is a shot report. Its first byte is the letter, whatever it is. The rest is
 *     split at its first ",": without one the report cannot be read.
 *     X is the number at the start of the X text: blanks, tabs and line feeds anywhere in it are
 *     ignored, then an optional sign, digits, an optional point and digits; reading stops at the
 *     first byte that cannot continue that, and no digit at all gives 0.
 *     Y is the whole Y text as one such number (a digit before or after the point is needed),
 *     with blanks allowed before and after it and nowhere else; anything else cannot be read.
 *     Neither has an exponent. A coordinate beyond the single-precision range (a long run of
 *     digits) reads as the largest single-precision value of its sign, so the window can keep
 *     every reading in its single-precision ShotPos; one too small for it reads as 0.
 *
 * Cutting a byte stream (StreamDecoder), since TCP keeps no borders between sends:
 *   - Inside a stream a message is "Ready", "Wait", 100 bytes of "0"/"1", or a shot report of
 *     at most 99 bytes (so that it never looks like a board): an ASCII letter; an X text of
 *     blanks, tabs and line feeds around at most a sign, digits, a point and digits; ",";
 *     blanks, a number as above, blanks.
 *   - The cut goes from the front. A byte that can start no message is skipped and counted. A
 *     begun message takes every byte that can continue it, so "1" then "0" inside one arrival is
 *     10. When a byte comes that cannot continue it, its first byte is skipped and the cut starts
 *     again at the next one; a broken board is skipped whole, since every start inside it breaks
 *     on the same byte. Only a letter can start a report and none stands inside one, so each
 *     byte is looked at a few times at most: the cut is linear.
 *   - Boards behind a report: a run of 100 or more "0"/"1" behind the first digit of a Y gives up
 *     its last 100 (200, ...) bytes as boards, so a report and a board sent at once stay two
 *     messages ("Y 10, 1" and a board starting with "0" as well). A report followed by only part
 *     of a board in one arrival cannot be told from a longer Y, and reads the bits as Y's.
 *   - A shot report ends with its arrival once its Y has a digit: it never waits for a byte that
 *     may never come. Any other message begun when the arrival ends is kept as the tail (at most
 *     99 bytes) for the next arrival; if that arrival's first byte cannot continue it, the tail
 *     is skipped and the arrival is taken as if nothing was kept.
 *   - One message per arrival, as the peer sends them: an arrival with nothing kept before it, of
 *     at most 100 bytes, that the cut cannot take without skipping a byte and in which it finds
 *     at most one complete message, is exactly one message and read whole as above: 100 bytes are
 *     a board, and a shorter arrival that starts with a letter is a shot report ("ready", "Ready ",
 *     "Wait.", "N 3, 7?"). Junk that starts with no letter is cut and skipped all the same. A
 *     100-byte arrival that the cut takes without a skip as two or more messages or begun messages
 *     ("Ready" twenty times, "Ready" and most of a board) is cut, not read as a board.
 *   Every byte fed is thus in exactly one handed-on message, in the tail, or in skipped().
 */

namespace net {
namespace {

constexpr bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
constexpr bool isBit(char c) {
    return c == '0' || c == '1';
}
constexpr bool isSign(char c) {
    return c == '+' || c == '-';
}
constexpr bool isLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
// What the X text may hold anywhere without changing its number.
constexpr bool isXBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

// The value of an unsigned decimal text of digits with at most one point and at least one digit.
double decimalValue(std::string_view text, bool negative) {
    double value = 0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    if (error == std::errc::result_out_of_range) {
        // Too large or too small for a double: a non-zero digit before the point tells which.
        const std::string_view whole = text.substr(0, text.find('.'));
        value = whole.find_first_not_of('0') == std::string_view::npos ? 0.0 : double(FLT_MAX);
    } else if (error != std::errc{} || end != text.data() + text.size()) {
        value = 0; // not reached: callers pass only digits and a point
    }
    if (value > FLT_MAX) {
        value = FLT_MAX;
    }
    return negative ? -value : value;
}

double readX(std::string_view text) {
    // The digits and the point that continue the number, blanks left out.
    std::string number;
    bool negative = false;
    bool signSeen = false;
    bool pointSeen = false;
    bool digitSeen = false;
    for (const char c : text) {
        if (isXBlank(c)) {
            continue;
        }
        if (isSign(c) && !signSeen && !digitSeen && !pointSeen) {
            signSeen = true;
            negative = c == '-';
        } else if (isDigit(c)) {
            digitSeen = true;
            number += c;
        } else if (c == '.' && !pointSeen) {
            pointSeen = true;
            number += c;
        } else {
            break;
        }
    }
    return digitSeen ? decimalValue(number, negative) : 0.0;
}

bool readY(std::string_view text, double& value) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return false;
    }
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
    bool negative = false;
    if (isSign(text.front())) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    bool pointSeen = false;
    bool digitSeen = false;
    for (const char c : text) {
        if (isDigit(c)) {
            digitSeen = true;
        } else if (c == '.' && !pointSeen) {
            pointSeen = true;
        } else {
            return false;
        }
    }
    if (!digitSeen) {
        return false;
    }
    value = decimalValue(text, negative);
    return true;
}

} // namespace

std::string BoardMessage(const game::Grid& fleet) {
    return game::boardText(fleet);
}

std::string ShotMessage(char letter, int X, int Y) {
    return letter + game::NumberText(X) + ',' + game::NumberText(Y);
}

MessageKind classify(std::string_view message) {
    if (message.size() == BoardLength) {
        return MessageKind::Board;
    }
    if (message == ReadyMessage) {
        return MessageKind::Ready;
    }
    if (message == WaitMessage) {
        return MessageKind::Wait;
    }
    return MessageKind::Shot;
}

std::array<std::int16_t, 100> readBoard(std::string_view message) {
    std::array<std::int16_t, 100> cells{};
    for (std::size_t k = 0; k < cells.size() && k < message.size(); ++k) {
        const char c = message[k];
        cells[k] = isDigit(c) ? static_cast<std::int16_t>(c - '0') : std::int16_t{0};
    }
    return cells;
}

ShotReport readShotReport(std::string_view message) {
    ShotReport report;
    if (message.empty()) {
        return report;
    }
    report.letter = message.front();
    const std::string_view rest = message.substr(1);
    const std::size_t comma = rest.find(',');
    if (comma == std::string_view::npos) {
        return report;
    }
    report.X = readX(rest.substr(0, comma));
    report.readable = readY(rest.substr(comma + 1), report.Y);
    return report;
}

namespace {

// The cut as a table: the state of the message begun and a byte give the next state, or one of
// the three marks after the states. Boards are counted in a loop of their own instead.
enum Cut : std::uint8_t {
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

constexpr Table cutTable() {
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

constexpr Table Next = cutTable();

std::uint8_t next(std::uint8_t state, char byte) {
    return Next[state][static_cast<unsigned char>(byte)];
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

void StreamDecoder::feed(std::string_view arrival, std::vector<std::string>& messages) {
    if (arrival.empty()) {
        return;
    }
    if (!m_tail.empty()) {
        const bool continues = m_state == Board ? isBit(arrival.front())
                                                : m_tail.size() < MaxShotLength &&
                                                      next(m_state, arrival.front()) <= WordDone;
        if (!continues) {
            m_skipped += m_tail.size();
            m_tail.clear();
            m_state = Idle;
        }
    }
    if (!m_tail.empty() || arrival.size() > BoardLength) {
        cut(arrival, messages);
        return;
    }

    // Nothing kept, and most often one whole report: taken at once when it is one to its end.
    if (arrival.size() <= MaxShotLength && isLetter(arrival.front())) {
        std::uint8_t state = next(Idle, arrival.front());
        for (std::size_t i = 1; i < arrival.size() && state < States; ++i) {
            state = next(state, arrival[i]);
        }
        if (complete(state)) {
            messages.emplace_back(arrival);
            return;
        }
    }

    // Otherwise the arrival may still be one message with junk in it, read whole.
    const std::size_t before = messages.size();
    const std::uint64_t skippedBefore = m_skipped;
    cut(arrival, messages);
    const bool clean = m_skipped == skippedBefore;
    const std::size_t found = messages.size() - before;
    const bool whole = arrival.size() == BoardLength
                           ? !(clean && found + (m_tail.empty() ? 0 : 1) >= 2)
                           : !clean && found <= 1 && isLetter(arrival.front());
    if (whole) {
        messages.resize(before);
        m_skipped = skippedBefore;
        m_tail.clear();
        m_state = Idle;
        messages.emplace_back(arrival);
    }
}

void StreamDecoder::cut(std::string_view arrival, std::vector<std::string>& messages) {
    // A message begun in an earlier arrival is cut from the kept bytes and this arrival joined.
    std::string joined;
    std::string_view in = arrival;
    std::size_t i = 0; // the next byte to look at
    if (!m_tail.empty()) {
        joined = std::move(m_tail);
        m_tail.clear();
        i = joined.size(); // the kept bytes have been looked at already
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

    if (complete(state)) {
        endReport(n); // a report is never held back for a byte that may never come
    } else if (state != Idle) {
        m_tail.assign(in.substr(start));
    }
    m_state = state;
}

} // namespace net
