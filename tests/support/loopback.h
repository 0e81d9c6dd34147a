// Loopback stand-ins: a free port, a host name that is never found, and a server that does not
// answer.
#pragma once

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>
#include <vector>

namespace testing {

// A loopback port nobody listens on just now: the system's pick for a listener closed at once.
// For a program that takes its port on the command line, and for a connection that is refused.
inline quint16 freePort() {
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

// The first of two ports in a row that nobody listens on just now, on any address: a game's port
// and its chat's, for the programs that take the chat's port as the one after the game's.
inline quint16 freePortPair() {
    for (int attempt = 0; attempt < 50; ++attempt) {
        QTcpServer first;
        if (!first.listen(QHostAddress::Any, 0)) {
            return 0;
        }
        const quint16 port = first.serverPort();
        QTcpServer second;
        if (port < 0xFFFF && second.listen(QHostAddress::Any, quint16(port + 1))) {
            return port;
        }
    }
    return 0;
}

// A host name with an empty label: the resolver refuses it itself, so the lookup fails with no
// query leaving the machine.
inline constexpr const char* UnresolvableHost = "nonexistent..invalid";

// A listener whose accept queue is full: the kernel drops further handshakes, so a connect to it
// stays in ConnectingState, the loopback stand-in for a server that does not answer. `ok` is false
// where the kernel completed every handshake anyway; tests then skip.
struct DeafListener {
    DeafListener() {
        server.setListenBacklogSize(0);
        if (!server.listen(QHostAddress::LocalHost)) {
            return;
        }
        server.pauseAccepting();
        // Fill the queue until an attempt hangs; a backlog of 0 still admits one or two.
        for (int i = 0; i < 8 && !ok; ++i) {
            auto s = std::make_unique<QTcpSocket>();
            s->connectToHost(QHostAddress::LocalHost, server.serverPort());
            ok = !s->waitForConnected(300);
            fillers.push_back(std::move(s));
        }
    }
    QTcpServer server;
    std::vector<std::unique_ptr<QTcpSocket>> fillers;
    bool ok = false;
};

} // namespace testing
