/*
 * Converts addresses between the system's socket structures, the text people write and the class's
 * own form, a family with sixteen bytes and a scope. fromSockaddr() and parse() bring an address
 * in and build it through v4() or v6(); toString() and toSockaddr() take it out. The bytes stay in
 * network order, so toSockaddr() copies them unswapped, and only the number form of an IPv4
 * address needs converting.
 */
#include "net/ip_address.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cstring>

namespace net {

namespace {

std::array<std::uint8_t, 16> bytesOf(const in6_addr& address) {
    std::array<std::uint8_t, 16> bytes{};
    std::memcpy(bytes.data(), &address, bytes.size());
    return bytes;
}

// Ten zero bytes and two of 0xff come before the IPv4 address, which starts at byte 12.
bool isV4Mapped(const std::array<std::uint8_t, 16>& b) {
    for (int i = 0; i < 10; ++i) {
        if (b[i] != 0) {
            return false;
        }
    }
    return b[10] == 0xff && b[11] == 0xff;
}

// Takes the highest byte first whatever the machine's own order: 7f 00 00 01 gives 0x7f000001.
// Each byte is widened before the shift, since 0x80 or more shifted by 24 does not fit a signed
// int. `at` may be at most 12.
std::uint32_t numberAt(const std::array<std::uint8_t, 16>& b, int at) {
    return (std::uint32_t(b[at]) << 24) | (std::uint32_t(b[at + 1]) << 16) |
           (std::uint32_t(b[at + 2]) << 8) | std::uint32_t(b[at + 3]);
}

QString v4Text(std::uint32_t n) {
    return QStringLiteral("%1.%2.%3.%4")
        .arg(n >> 24)
        .arg((n >> 16) & 0xff)
        .arg((n >> 8) & 0xff)
        .arg(n & 0xff);
}

// RFC 5952: lower-case hex without leading zeros, the longest run of two or more zero groups
// (the first of equal runs) written "::", and a mapped IPv4 address in dotted form.
QString v6Text(const std::array<std::uint8_t, 16>& b) {
    if (isV4Mapped(b)) {
        return QStringLiteral("::ffff:") + v4Text(numberAt(b, 12));
    }
    std::array<unsigned, 8> groups{};
    for (int i = 0; i < 8; ++i) {
        groups[i] = (unsigned(b[2 * i]) << 8) | b[2 * i + 1];
    }
    int bestStart = -1;
    int bestLength = 1; // a lone zero group stays written
    for (int i = 0; i < 8;) {
        if (groups[i] != 0) {
            ++i;
            continue;
        }
        int end = i;
        while (end < 8 && groups[end] == 0) {
            ++end;
        }
        // Only a longer run replaces the best, so the first of equals stays: 2001:db8:0:0:1:0:0:1
        // has runs of two at groups 2 and 5, and becomes 2001:db8::1:0:0:1.
        if (end - i > bestLength) {
            bestStart = i;
            bestLength = end - i;
        }
        i = end;
    }
    QString text;
    for (int i = 0; i < 8; ++i) {
        if (i == bestStart) {
            text += QStringLiteral("::");
            // The loop's own ++i steps over the last group of the run.
            i += bestLength - 1;
            continue;
        }
        // The colon goes in front of a group, not after it, so the text has no colon at its end
        // when "::" is added; right after "::" none is needed.
        if (!text.isEmpty() && !text.endsWith(QLatin1Char(':'))) {
            text += QLatin1Char(':');
        }
        text += QString::number(groups[i], 16);
    }
    return text;
}

} // namespace

IpAddress IpAddress::v4(std::uint32_t hostOrder) {
    IpAddress a;
    a.m_family = Family::V4;
    a.m_bytes[0] = std::uint8_t(hostOrder >> 24);
    a.m_bytes[1] = std::uint8_t(hostOrder >> 16);
    a.m_bytes[2] = std::uint8_t(hostOrder >> 8);
    a.m_bytes[3] = std::uint8_t(hostOrder);
    return a;
}

IpAddress IpAddress::v6(const std::array<std::uint8_t, 16>& bytes, QString scope) {
    IpAddress a;
    a.m_family = Family::V6;
    a.m_bytes = bytes;
    a.m_scope = std::move(scope);
    return a;
}

IpAddress IpAddress::loopbackV6() {
    std::array<std::uint8_t, 16> bytes{};
    bytes[15] = 1;
    return v6(bytes);
}

IpAddress IpAddress::fromSockaddr(const sockaddr* address, socklen_t size) {
    if (address == nullptr) {
        return {};
    }
    // The size is checked before the cast, so a structure too short for its family is not read
    // past its end and gives the null address.
    if (address->sa_family == AF_INET && size >= socklen_t(sizeof(sockaddr_in))) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(address);
        return v4(ntohl(in->sin_addr.s_addr));
    }
    if (address->sa_family == AF_INET6 && size >= socklen_t(sizeof(sockaddr_in6))) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(address);
        const auto bytes = bytesOf(in6->sin6_addr);
        if (isV4Mapped(bytes)) {
            return v4(numberAt(bytes, 12));
        }
        QString scope;
        // An index that yields no name is kept as digits, which toSockaddr() reads back as an
        // index.
        if (in6->sin6_scope_id != 0) {
            char name[IF_NAMESIZE] = {};
            scope = ::if_indextoname(in6->sin6_scope_id, name) != nullptr
                        ? QString::fromLocal8Bit(name)
                        : QString::number(in6->sin6_scope_id);
        }
        return v6(bytes, scope);
    }
    return {};
}

std::optional<IpAddress> IpAddress::parse(QStringView text) {
    const qsizetype percent = text.indexOf(QLatin1Char('%'));
    const QByteArray numeric = (percent < 0 ? text : text.first(percent)).toLatin1();
    // inet_pton(3) would stop at a NUL, and take what comes before it for the whole.
    if (numeric.isEmpty() || numeric.contains('\0')) {
        return std::nullopt;
    }
    if (percent < 0) {
        in_addr v4Address{};
        if (::inet_pton(AF_INET, numeric.constData(), &v4Address) == 1) {
            return v4(ntohl(v4Address.s_addr));
        }
    }
    in6_addr v6Address{};
    if (::inet_pton(AF_INET6, numeric.constData(), &v6Address) != 1) {
        return std::nullopt;
    }
    QString scope;
    if (percent >= 0) {
        scope = text.sliced(percent + 1).toString();
        if (scope.isEmpty()) {
            return std::nullopt;
        }
    }
    return v6(bytesOf(v6Address), scope);
}

bool IpAddress::isLoopback() const {
    switch (m_family) {
    case Family::V4:
        return m_bytes[0] == 127;
    case Family::V6:
        return m_bytes == loopbackV6().m_bytes || (isV4Mapped(m_bytes) && m_bytes[12] == 127);
    case Family::None:
        break;
    }
    return false;
}

bool IpAddress::isLinkLocal() const {
    switch (m_family) {
    case Family::V4:
        return m_bytes[0] == 169 && m_bytes[1] == 254;
    case Family::V6:
        // The prefix is ten bits: the mask leaves the top two of the second byte, so fe80 to febf
        // match (0xbf & 0xc0 is 0x80) and fec0 does not.
        return m_bytes[0] == 0xfe && (m_bytes[1] & 0xc0) == 0x80;
    case Family::None:
        break;
    }
    return false;
}

bool IpAddress::isUnspecified() const {
    if (m_family == Family::None) {
        return false;
    }
    // An IPv4 address leaves the last twelve bytes zero, so one comparison of all sixteen serves
    // both families.
    return m_bytes == std::array<std::uint8_t, 16>{};
}

std::uint32_t IpAddress::toV4() const {
    return m_family == Family::V4 ? numberAt(m_bytes, 0) : 0;
}

IpAddress IpAddress::withScope(QString scope) const {
    IpAddress a = *this;
    if (m_family == Family::V6) {
        a.m_scope = std::move(scope);
    }
    return a;
}

QString IpAddress::toString() const {
    switch (m_family) {
    case Family::V4:
        return v4Text(toV4());
    case Family::V6:
        return m_scope.isEmpty() ? v6Text(m_bytes) : v6Text(m_bytes) + QLatin1Char('%') + m_scope;
    case Family::None:
        break;
    }
    return {};
}

socklen_t IpAddress::toSockaddr(quint16 port, sockaddr_storage& out) const {
    out = {};
    if (m_family == Family::V4) {
        auto* in = reinterpret_cast<sockaddr_in*>(&out);
        in->sin_family = AF_INET;
        in->sin_port = htons(port);
        std::memcpy(&in->sin_addr, m_bytes.data(), 4);
        return sizeof(sockaddr_in);
    }
    if (m_family == Family::V6) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&out);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        std::memcpy(&in6->sin6_addr, m_bytes.data(), m_bytes.size());
        if (!m_scope.isEmpty()) {
            bool number = false;
            // A scope that is a number counts as an interface index, anything else as a name.
            // if_nametoindex(3) gives 0 for a name it does not know, and the address then goes out
            // without a scope.
            const unsigned index = m_scope.toUInt(&number);
            in6->sin6_scope_id =
                number ? index : ::if_nametoindex(m_scope.toLocal8Bit().constData());
        }
        return sizeof(sockaddr_in6);
    }
    return 0;
}

} // namespace net
