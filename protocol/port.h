// The TCP port of the game. Plain C++, so every program and layer can name it without Qt.
#pragma once

#include <cstdint>

namespace protocol {

// Every client of this protocol connects to this port and every server listens on it; both
// sides have it fixed, so it is no setting of the window. Below 1024, so on Linux binding
// it takes root or the capability to bind privileged ports.
inline constexpr std::uint16_t ServerPort = 1000;

} // namespace protocol
