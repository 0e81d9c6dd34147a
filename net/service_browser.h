// The client's view of the LAN: the hosts of the game that announce themselves
// (service_announcer.h), found by browsing _veltarin._tcp through avahi-daemon while start()ed,
// each resolved to the address to connect to and whether it is in a game.
//
// - A service is looked for over IPv4 and IPv6 and on every interface; one host is one entry,
//   with its preferred address (lan_service.h). A host found over IPv4 waits for its IPv4 address
//   before it is listed, so that its row does not show an IPv6 address first and change under
//   the player's eyes; should that address not come, the IPv6 one is shown.
// - The resolvers stay open: a host whose TXT records change (a player joins or leaves) is
//   updated, and one that withdraws, or stops resolving, leaves the list.
// - A host of another protocol version is not listed: the client could not play it.
// - Without a responder the list stays empty; logged() says why, for a log.
#pragma once

#include "net/avahi_session.h"
#include "net/lan_service.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

struct AvahiServiceBrowser;
struct AvahiServiceResolver;

namespace net {

struct FoundHost {
    QString name;    // the instance name, as announced
    QString address; // as the client's address box takes it
    quint16 port = 0;
    HostState state = HostState::Waiting;

    friend bool operator==(const FoundHost&, const FoundHost&) = default;
};

class ServiceBrowser : public QObject {
    Q_OBJECT
public:
    explicit ServiceBrowser(QObject* parent = nullptr);
    ~ServiceBrowser() override;

    void start();
    // Stops browsing and empties the list.
    void stop();
    bool isBrowsing() const { return m_wanted; }

    // The hosts found and resolved, by name.
    const QList<FoundHost>& hosts() const { return m_hosts; }

signals:
    void hostsChanged();
    void logged(const QString& line);

private:
    // One service as the responder reports it: per interface and per IP protocol.
    struct Item {
        ServiceBrowser* owner = nullptr;
        int interface = 0;
        int protocol = 0;
        QString name;
        QByteArray domain;
        AvahiServiceResolver* resolver = nullptr;
        struct Resolved {
            ResolvedAddress address;
            quint16 port = 0;
            ServiceTxt txt;
        };
        std::optional<Resolved> resolved;
        bool failed = false; // the responder gave up resolving it, for now
    };

    void browse();
    void forgetAll(bool freeObjects);
    void itemNew(int interface, int protocol, const char* name, const char* domain);
    void itemRemove(int interface, int protocol, const char* name, const char* domain);
    void update();

    AvahiSession m_session;
    AvahiServiceBrowser* m_browser = nullptr;
    std::vector<std::unique_ptr<Item>> m_items;
    QList<FoundHost> m_hosts;
    bool m_wanted = false;
};

} // namespace net
