#include "net/service_browser.h"

#include "net/interface_addresses.h"

#include "protocol/version.h"

#include <QMap>
#include <QSet>
#include <QtEndian>

#include <avahi-client/lookup.h>
#include <avahi-common/error.h>
#include <avahi-common/strlst.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>

namespace net {
namespace {

IpAddress addressOf(const AvahiAddress& a) {
    if (a.proto == AVAHI_PROTO_INET) {
        return IpAddress::v4(qFromBigEndian(a.data.ipv4.address)); // stored in network order
    }
    std::array<std::uint8_t, 16> bytes{};
    std::copy(std::begin(a.data.ipv6.address), std::end(a.data.ipv6.address), bytes.begin());
    return IpAddress::v6(bytes);
}

QList<QByteArray> recordsOf(AvahiStringList* txt) {
    QList<QByteArray> records;
    for (AvahiStringList* l = txt; l != nullptr; l = avahi_string_list_get_next(l)) {
        records << QByteArray(reinterpret_cast<const char*>(avahi_string_list_get_text(l)),
                              static_cast<qsizetype>(avahi_string_list_get_size(l)));
    }
    return records;
}

} // namespace

ServiceBrowser::ServiceBrowser(QObject* parent) : QObject(parent), m_session(this) {
    connect(&m_session, &AvahiSession::running, this, &ServiceBrowser::browse);
    connect(&m_session, &AvahiSession::lost, this, [this] { forgetAll(false); });
    connect(&m_session, &AvahiSession::logged, this, &ServiceBrowser::logged);
}

ServiceBrowser::~ServiceBrowser() {
    m_wanted = false;
    // Nobody is told: the owner that listens may be half gone already.
    blockSignals(true);
    forgetAll(true);
}

void ServiceBrowser::start() {
    m_wanted = true;
    m_session.start();
    browse();
}

void ServiceBrowser::stop() {
    m_wanted = false;
    forgetAll(true);
}

void ServiceBrowser::forgetAll(bool freeObjects) {
    // After lost() the client owns and frees them; otherwise they are ours to free.
    if (freeObjects) {
        for (const auto& item : m_items) {
            if (item->resolver != nullptr) {
                avahi_service_resolver_free(item->resolver);
            }
        }
        if (m_browser != nullptr) {
            avahi_service_browser_free(m_browser);
        }
    }
    m_items.clear();
    m_browser = nullptr;
    update();
}

void ServiceBrowser::browse() {
    AvahiClient* client = m_session.client();
    if (!m_wanted || client == nullptr || m_browser != nullptr) {
        return;
    }
    m_browser = avahi_service_browser_new(
        client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, ServiceType, nullptr, AvahiLookupFlags(0),
        [](AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol,
           AvahiBrowserEvent event, const char* name, const char*, const char* domain,
           AvahiLookupResultFlags, void* userdata) {
            auto* self = static_cast<ServiceBrowser*>(userdata);
            switch (event) {
            case AVAHI_BROWSER_NEW:
                self->itemNew(interface, protocol, name, domain);
                break;
            case AVAHI_BROWSER_REMOVE:
                self->itemRemove(interface, protocol, name, domain);
                break;
            case AVAHI_BROWSER_FAILURE:
                emit self->logged(QStringLiteral("browsing the LAN failed"));
                break;
            case AVAHI_BROWSER_ALL_FOR_NOW:
            case AVAHI_BROWSER_CACHE_EXHAUSTED:
                break;
            }
        },
        this);
    if (m_browser == nullptr) {
        emit logged(QStringLiteral("cannot browse the LAN: %1")
                        .arg(QString::fromUtf8(avahi_strerror(avahi_client_errno(client)))));
    }
}

void ServiceBrowser::itemNew(int interface, int protocol, const char* name, const char* domain) {
    const QString itemName = QString::fromUtf8(name);
    const QByteArray itemDomain(domain);
    for (const auto& item : m_items) {
        if (item->interface == interface && item->protocol == protocol && item->name == itemName &&
            item->domain == itemDomain) {
            return;
        }
    }
    AvahiClient* client = m_session.client();
    if (client == nullptr) {
        return;
    }
    auto item = std::make_unique<Item>();
    item->owner = this;
    item->interface = interface;
    item->protocol = protocol;
    item->name = itemName;
    item->domain = itemDomain;
    // The address family of the transport it was found on: an IPv4 address from IPv4, an IPv6
    // one from IPv6. The resolver stays open and reports every change of the records.
    item->resolver = avahi_service_resolver_new(
        client, interface, protocol, name, ServiceType, domain, protocol, AvahiLookupFlags(0),
        [](AvahiServiceResolver*, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event,
           const char*, const char*, const char*, const char*, const AvahiAddress* address,
           uint16_t port, AvahiStringList* txt, AvahiLookupResultFlags, void* userdata) {
            auto* found = static_cast<Item*>(userdata);
            if (event == AVAHI_RESOLVER_FOUND && address != nullptr) {
                found->failed = false;
                // AVAHI_IF_UNSPEC (-1) names no interface.
                const QString interface =
                    found->interface > 0 ? interfaceName(unsigned(found->interface)) : QString();
                found->resolved = Item::Resolved{
                    {addressOf(*address), interface}, port, readServiceTxt(recordsOf(txt))};
            } else {
                found->resolved.reset(); // not resolved within the responder's time
                found->failed = true;
            }
            found->owner->update();
        },
        item.get());
    if (item->resolver == nullptr) {
        emit logged(
            QStringLiteral("cannot resolve \"%1\": %2")
                .arg(itemName, QString::fromUtf8(avahi_strerror(avahi_client_errno(client)))));
        return;
    }
    m_items.push_back(std::move(item));
}

void ServiceBrowser::itemRemove(int interface, int protocol, const char* name, const char* domain) {
    const QString itemName = QString::fromUtf8(name);
    const QByteArray itemDomain(domain);
    const auto gone = std::find_if(m_items.begin(), m_items.end(), [&](const auto& item) {
        return item->interface == interface && item->protocol == protocol &&
               item->name == itemName && item->domain == itemDomain;
    });
    if (gone == m_items.end()) {
        return;
    }
    if ((*gone)->resolver != nullptr) {
        avahi_service_resolver_free((*gone)->resolver);
    }
    m_items.erase(gone);
    update();
}

void ServiceBrowser::update() {
    // One entry per name, whatever interface and protocol it came by.
    QMap<QString, std::vector<const Item::Resolved*>> byName;
    QSet<QString> awaitingIPv4; // found over IPv4, its address still to come
    for (const auto& item : m_items) {
        if (item->resolved && item->resolved->txt.protocolVersion == protocol::Version) {
            byName[item->name].push_back(&*item->resolved);
        } else if (!item->resolved && !item->failed && item->protocol == AVAHI_PROTO_INET) {
            awaitingIPv4.insert(item->name);
        }
    }
    QList<FoundHost> hosts;
    for (auto i = byName.cbegin(); i != byName.cend(); ++i) {
        QList<ResolvedAddress> addresses;
        for (const Item::Resolved* r : i.value()) {
            addresses << r->address;
        }
        const std::optional<qsizetype> best = preferredAddress(addresses);
        if (!best) {
            continue;
        }
        const Item::Resolved& chosen = *i.value()[static_cast<std::size_t>(*best)];
        if (awaitingIPv4.contains(i.key()) && !chosen.address.address.isV4()) {
            continue;
        }
        hosts << FoundHost{i.key(), addressText(chosen.address), chosen.port, chosen.txt.state};
    }
    if (hosts != m_hosts) {
        m_hosts = hosts;
        emit hostsChanged();
    }
}

} // namespace net
