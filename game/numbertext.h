#pragma once

#include <string>

namespace game {

// The decimal text of n with one leading sign position: a blank for zero and positive numbers,
// '-' for negative ones, then the digits without leading zeros (NumberText(7) == " 7").
std::string NumberText(long long n);

} // namespace game
