// The built veltarin-opponent program run as a child process on a free loopback port.
#pragma once

#include "opponent/tests/socket_client.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTest>

#include <memory>

namespace testing {

inline const QString OpponentPath = QStringLiteral(VELTARIN_OPPONENT_PATH);

// A port nobody listens on just now: the system's pick for a listener we close at once.
inline quint16 freePort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) {
        return 0;
    }
    return probe.serverPort();
}

class OpponentProcess {
public:
    // Starts the program at a free port, on 127.0.0.1 unless `listen` says otherwise (empty:
    // its default), with `extra` arguments after those.
    explicit OpponentProcess(const QStringList& extra, const QString& listen = "127.0.0.1")
        : port(freePort()) {
        QStringList args{"--port", QString::number(port)};
        if (!listen.isEmpty()) {
            args << "--listen" << listen;
        }
        process.start(OpponentPath, args + extra);
        process.waitForStarted();
    }

    ~OpponentProcess() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }

    // A client connected to the program once it listens (it takes a moment after the start).
    std::unique_ptr<SocketClient> connect(ScriptedClient model,
                                          const QHostAddress& host = QHostAddress::LocalHost,
                                          int timeoutMs = 10'000) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < timeoutMs && process.state() == QProcess::Running) {
            auto c = std::make_unique<SocketClient>(host, port, model);
            if (c->socket.waitForConnected(1000)) {
                return c;
            }
            QTest::qWait(20);
        }
        return nullptr;
    }

    // Standard output read so far, kept whole across calls.
    QByteArray output() {
        m_output += process.readAllStandardOutput();
        return m_output;
    }

    quint16 port;
    QProcess process;

private:
    QByteArray m_output;
};

} // namespace testing
