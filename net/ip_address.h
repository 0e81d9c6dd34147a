// An IPv4 or IPv6 address as a value: what a peer connects from, what a listener binds, what the
// LAN's hosts resolve to. The programs speak plain TCP and nothing more, so the sockets and their
// addresses are written on the system's calls and Qt Core alone; Qt Network, with the Kerberos,
// GSSAPI and proxy libraries it loads, would cost every window a tenth of its start-up.
#pragma once

#include <QHashFunctions>
#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>
#include <optional>

#include <sys/socket.h>

namespace net {

class IpAddress {
public:
    enum class Family : std::uint8_t { None, V4, V6 };

    // The null address: no address at all. A listener given it listens on every IPv4 and IPv6
    // address of the machine.
    IpAddress() = default;

    // `hostOrder`: the address as a number, 127.0.0.1 being 0x7f000001.
    static IpAddress v4(std::uint32_t hostOrder);
    static IpAddress v6(const std::array<std::uint8_t, 16>& bytes, QString scope = {});
    static IpAddress loopbackV4() { return v4(0x7f000001); }
    static IpAddress loopbackV6();
    // The address of a system socket address (AF_INET or AF_INET6; null for any other). An IPv4
    // address that came to an IPv6 socket as ::ffff:a.b.c.d is that IPv4 address, so that one
    // peer is one key whichever socket it reached.
    static IpAddress fromSockaddr(const sockaddr* address, socklen_t size);
    // A numeric address as people write it: "192.168.0.5", "::1", "fe80::1%eth0" (the scope an
    // interface's name or index). Nothing for a host name or anything else.
    static std::optional<IpAddress> parse(QStringView text);

    Family family() const { return m_family; }
    bool isNull() const { return m_family == Family::None; }
    bool isV4() const { return m_family == Family::V4; }
    bool isV6() const { return m_family == Family::V6; }
    // 127.0.0.0/8 and ::1.
    bool isLoopback() const;
    // 169.254.0.0/16 and fe80::/10: reached only through the interface named by the scope.
    bool isLinkLocal() const;
    // The unspecified address of its family (0.0.0.0 or ::).
    bool isUnspecified() const;

    // The number of an IPv4 address, as v4() takes it; 0 for others.
    std::uint32_t toV4() const;
    // The interface a link-local IPv6 address is reached through, by name; empty for none.
    const QString& scope() const { return m_scope; }
    IpAddress withScope(QString scope) const;

    // "192.168.0.5", "fe80::1%eth0" (the compressed form of RFC 5952); empty for the null address.
    QString toString() const;
    // Fills `out` for bind(2) or connect(2) with `port`, and gives its size; 0 for the null
    // address.
    socklen_t toSockaddr(quint16 port, sockaddr_storage& out) const;

    friend bool operator==(const IpAddress&, const IpAddress&) = default;
    friend size_t qHash(const IpAddress& address, size_t seed = 0) {
        return qHashMulti(seed, static_cast<int>(address.m_family),
                          QByteArrayView(address.m_bytes.data(), qsizetype(address.m_bytes.size())),
                          address.m_scope);
    }

private:
    Family m_family = Family::None;
    // Network order; an IPv4 address in the first four.
    std::array<std::uint8_t, 16> m_bytes{};
    QString m_scope;
};

} // namespace net
