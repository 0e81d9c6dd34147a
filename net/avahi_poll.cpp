#include "net/avahi_poll.h"

#include <QSocketNotifier>
#include <QTimer>

#include <poll.h>

#include <climits>
#include <cstdint>

// Avahi declares these two as incomplete types; the adapter gives them their body. Both are
// children of the adapter, so the adapter's end takes whatever Avahi did not free.
struct AvahiWatch final : public QObject {
    AvahiWatch(QObject* owner, int fd, AvahiWatchEvent events, AvahiWatchCallback callback,
               void* userdata)
        : QObject(owner), m_fd(fd), m_read(fd, QSocketNotifier::Read, this),
          m_write(fd, QSocketNotifier::Write, this), m_callback(callback), m_userdata(userdata) {
        connect(&m_read, &QSocketNotifier::activated, this, &AvahiWatch::ready);
        connect(&m_write, &QSocketNotifier::activated, this, &AvahiWatch::ready);
        update(events);
    }

    void update(AvahiWatchEvent events) {
        m_wanted = events;
        m_read.setEnabled(!m_freed && (events & AVAHI_WATCH_IN) != 0);
        m_write.setEnabled(!m_freed && (events & AVAHI_WATCH_OUT) != 0);
    }

    AvahiWatchEvent happened() const { return m_happened; }

    void release() {
        m_freed = true;
        m_read.setEnabled(false);
        m_write.setEnabled(false);
        deleteLater(); // a notifier must not go inside its own signal
    }

    bool enabled() const { return !m_freed; }

private:
    void ready() {
        if (m_freed) {
            return;
        }
        // Qt tells only that the descriptor is ready; poll(2) says for what, with its errors and
        // hang-ups, which is what Avahi asks watch_get_events() for.
        pollfd p{m_fd, static_cast<short>(m_wanted & (AVAHI_WATCH_IN | AVAHI_WATCH_OUT)), 0};
        if (::poll(&p, 1, 0) <= 0 || p.revents == 0) {
            return;
        }
        m_happened = static_cast<AvahiWatchEvent>(p.revents);
        m_callback(this, m_fd, m_happened, m_userdata); // may update or free this watch
        m_happened = static_cast<AvahiWatchEvent>(0);
    }

    int m_fd;
    QSocketNotifier m_read;
    QSocketNotifier m_write;
    AvahiWatchCallback m_callback;
    void* m_userdata;
    AvahiWatchEvent m_wanted = static_cast<AvahiWatchEvent>(0);
    AvahiWatchEvent m_happened = static_cast<AvahiWatchEvent>(0);
    bool m_freed = false;
};

struct AvahiTimeout final : public QObject {
    AvahiTimeout(QObject* owner, const timeval* due, AvahiTimeoutCallback callback, void* userdata)
        : QObject(owner), m_timer(this), m_callback(callback), m_userdata(userdata) {
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (!m_freed) {
                m_callback(this, m_userdata); // may update or free this timeout
            }
        });
        update(due);
    }

    void update(const timeval* due) {
        if (due == nullptr || m_freed) {
            m_timer.stop();
            return;
        }
        timeval now{};
        gettimeofday(&now, nullptr);
        m_timer.start(net::millisecondsUntil(*due, now));
    }

    void release() {
        m_freed = true;
        m_timer.stop();
        deleteLater();
    }

    bool enabled() const { return !m_freed; }
    bool armed() const { return !m_freed && m_timer.isActive(); }

private:
    QTimer m_timer;
    AvahiTimeoutCallback m_callback;
    void* m_userdata;
    bool m_freed = false;
};

namespace net {
namespace {

QObject* ownerOf(const AvahiPoll* api) {
    return static_cast<QObject*>(api->userdata);
}

AvahiWatch* watchNew(const AvahiPoll* api, int fd, AvahiWatchEvent events,
                     AvahiWatchCallback callback, void* userdata) {
    return new AvahiWatch(ownerOf(api), fd, events, callback, userdata); // owned by the adapter
}

void watchUpdate(AvahiWatch* watch, AvahiWatchEvent events) {
    watch->update(events);
}

AvahiWatchEvent watchGetEvents(AvahiWatch* watch) {
    return watch->happened();
}

void watchFree(AvahiWatch* watch) {
    watch->release();
}

AvahiTimeout* timeoutNew(const AvahiPoll* api, const timeval* due, AvahiTimeoutCallback callback,
                         void* userdata) {
    return new AvahiTimeout(ownerOf(api), due, callback, userdata); // owned by the adapter
}

void timeoutUpdate(AvahiTimeout* timeout, const timeval* due) {
    timeout->update(due);
}

void timeoutFree(AvahiTimeout* timeout) {
    timeout->release();
}

} // namespace

AvahiQtPoll::AvahiQtPoll(QObject* parent) : QObject(parent) {
    m_api.userdata = this;
    m_api.watch_new = watchNew;
    m_api.watch_update = watchUpdate;
    m_api.watch_get_events = watchGetEvents;
    m_api.watch_free = watchFree;
    m_api.timeout_new = timeoutNew;
    m_api.timeout_update = timeoutUpdate;
    m_api.timeout_free = timeoutFree;
}

namespace {

// The structs carry no Q_OBJECT (Avahi names them, moc cannot), so they are told apart by RTTI.
template <typename Handle, typename Test> int countChildren(const QObject& owner, Test test) {
    int count = 0;
    for (const QObject* child : owner.children()) {
        const auto* handle = dynamic_cast<const Handle*>(child);
        count += handle != nullptr && test(*handle) ? 1 : 0;
    }
    return count;
}

} // namespace

int AvahiQtPoll::watchCount() const {
    return countChildren<AvahiWatch>(*this, [](const AvahiWatch& w) { return w.enabled(); });
}

int AvahiQtPoll::timeoutCount() const {
    return countChildren<AvahiTimeout>(*this, [](const AvahiTimeout& t) { return t.enabled(); });
}

int AvahiQtPoll::armedTimeoutCount() const {
    return countChildren<AvahiTimeout>(*this, [](const AvahiTimeout& t) { return t.armed(); });
}

int millisecondsUntil(const timeval& due, const timeval& now) {
    const std::int64_t micros = (std::int64_t(due.tv_sec) - now.tv_sec) * 1'000'000 +
                                (std::int64_t(due.tv_usec) - now.tv_usec);
    if (micros <= 0) {
        return 0;
    }
    const std::int64_t ms = (micros + 999) / 1000;
    return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

} // namespace net
