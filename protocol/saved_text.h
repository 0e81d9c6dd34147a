// The pieces of a game saved as text, for both sides: a peer's bytes kept on one line whatever
// they hold, a line split into its key and value, and the bounded log of what a game saves.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// The shots and boards of one game, kept in order for saving. A whole game has at most 100 shots
// of either side and a board or two; a peer that sends far more plays no game worth keeping, and
// its flood must grow neither the memory nor the time of each save without end. Past the limit
// the log is overflowed: the game goes on, and there is nothing to save.
template <typename Entry> class SavedLog {
public:
    static constexpr std::size_t Limit = 1000;

    void add(Entry entry) {
        if (m_entries.size() < Limit) {
            m_entries.push_back(std::move(entry));
        } else {
            m_overflowed = true;
        }
    }
    void clear() {
        m_entries.clear();
        m_overflowed = false;
    }
    bool overflowed() const { return m_overflowed; }
    const std::vector<Entry>& entries() const { return m_entries; }

private:
    std::vector<Entry> m_entries;
    bool m_overflowed = false;
};

} // namespace protocol
