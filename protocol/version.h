// The version of the game's protocol, as a host states it in its announcement on the LAN. Plain
// C++, beside the port.
#pragma once

namespace protocol {

// The four messages of messages.h as they stand; a change on the wire that an older peer cannot
// follow takes the next number, so that its clients stop listing the hosts they cannot play.
inline constexpr int Version = 1;

} // namespace protocol
