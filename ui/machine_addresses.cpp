#include "ui/machine_addresses.h"

#include <QNetworkInterface>

namespace ui {

QStringList friendAddresses(const QList<QHostAddress>& addresses) {
    QStringList ipv4;
    QStringList ipv6;
    for (const QHostAddress& a : addresses) {
        if (a.isLoopback()) {
            continue;
        }
        if (a.protocol() == QAbstractSocket::IPv4Protocol) {
            ipv4 << a.toString();
        } else if (a.protocol() == QAbstractSocket::IPv6Protocol && !a.isLinkLocal()) {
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
    return {QHostAddress(QHostAddress::LocalHost).toString()};
}

QList<QHostAddress> machineAddresses() {
    QList<QHostAddress> addresses;
    for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
        const auto flags = i.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) ||
            !flags.testFlag(QNetworkInterface::IsRunning)) {
            continue;
        }
        for (const QNetworkAddressEntry& entry : i.addressEntries()) {
            addresses << entry.ip();
        }
    }
    return addresses;
}

} // namespace ui
