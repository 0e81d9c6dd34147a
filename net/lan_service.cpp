#include "net/lan_service.h"

#include "net/lan_texts.h"

#include "protocol/version.h"

#include <QSysInfo>

#include <algorithm>

#include <pwd.h>
#include <unistd.h>

namespace net {
namespace {

constexpr QByteArrayView ProtoKey = "proto=";
constexpr QByteArrayView StateKey = "state=";
constexpr QByteArrayView Waiting = "waiting";
constexpr QByteArrayView Playing = "playing";

} // namespace

QString fitServiceName(const QString& name) {
    QString fitted;
    qsizetype bytes = 0;
    // Whole characters only: a surrogate pair is one character of four bytes.
    for (qsizetype i = 0; i < name.size();) {
        const qsizetype length =
            (name[i].isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate()) ? 2
                                                                                               : 1;
        const QString character = name.mid(i, length);
        const qsizetype size = character.toUtf8().size();
        if (bytes + size > MaxServiceNameBytes) {
            return fitted.trimmed();
        }
        fitted += character;
        bytes += size;
        i += length;
    }
    return fitted;
}

QString personName() {
    if (const passwd* entry = getpwuid(getuid()); entry != nullptr) {
        const QString gecos =
            QString::fromLocal8Bit(entry->pw_gecos != nullptr ? entry->pw_gecos : "");
        const QString full = gecos.section(QLatin1Char(','), 0, 0).trimmed();
        if (!full.isEmpty()) {
            return full;
        }
        if (entry->pw_name != nullptr && *entry->pw_name != '\0') {
            return QString::fromLocal8Bit(entry->pw_name);
        }
    }
    return qEnvironmentVariable("USER");
}

QString machineName() {
    return QSysInfo::machineHostName().section(QLatin1Char('.'), 0, 0);
}

QString hostServiceName() {
    return fitServiceName(texts::serviceName(personName(), machineName()));
}

QString computerServiceName() {
    return fitServiceName(texts::serviceName(texts::Computer, machineName()));
}

QList<QByteArray> serviceTxt(HostState state) {
    return {ProtoKey.toByteArray() + QByteArray::number(protocol::Version),
            StateKey.toByteArray() +
                (state == HostState::Playing ? Playing : Waiting).toByteArray()};
}

ServiceTxt readServiceTxt(const QList<QByteArray>& records) {
    ServiceTxt txt;
    for (const QByteArray& record : records) {
        if (record.startsWith(ProtoKey)) {
            // Digits and nothing else: the record is bytes, and a number parser stops at a NUL.
            const QByteArray value = record.mid(ProtoKey.size());
            const bool digits = !value.isEmpty() && value.size() <= 6 &&
                                std::all_of(value.begin(), value.end(),
                                            [](char c) { return c >= '0' && c <= '9'; });
            txt.protocolVersion = digits ? value.toInt() : 0;
        } else if (record.startsWith(StateKey)) {
            txt.state =
                record.mid(StateKey.size()) == Playing ? HostState::Playing : HostState::Waiting;
        }
    }
    return txt;
}

std::optional<qsizetype> preferredAddress(const QList<ResolvedAddress>& addresses) {
    enum Rank : std::uint8_t { IPv4, IPv6, LinkLocal, Unusable };
    const auto rankOf = [](const ResolvedAddress& r) {
        const IpAddress& a = r.address;
        if (a.isV4()) {
            return IPv4;
        }
        if (!a.isV6()) {
            return Unusable;
        }
        if (!a.isLinkLocal()) {
            return IPv6;
        }
        return r.interfaceName.isEmpty() ? Unusable : LinkLocal;
    };
    std::optional<qsizetype> best;
    Rank bestRank = Unusable;
    for (qsizetype i = 0; i < addresses.size(); ++i) {
        const Rank rank = rankOf(addresses[i]);
        if (rank < bestRank) {
            best = i;
            bestRank = rank;
        }
    }
    return best;
}

AnnouncementScope announcementScope(const IpAddress& address,
                                    const std::vector<InterfaceAddress>& held) {
    if (address.isNull() || (address.isV6() && address.isUnspecified())) {
        return {};
    }
    AnnouncementScope scope{0, address.family()};
    if (address.isUnspecified()) {
        return scope;
    }
    const IpAddress bare = address.withScope({});
    for (const InterfaceAddress& h : held) {
        if (h.address.withScope({}) == bare) {
            scope.interface = h.index;
            break;
        }
    }
    return scope;
}

QString addressText(const ResolvedAddress& r) {
    const bool scoped = r.address.isV6() && r.address.isLinkLocal();
    return r.address.withScope(scoped ? r.interfaceName : QString()).toString();
}

} // namespace net
