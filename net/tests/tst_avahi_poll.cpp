// The adapter from Avahi's poll API onto the event loop, driven through the API as avahi-client
// drives it, on a real pipe: a watch reports what poll(2) reports, follows its updates and may be
// freed from its own callback; a timeout fires once at its absolute time, moves, or is disabled;
// and nothing stays armed once Avahi has nothing to wait for.
#include "net/avahi_poll.h"

#include <QElapsedTimer>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

#include <array>

namespace {

timeval nowPlus(int ms) {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    const long long micros = tv.tv_usec + ms * 1000LL;
    tv.tv_sec += static_cast<time_t>(micros / 1'000'000);
    tv.tv_usec = static_cast<suseconds_t>(micros % 1'000'000);
    return tv;
}

// A pipe that closes itself.
struct Pipe {
    Pipe() {
        if (pipe2(fds.data(), O_NONBLOCK) != 0) {
            fds = {-1, -1};
        }
    }
    ~Pipe() {
        for (int fd : fds) {
            if (fd >= 0) {
                close(fd);
            }
        }
    }
    int reader() const { return fds[0]; }
    int writer() const { return fds[1]; }
    std::array<int, 2> fds{};
};

// What a watch's callback saw.
struct Seen {
    int calls = 0;
    int lastEvents = 0;
    int eventsInside = 0; // what watch_get_events gave inside the callback
    bool freeInside = false;
    bool dropInput = true; // read what is there, as a consumer does
    const AvahiPoll* api = nullptr;
};

void onWatch(AvahiWatch* w, int fd, AvahiWatchEvent events, void* userdata) {
    auto* seen = static_cast<Seen*>(userdata);
    ++seen->calls;
    seen->lastEvents = events;
    seen->eventsInside = seen->api->watch_get_events(w);
    if (seen->dropInput && (events & AVAHI_WATCH_IN) != 0) {
        char buffer[64];
        while (read(fd, buffer, sizeof buffer) > 0) {
        }
    }
    if (seen->freeInside) {
        seen->api->watch_free(w);
    }
}

void onTimeout(AvahiTimeout*, void* userdata) {
    ++*static_cast<int*>(userdata);
}

} // namespace

class TestAvahiPoll : public QObject {
    Q_OBJECT

private slots:
    void millisecondsUntil_data() {
        QTest::addColumn<long>("dueSec");
        QTest::addColumn<long>("dueUsec");
        QTest::addColumn<int>("ms");
        // From now = 100 s 500000 µs.
        QTest::newRow("now") << 100L << 500'000L << 0;
        QTest::newRow("past") << 99L << 0L << 0;
        QTest::newRow("one microsecond: a whole millisecond, never early") << 100L << 500'001L << 1;
        QTest::newRow("exact milliseconds") << 100L << 750'000L << 250;
        QTest::newRow("across a second") << 101L << 100'000L << 600;
        QTest::newRow("far ahead, capped") << 100L + 3'000'000L << 0L << INT_MAX;
    }
    void millisecondsUntil() {
        QFETCH(long, dueSec);
        QFETCH(long, dueUsec);
        QFETCH(int, ms);
        const timeval now{100, 500'000};
        const timeval due{static_cast<time_t>(dueSec), static_cast<suseconds_t>(dueUsec)};
        QCOMPARE(net::millisecondsUntil(due, now), ms);
    }

    // A readable descriptor is reported as input, once per arrival, and the callback sees the
    // same events through watch_get_events.
    void watchReportsInput() {
        net::AvahiQtPoll poll;
        const AvahiPoll* api = poll.api();
        Pipe pipe;
        QVERIFY(pipe.reader() >= 0);
        Seen seen;
        seen.api = api;
        AvahiWatch* w = api->watch_new(api, pipe.reader(), AVAHI_WATCH_IN, onWatch, &seen);
        QCOMPARE(poll.watchCount(), 1);
        QTest::qWait(50);
        QCOMPARE(seen.calls, 0); // nothing to read: not called

        QCOMPARE(write(pipe.writer(), "x", 1), 1);
        QTRY_COMPARE(seen.calls, 1);
        QVERIFY(seen.lastEvents & AVAHI_WATCH_IN);
        QCOMPARE(seen.eventsInside, seen.lastEvents);
        QCOMPARE(int(api->watch_get_events(w)), 0); // outside the callback: nothing pending
        QTest::qWait(50);
        QCOMPARE(seen.calls, 1); // read empty: quiet again
        api->watch_free(w);
    }

    // The writer's end is writable at once when asked for, and quiet once the watch asks for
    // nothing; the peer's close is reported as a hang-up.
    void watchFollowsUpdates() {
        net::AvahiQtPoll poll;
        const AvahiPoll* api = poll.api();
        Pipe pipe;
        Seen seen;
        seen.api = api;
        AvahiWatch* w = api->watch_new(api, pipe.writer(), AvahiWatchEvent(0), onWatch, &seen);
        QTest::qWait(50);
        QCOMPARE(seen.calls, 0);
        api->watch_update(w, AVAHI_WATCH_OUT);
        QTRY_VERIFY(seen.calls > 0);
        QVERIFY(seen.lastEvents & AVAHI_WATCH_OUT);
        api->watch_update(w, AvahiWatchEvent(0));
        QCoreApplication::processEvents();
        const int calls = seen.calls;
        QTest::qWait(50);
        QCOMPARE(seen.calls, calls);
        api->watch_free(w);

        Seen reader;
        reader.api = api;
        reader.dropInput = false;
        AvahiWatch* r = api->watch_new(api, pipe.reader(), AVAHI_WATCH_IN, onWatch, &reader);
        close(pipe.fds[1]);
        pipe.fds[1] = -1;
        QTRY_VERIFY(reader.calls > 0);
        QVERIFY(reader.lastEvents & AVAHI_WATCH_HUP);
        api->watch_free(r);
    }

    // Freed inside its own callback, as libdbus does when a connection drops: never called
    // again, and gone once the loop has run.
    void watchFreedInsideItsCallback() {
        net::AvahiQtPoll poll;
        const AvahiPoll* api = poll.api();
        Pipe pipe;
        Seen seen;
        seen.api = api;
        seen.freeInside = true;
        seen.dropInput = false; // stays readable: a live watch would be called again and again
        api->watch_new(api, pipe.reader(), AVAHI_WATCH_IN, onWatch, &seen);
        QCOMPARE(write(pipe.writer(), "x", 1), 1);
        QTRY_COMPARE(seen.calls, 1);
        QTest::qWait(50);
        QCOMPARE(seen.calls, 1);
        QCOMPARE(poll.watchCount(), 0);
        QCOMPARE(poll.children().size(), 0);
    }

    // A timeout fires once at its time, not before; moved, it fires at the new time; disabled,
    // never; and only an armed one is counted as armed.
    void timeoutFiresOnceAtItsTime() {
        net::AvahiQtPoll poll;
        const AvahiPoll* api = poll.api();
        int fired = 0;
        QElapsedTimer clock;
        clock.start();
        const timeval due = nowPlus(100);
        AvahiTimeout* t = api->timeout_new(api, &due, onTimeout, &fired);
        QCOMPARE(poll.armedTimeoutCount(), 1);
        QTRY_COMPARE(fired, 1);
        QVERIFY(clock.elapsed() >= 95); // the coarse timer may be a little early, never much
        QTest::qWait(150);
        QCOMPARE(fired, 1);
        QCOMPARE(poll.armedTimeoutCount(), 0);
        QCOMPARE(poll.timeoutCount(), 1);

        const timeval again = nowPlus(20);
        api->timeout_update(t, &again);
        QTRY_COMPARE(fired, 2);

        const timeval later = nowPlus(50);
        api->timeout_update(t, &later);
        api->timeout_update(t, nullptr);
        QTest::qWait(150);
        QCOMPARE(fired, 2);
        api->timeout_free(t);
        QCOMPARE(poll.timeoutCount(), 0);
    }

    // A time already past fires at the next turn of the loop; a timeout made disabled waits.
    void timeoutPastOrDisabled() {
        net::AvahiQtPoll poll;
        const AvahiPoll* api = poll.api();
        int past = 0;
        int disabled = 0;
        const timeval due = nowPlus(-1000);
        api->timeout_new(api, &due, onTimeout, &past);
        AvahiTimeout* idle = api->timeout_new(api, nullptr, onTimeout, &disabled);
        QCOMPARE(poll.armedTimeoutCount(), 1);
        QTRY_COMPARE(past, 1);
        QTest::qWait(50);
        QCOMPARE(disabled, 0);
        api->timeout_free(idle);
    }

    // Freed inside its own callback: not called again.
    void timeoutFreedInsideItsCallback() {
        net::AvahiQtPoll poll;
        struct Context {
            const AvahiPoll* api;
            int calls = 0;
        } context{poll.api()};
        const timeval due = nowPlus(0);
        poll.api()->timeout_new(
            poll.api(), &due,
            [](AvahiTimeout* t, void* userdata) {
                auto* c = static_cast<Context*>(userdata);
                ++c->calls;
                const timeval soon = nowPlus(0);
                c->api->timeout_update(t, &soon); // rearmed, then freed: the free wins
                c->api->timeout_free(t);
            },
            &context);
        QTRY_COMPARE(context.calls, 1);
        QTest::qWait(50);
        QCOMPARE(context.calls, 1);
        QCOMPARE(poll.timeoutCount(), 0);
    }
};

QTEST_GUILESS_MAIN(TestAvahiPoll)
#include "tst_avahi_poll.moc"
