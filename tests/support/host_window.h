// The host window on a free loopback port, for the tests that play its friend's client.
#pragma once

#include "tests/support/loopback.h"
#include "ui/hostwindow.h"

#include <QTest>

#include <memory>

namespace testing {

// A host window listening on a free port, which `port` then holds; another port is tried while
// the one picked is taken meanwhile (by a connection of another test, say) before the window
// binds it. Not shown yet.
inline std::unique_ptr<HostWindow> listeningHostWindow(quint16& port,
                                                       const protocol::ServerTimes& times = {}) {
    std::unique_ptr<HostWindow> window;
    for (int attempt = 0; attempt < 10 && !(window && window->isListening()); ++attempt) {
        port = freePort();
        window = std::make_unique<HostWindow>(port, times);
    }
    return window;
}

// listeningHostWindow()'s window, shown; none when it could not listen or show.
inline std::unique_ptr<HostWindow> shownHostWindow(quint16& port,
                                                   const protocol::ServerTimes& times = {}) {
    std::unique_ptr<HostWindow> window = listeningHostWindow(port, times);
    if (!window || !window->isListening()) {
        return nullptr; // before it shows, where it would open its box about the port
    }
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get())) {
        return nullptr;
    }
    return window;
}

} // namespace testing
