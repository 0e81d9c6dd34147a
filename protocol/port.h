// The TCP port of the game. Plain C++, so every program and layer can name it without Qt.
#pragma once

#include <cstdint>

namespace protocol {

// The classic client connects to this port and the classic server listens on it; both sides of
// the protocol have it fixed, so it is no setting of the window. Below 1024, so on Linux binding
// it takes root or the capability to bind privileged ports.
inline constexpr std::uint16_t ServerPort = 1000;

} // namespace protocol
