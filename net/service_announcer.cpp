#include "net/service_announcer.h"

#include "net/interface_addresses.h"

#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/strlst.h>

#include <memory>

namespace net {
namespace {

struct StringListFree {
    void operator()(AvahiStringList* list) const { avahi_string_list_free(list); }
};
using StringList = std::unique_ptr<AvahiStringList, StringListFree>;

StringList txtOf(HostState state) {
    AvahiStringList* list = nullptr;
    for (const QByteArray& record : serviceTxt(state)) {
        list = avahi_string_list_add_arbitrary(list,
                                               reinterpret_cast<const uint8_t*>(record.constData()),
                                               static_cast<size_t>(record.size()));
    }
    return StringList(list);
}

QString errorText(AvahiEntryGroup* group) {
    return QString::fromUtf8(
        avahi_strerror(avahi_client_errno(avahi_entry_group_get_client(group))));
}

} // namespace

ServiceAnnouncer::ServiceAnnouncer(QString name, quint16 port, QObject* parent)
    : QObject(parent), m_session(this), m_name(std::move(name)), m_port(port) {
    connect(&m_session, &AvahiSession::running, this, &ServiceAnnouncer::publish);
    connect(&m_session, &AvahiSession::registering, this, [this] {
        // The machine's name is changing; the service follows once it is settled.
        if (m_group != nullptr) {
            avahi_entry_group_reset(m_group);
        }
        m_published = false;
    });
    connect(&m_session, &AvahiSession::lost, this, [this] {
        m_group = nullptr; // gone with the client
        m_published = false;
    });
    connect(&m_session, &AvahiSession::logged, this, &ServiceAnnouncer::logged);
}

ServiceAnnouncer::~ServiceAnnouncer() {
    dropGroup();
}

void ServiceAnnouncer::restrictTo(const IpAddress& address) {
    const AnnouncementScope scope = announcementScope(address, interfaceAddresses());
    m_interface = scope.interface == 0 ? AVAHI_IF_UNSPEC : AvahiIfIndex(scope.interface);
    switch (scope.family) {
    case IpAddress::Family::V4:
        m_protocol = AVAHI_PROTO_INET;
        break;
    case IpAddress::Family::V6:
        m_protocol = AVAHI_PROTO_INET6;
        break;
    case IpAddress::Family::None:
        m_protocol = AVAHI_PROTO_UNSPEC;
        break;
    }
}

void ServiceAnnouncer::start() {
    m_wanted = true;
    m_session.start();
    publish();
}

void ServiceAnnouncer::stop() {
    m_wanted = false;
    dropGroup();
}

void ServiceAnnouncer::dropGroup() {
    if (m_group != nullptr) {
        avahi_entry_group_free(m_group); // withdraws the service
        m_group = nullptr;
    }
    m_published = false;
}

void ServiceAnnouncer::setState(HostState state) {
    if (state == m_state) {
        return;
    }
    m_state = state;
    if (m_group == nullptr || avahi_entry_group_is_empty(m_group)) {
        return; // the records are added with the state as it then is
    }
    const StringList txt = txtOf(m_state);
    if (avahi_entry_group_update_service_txt_strlst(
            m_group, m_interface, m_protocol, AvahiPublishFlags(0), m_name.toUtf8().constData(),
            ServiceType, nullptr, txt.get()) < 0) {
        emit logged(
            QStringLiteral("could not update the announcement: %1").arg(errorText(m_group)));
    }
}

void ServiceAnnouncer::publish() {
    AvahiClient* client = m_session.client();
    if (!m_wanted || client == nullptr) {
        return;
    }
    if (m_group == nullptr) {
        m_group = avahi_entry_group_new(
            client,
            [](AvahiEntryGroup* g, AvahiEntryGroupState state, void* userdata) {
                groupChanged(g, state, userdata);
            },
            this);
        if (m_group == nullptr) {
            emit logged(QStringLiteral("not announced on the LAN: %1")
                            .arg(QString::fromUtf8(avahi_strerror(avahi_client_errno(client)))));
            return;
        }
    }
    if (!avahi_entry_group_is_empty(m_group)) {
        return; // added already
    }
    for (;;) {
        const StringList txt = txtOf(m_state);
        const int added = avahi_entry_group_add_service_strlst(
            m_group, m_interface, m_protocol, AvahiPublishFlags(0), m_name.toUtf8().constData(),
            ServiceType, nullptr, nullptr, m_port, txt.get());
        if (added == AVAHI_ERR_COLLISION) {
            rename(); // a service of this machine has the name already
            continue;
        }
        if (added < 0) {
            emit logged(QStringLiteral("not announced on the LAN: %1")
                            .arg(QString::fromUtf8(avahi_strerror(added))));
            avahi_entry_group_reset(m_group);
            return;
        }
        break;
    }
    if (const int committed = avahi_entry_group_commit(m_group); committed < 0) {
        emit logged(QStringLiteral("not announced on the LAN: %1")
                        .arg(QString::fromUtf8(avahi_strerror(committed))));
    }
}

void ServiceAnnouncer::rename() {
    char* alternative = avahi_alternative_service_name(m_name.toUtf8().constData());
    const QString previous = m_name;
    m_name = QString::fromUtf8(alternative);
    avahi_free(alternative);
    emit logged(QStringLiteral("the name \"%1\" is taken on the LAN; announcing as \"%2\"")
                    .arg(previous, m_name));
}

void ServiceAnnouncer::groupChanged(AvahiEntryGroup* group, int state, void* userdata) {
    static_cast<ServiceAnnouncer*>(userdata)->changed(group, state);
}

void ServiceAnnouncer::changed(AvahiEntryGroup* group, int state) {
    switch (state) {
    case AVAHI_ENTRY_GROUP_ESTABLISHED:
        m_published = true;
        emit logged(QStringLiteral("announced on the LAN as \"%1\"").arg(m_name));
        emit published(m_name);
        break;
    case AVAHI_ENTRY_GROUP_COLLISION:
        // Another host has the name: the next one, announced afresh.
        m_published = false;
        rename();
        avahi_entry_group_reset(group);
        publish();
        break;
    case AVAHI_ENTRY_GROUP_FAILURE:
        m_published = false;
        emit logged(QStringLiteral("the announcement failed: %1").arg(errorText(group)));
        break;
    default:
        break;
    }
}

} // namespace net
