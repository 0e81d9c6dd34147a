// Text a peer chose, made safe to show on one line beside our own words: a host's name on the LAN,
// a chat message. A name may hold line breaks that make one entry read as several, or direction
// controls that turn the text after it around; neither may reach the screen.
#pragma once

#include <string>
#include <string_view>

namespace protocol {

// `utf8` as one line of text: every control character (C0, DEL, C1 such as U+0085 NEXT LINE) and
// the line and paragraph separators U+2028 and U+2029 become a space each; the direction
// embeddings and overrides (U+202A to U+202E) and isolates (U+2066 to U+2069) are dropped, so
// the text cannot change the direction of what stands beside it, nor end an isolate it is put
// in. Bytes that are no UTF-8 become U+FFFD, one for each maximal ill-formed part.
std::string cleanPeerText(std::string_view utf8);

// cleanPeerText between FIRST STRONG ISOLATE (U+2068) and POP DIRECTIONAL ISOLATE (U+2069): a
// right-to-left name reads right to left inside, and what follows it keeps its own order.
std::string isolatedPeerText(std::string_view utf8);

} // namespace protocol
