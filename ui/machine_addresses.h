// The addresses of this machine that a friend can reach it by, for the host window's address row.
#pragma once

#include "net/ip_address.h"

#include <QList>
#include <QStringList>

namespace ui {

// What a friend types to reach this machine, from its addresses: the IPv4 addresses that are not
// loopback; without any, the IPv6 ones that are neither loopback nor link-local (those need a
// scope nobody types); without those either, the IPv4 loopback, for a friend on this machine.
QStringList friendAddresses(const QList<net::IpAddress>& addresses);

// The addresses of this machine's interfaces that are up and running, interface by interface in
// the order of their indices, as friendAddresses takes them.
QList<net::IpAddress> machineAddresses();

} // namespace ui
