// One program's link to the LAN's responder, avahi-daemon, through the system bus: an AvahiClient
// on the Qt event loop (avahi_poll.h) that says when the daemon is there to publish or browse
// with, when what was made with it is gone, and why nothing can be done, for --verbose.
//
// The client waits for a daemon that is not there yet and connects again when the daemon comes
// back after leaving; without a system bus it stops and says so once. Nothing else is said and
// nothing runs meanwhile.
#pragma once

#include "net/avahi_poll.h"

#include <QObject>
#include <QString>

struct AvahiClient;

namespace net {

class AvahiSession : public QObject {
    Q_OBJECT
public:
    explicit AvahiSession(QObject* parent = nullptr);
    ~AvahiSession() override;

    // Connects to the daemon unless connected or connecting, once control is back in the event
    // loop: the connect asks the bus a few questions and waits for the answers, which a window's
    // start need not wait for.
    void start();
    // The client while the daemon serves it (running() came and lost() did not), else nullptr.
    AvahiClient* client() const { return m_running ? m_client : nullptr; }

signals:
    // The daemon is there with its host name registered: publish or browse now.
    void running();
    // The daemon is renaming this machine (a host name collision): entry groups must be reset,
    // and added again on running().
    void registering();
    // The daemon went away: everything made with the client is gone with it, and must not be
    // freed. running() comes again if the daemon comes back.
    void lost();
    // Why nothing is published or found, for a log.
    void logged(const QString& line);

private:
    static void clientChanged(AvahiClient* client, int state, void* userdata);
    void changed(AvahiClient* client, int state);
    void connectClient();
    void renew();
    void freeClient();

    AvahiQtPoll m_poll; // before the client, so that it outlives it
    AvahiClient* m_client = nullptr;
    bool m_running = false;
    bool m_renewing = false;
    bool m_starting = false;
};

} // namespace net
