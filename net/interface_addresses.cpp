#include "net/interface_addresses.h"

#include <QByteArray>

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <memory>

namespace net {

namespace {

struct InterfaceListFree {
    void operator()(ifaddrs* list) const { ::freeifaddrs(list); }
};

socklen_t sizeOf(const sockaddr& address) {
    return address.sa_family == AF_INET6 ? socklen_t(sizeof(sockaddr_in6))
                                         : socklen_t(sizeof(sockaddr_in));
}

} // namespace

std::vector<InterfaceAddress> interfaceAddresses() {
    ifaddrs* first = nullptr;
    if (::getifaddrs(&first) != 0) {
        return {};
    }
    const std::unique_ptr<ifaddrs, InterfaceListFree> list(first);
    std::vector<InterfaceAddress> found;
    for (const ifaddrs* entry = first; entry != nullptr; entry = entry->ifa_next) {
        // Interfaces without an address, and the link layer's own entries (AF_PACKET), pass.
        if (entry->ifa_addr == nullptr ||
            (entry->ifa_addr->sa_family != AF_INET && entry->ifa_addr->sa_family != AF_INET6)) {
            continue;
        }
        InterfaceAddress a;
        // An IPv4 address with a label of its own ("eth0:1") comes under the label; the
        // interface is the name before the colon, which no interface's name holds.
        QByteArray name(entry->ifa_name);
        if (const qsizetype colon = name.indexOf(':'); colon >= 0) {
            name.truncate(colon);
        }
        a.interface = QString::fromLocal8Bit(name);
        a.index = ::if_nametoindex(name.constData());
        a.address = IpAddress::fromSockaddr(entry->ifa_addr, sizeOf(*entry->ifa_addr));
        // A link-local IPv6 address is reached only through its interface, so it carries the
        // interface's name (the one people read), and no other address carries a scope.
        a.address = a.address.isV6() && a.address.isLinkLocal() ? a.address.withScope(a.interface)
                                                                : a.address.withScope({});
        a.up = (entry->ifa_flags & IFF_UP) != 0;
        a.running = (entry->ifa_flags & IFF_RUNNING) != 0;
        found.push_back(std::move(a));
    }
    return found;
}

QString interfaceName(unsigned index) {
    char name[IF_NAMESIZE] = {};
    return index != 0 && ::if_indextoname(index, name) != nullptr ? QString::fromLocal8Bit(name)
                                                                  : QString();
}

} // namespace net
