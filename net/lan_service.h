// What a host's DNS-SD announcement on the LAN holds, as plain values: the service type, the
// instance name a person reads, the TXT records with the protocol version and whether the host
// waits for a player, and the address a client connects to among those a service resolved to.
// The announcer and the browser (service_announcer.h, service_browser.h) speak Avahi; the rules
// of the records live here, so they are tested without a responder.
#pragma once

#include "net/interface_addresses.h"
#include "net/ip_address.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace net {

// The DNS-SD service type of a host of the game.
inline constexpr char ServiceType[] = "_veltarin._tcp";

// A DNS label holds at most 63 bytes, and an instance name is one label.
inline constexpr int MaxServiceNameBytes = 63;

enum class HostState : std::uint8_t {
    Waiting, // listening with nobody connected: a client that connects plays
    Playing, // a player is connected
};

// `name` cut to at most MaxServiceNameBytes of UTF-8, between two characters and without the
// blanks the cut leaves at its end.
QString fitServiceName(const QString& name);

// The account's full name (the first field of its GECOS entry) or, without one, its login name.
QString personName();
// This machine's name, as the network knows it, without a domain.
QString machineName();

// The name a host announces, fitted to a DNS label: the host window's, whose it is and on which
// machine; the computer opponent's, the computer on this machine.
QString hostServiceName();
QString computerServiceName();

// The TXT records of an announcement: "proto=N" (protocol::Version) and "state=waiting" or
// "state=playing".
QList<QByteArray> serviceTxt(HostState state);

// What a client reads from the TXT records it resolved.
struct ServiceTxt {
    int protocolVersion = 0; // 0: none given, or not a number
    HostState state = HostState::Waiting;
};
ServiceTxt readServiceTxt(const QList<QByteArray>& records);

// One address a service resolved to, with the name of the interface it was found on: a link-local
// IPv6 address is usable only with it.
struct ResolvedAddress {
    IpAddress address;
    QString interfaceName;
};

// Which of the addresses a service resolved to a client connects to: an IPv4 address first, then
// an IPv6 address that is not link-local, then a link-local IPv6 address found on a named
// interface; none when nothing is usable (a link-local address found on no named interface).
std::optional<qsizetype> preferredAddress(const QList<ResolvedAddress>& addresses);

// Where a host listening on one address is announced: on the interface that holds it (0: on every
// interface), and by which family (None: by both).
struct AnnouncementScope {
    unsigned interface = 0;
    IpAddress::Family family = IpAddress::Family::None;
};

// The scope for a host listening on `address`, among the machine's `held` addresses: the null
// address and "::" everywhere by both families, "0.0.0.0" everywhere by IPv4, any other by its own
// family on the interface that holds it (everywhere when none does), whatever scope its text
// gives it.
AnnouncementScope announcementScope(const IpAddress& address,
                                    const std::vector<InterfaceAddress>& held);

// An address as the client's address box takes it: a link-local IPv6 address with its scope
// ("fe80::1%eth0"), any other bare.
QString addressText(const ResolvedAddress& address);

} // namespace net
