// A host's announcement on the LAN: one DNS-SD service of type _veltarin._tcp (lan_service.h)
// on the port it listens on, under a name a person recognises, with TXT records for the protocol
// version and whether it waits for a player, published through avahi-daemon while start()ed.
//
// - The TXT records follow setState() at once.
// - A name taken by another host is renamed the responder's usual way ("name #2").
// - stop() and the destructor withdraw it; the responder tells the LAN it is gone.
// - Without a responder (no daemon, no system bus) nothing happens and nothing is shown; logged()
//   says why, for --verbose. A daemon that starts later, or comes back, gets the announcement.
#pragma once

#include "net/avahi_session.h"
#include "net/ip_address.h"
#include "net/lan_service.h"

#include <QObject>
#include <QString>

struct AvahiEntryGroup;

namespace net {

class ServiceAnnouncer : public QObject {
    Q_OBJECT
public:
    // `name` as fitServiceName gives it; `port` the port listened on (protocol::ServerPort in the
    // product).
    ServiceAnnouncer(QString name, quint16 port, QObject* parent = nullptr);
    ~ServiceAnnouncer() override;

    // Announces only where a host listening on `address` is reached, as announcementScope()
    // (lan_service.h) has it; the null address (the default) announces everywhere.
    void restrictTo(const IpAddress& address);

    void start();
    void stop();
    void setState(HostState state);

    // The name as announced, after any renaming.
    QString name() const { return m_name; }
    HostState state() const { return m_state; }
    // The responder confirmed the name on the LAN.
    bool isPublished() const { return m_published; }

signals:
    void published(const QString& name);
    // What happened, for a log: announced, renamed, not announced and why.
    void logged(const QString& line);

private:
    static void groupChanged(AvahiEntryGroup* group, int state, void* userdata);
    void changed(AvahiEntryGroup* group, int state);
    void publish();
    void rename();
    void dropGroup();

    AvahiSession m_session;
    AvahiEntryGroup* m_group = nullptr;
    QString m_name;
    quint16 m_port;
    HostState m_state = HostState::Waiting;
    int m_interface = -1; // AVAHI_IF_UNSPEC
    int m_protocol = -1;  // AVAHI_PROTO_UNSPEC
    bool m_wanted = false;
    bool m_published = false;
};

} // namespace net
