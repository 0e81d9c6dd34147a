#include "net/avahi_session.h"

#include <avahi-client/client.h>
#include <avahi-common/error.h>

namespace net {

AvahiSession::AvahiSession(QObject* parent) : QObject(parent), m_poll(this) {}

AvahiSession::~AvahiSession() {
    freeClient();
}

void AvahiSession::start() {
    if (m_client != nullptr || m_starting) {
        return;
    }
    m_starting = true;
    QMetaObject::invokeMethod(this, &AvahiSession::connectClient, Qt::QueuedConnection);
}

void AvahiSession::connectClient() {
    m_starting = false;
    if (m_client != nullptr) {
        return;
    }
    int error = 0;
    // The callback can come inside avahi_client_new, with the client it returns.
    AvahiClient* client = avahi_client_new(
        m_poll.api(), AVAHI_CLIENT_NO_FAIL,
        [](AvahiClient* c, AvahiClientState state, void* userdata) {
            clientChanged(c, state, userdata);
        },
        this, &error);
    if (client == nullptr) {
        emit logged(QStringLiteral("avahi-daemon cannot be reached: %1")
                        .arg(QString::fromUtf8(avahi_strerror(error))));
        return;
    }
    m_client = client;
}

void AvahiSession::clientChanged(AvahiClient* client, int state, void* userdata) {
    static_cast<AvahiSession*>(userdata)->changed(client, state);
}

void AvahiSession::changed(AvahiClient* client, int state) {
    m_client = client;
    switch (state) {
    case AVAHI_CLIENT_S_RUNNING:
        m_running = true;
        emit running();
        break;
    case AVAHI_CLIENT_S_REGISTERING:
    case AVAHI_CLIENT_S_COLLISION:
        m_running = true;
        emit registering();
        break;
    case AVAHI_CLIENT_CONNECTING:
        emit logged(QStringLiteral("avahi-daemon is not running; waiting for it"));
        break;
    case AVAHI_CLIENT_FAILURE: {
        const bool wasRunning = m_running;
        m_running = false;
        const int error = avahi_client_errno(client);
        if (wasRunning) {
            emit lost();
        }
        if (error == AVAHI_ERR_DISCONNECTED) {
            emit logged(QStringLiteral("avahi-daemon went away; waiting for it to come back"));
        } else {
            emit logged(QStringLiteral("the LAN's responder failed: %1")
                            .arg(QString::fromUtf8(avahi_strerror(error))));
        }
        // The client is dead; a new one waits for the daemon. Not from inside its own callback.
        if (!m_renewing) {
            m_renewing = true;
            QMetaObject::invokeMethod(this, &AvahiSession::renew, Qt::QueuedConnection);
        }
        break;
    }
    default:
        break;
    }
}

void AvahiSession::renew() {
    m_renewing = false;
    freeClient();
    connectClient();
}

void AvahiSession::freeClient() {
    m_running = false;
    if (m_client != nullptr) {
        avahi_client_free(m_client);
        m_client = nullptr;
    }
}

} // namespace net
