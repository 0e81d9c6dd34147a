/*
 * Turns the game's messages into text and back, keeping no state between calls. On the way in,
 * classify() picks the kind of a whole message, and its caller then passes the text to readBoard()
 * or readShotReport(). A report is cut at a comma, with a lenient reader for X before it and a
 * strict one for Y after it, and both convert their digits through decimalValue(), which bounds
 * the result to the float range.
 */
#include "protocol/messages.h"

#include "game/boardtext.h"
#include "game/numbertext.h"
#include "protocol/characters.h"

#include <cfloat>
#include <charconv>

namespace protocol {
namespace {

using namespace characters;

// The value of an unsigned decimal text of digits with at most one point and at least one digit.
double decimalValue(std::string_view text, bool negative) {
    double value = 0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    if (error == std::errc::result_out_of_range) {
        // Too large or too small for a double: a non-zero digit before the point tells which.
        const std::string_view whole = text.substr(0, text.find('.'));
        // from_chars leaves value unchanged here, so the size is judged from the text: "1" and 400
        // zeros becomes FLT_MAX, while "0." followed by 400 zeros and a "1" becomes 0.
        value = whole.find_first_not_of('0') == std::string_view::npos ? 0.0 : double(FLT_MAX);
    } else if (error != std::errc{} || end != text.data() + text.size()) {
        value = 0; // not reached: callers pass only digits and a point
    }
    // Catches what fits a double but not a float, such as "1" and 50 zeros. The sign is applied
    // afterwards, so one limit serves both ends.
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
            // The number ends here without an error: "3-4" reads as 3, and "--3" as 0 because no
            // digit came first.
            break;
        }
    }
    return digitSeen ? decimalValue(number, negative) : 0.0;
}

// Unlike readX(), refuses the whole text for one bad character: "1 0" fails here but is 10 there.
// On failure value is left untouched.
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
    // A short message leaves the remaining cells 0; characters past the hundredth are ignored.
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
    // The search starts behind the letter, so a comma in first place is the letter and not the
    // separator.
    const std::size_t comma = rest.find(',');
    if (comma == std::string_view::npos) {
        return report;
    }
    report.X = readX(rest.substr(0, comma));
    // Only Y decides readable: "N ,7" is readable with X 0.
    report.readable = readY(rest.substr(comma + 1), report.Y);
    return report;
}

} // namespace protocol
