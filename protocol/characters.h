// The classes of bytes that the message readers and the stream decoder both go by.
#pragma once

namespace protocol::characters {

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
// What the X text of a shot report may hold anywhere without changing its number.
constexpr bool isXBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

} // namespace protocol::characters
