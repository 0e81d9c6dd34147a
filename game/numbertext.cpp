#include "game/numbertext.h"

namespace game {

std::string NumberText(long long n) {
    // Work on the unsigned magnitude so that the most negative value has a text too.
    const unsigned long long magnitude =
        n < 0 ? 0ULL - static_cast<unsigned long long>(n) : static_cast<unsigned long long>(n);
    std::string text(1, n < 0 ? '-' : ' ');
    text += std::to_string(magnitude);
    return text;
}

} // namespace game
