// The words of a host's name on the LAN, which the host window and the computer opponent both
// announce (lan_service.h): Russian, as everything a player reads.
#pragma once

#include <QString>

namespace net::texts {

// A host's name on the LAN, e.g. «Вельтарин: Саша на kitchen-pc»: who plays there, on which
// machine.
inline QString serviceName(const QString& who, const QString& machine) {
    return QStringLiteral("Вельтарин: %1 на %2").arg(who, machine);
}
// Who plays at a computer opponent's host.
inline const QString Computer = QStringLiteral("компьютер");

} // namespace net::texts
