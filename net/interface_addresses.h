// The machine's network interfaces and their addresses, as the system lists them (getifaddrs(3)):
// for the host window's line of addresses to give a friend, and for the LAN announcement
// restricted to the interface of one address.
#pragma once

#include "net/ip_address.h"

#include <QString>

#include <vector>

namespace net {

struct InterfaceAddress {
    QString interface; // its name, "eth0"
    unsigned index = 0;
    IpAddress address;    // a link-local IPv6 address carries the interface as its scope
    bool up = false;      // IFF_UP
    bool running = false; // IFF_RUNNING
};

// Every IPv4 and IPv6 address of every interface, in the system's order; empty when the system
// cannot list them.
std::vector<InterfaceAddress> interfaceAddresses();

// The name of the interface with `index`; empty when there is none.
QString interfaceName(unsigned index);

} // namespace net
