// The words of the opponent's diagnostics (--verbose) and of its game lines.
#pragma once

#include "net/ip_address.h"
#include "net/server_seat.h"

#include <QString>

#include <string_view>

namespace opponent {

// "127.0.0.1:40000", "[::1]:40000".
QString peerText(const net::IpAddress& address, quint16 port);
// Bytes as a log line can show them: printable ASCII as is, the rest as \xNN, long runs cut.
QString printable(std::string_view bytes);
// Why a seat closed.
QString closeText(net::ServerSeat::Close why);

} // namespace opponent
