#include "ui/machine_addresses.h"

#include "net/interface_addresses.h"

#include <algorithm>
#include <vector>

namespace ui {

QStringList friendAddresses(const QList<net::IpAddress>& addresses) {
    QStringList ipv4;
    QStringList ipv6;
    for (const net::IpAddress& a : addresses) {
        if (a.isLoopback()) {
            continue;
        }
        if (a.isV4()) {
            ipv4 << a.toString();
        } else if (a.isV6() && !a.isLinkLocal()) {
            ipv6 << a.toString();
        }
    }
    ipv4.removeDuplicates();
    ipv6.removeDuplicates();
    if (!ipv4.isEmpty()) {
        return ipv4;
    }
    if (!ipv6.isEmpty()) {
        return ipv6;
    }
    return {net::IpAddress::loopbackV4().toString()};
}

QList<net::IpAddress> machineAddresses() {
    // The system lists every interface's IPv4 addresses before the IPv6 ones.
    std::vector<net::InterfaceAddress> held = net::interfaceAddresses();
    std::stable_sort(held.begin(), held.end(),
                     [](const auto& a, const auto& b) { return a.index < b.index; });
    QList<net::IpAddress> addresses;
    for (const net::InterfaceAddress& a : held) {
        if (a.up && a.running) {
            addresses << a.address;
        }
    }
    return addresses;
}

} // namespace ui
