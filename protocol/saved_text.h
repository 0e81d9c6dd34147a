// The pieces of a game saved as text, for both sides: a peer's bytes kept on one line whatever
// they hold, and a line split into its key and value.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace protocol {

// Two hex digits a byte.
std::string hexOf(std::string_view bytes);
// The bytes of hexOf(); nothing when `hex` is not its output.
std::optional<std::string> bytesOf(std::string_view hex);

struct SavedLine {
    std::string key;
    std::string value;
};
// "key value…" -> {key, value…}.
SavedLine splitLine(const std::string& line);

} // namespace protocol
