// Avahi's poll API (AvahiPoll, avahi-common/watch.h) on the Qt event loop of the thread that owns
// the adapter: a watch is a pair of QSocketNotifiers, a timeout a single-shot QTimer. Nothing
// runs while nothing happens: no thread, no polling, no timer armed unless Avahi asked for one.
//
// Avahi may free a watch or a timeout from inside its own callback; the object then stops at once
// and is deleted once control is back in the event loop. Whatever uses api() (an AvahiClient)
// must be freed before the adapter: the adapter's watches and timeouts go with it.
#pragma once

#include <QObject>

#include <avahi-common/watch.h>

#include <sys/time.h>

namespace net {

class AvahiQtPoll : public QObject {
public:
    explicit AvahiQtPoll(QObject* parent = nullptr);

    const AvahiPoll* api() const { return &m_api; }

    // For tests: the watches and timeouts Avahi holds, and how many of the timeouts are armed.
    int watchCount() const;
    int timeoutCount() const;
    int armedTimeoutCount() const;

private:
    AvahiPoll m_api{};
};

// Milliseconds from `now` until `due`, both as gettimeofday() gives them (Avahi's clock), rounded
// up so a timeout never fires early; 0 when `due` has passed.
int millisecondsUntil(const timeval& due, const timeval& now);

} // namespace net
