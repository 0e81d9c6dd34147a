#include "tests/support/opponent_process.h"

#include "tests/support/loopback.h"

#include <QDeadlineTimer>
#include <QTcpServer>

namespace testing {

QString opponentPath() {
    return QStringLiteral(VELTARIN_OPPONENT_PATH);
}

OpponentProcess::~OpponentProcess() {
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
    }
}

namespace {

// The program listens once the port can no longer be bound here. A probe that binds, unlike one
// that connects, starts no game on the program's side.
bool portTaken(const QString& listen, quint16 port) {
    QTcpServer probe;
    const QHostAddress address = listen.isEmpty() || listen == QStringLiteral("127.0.0.1")
                                     ? QHostAddress(QHostAddress::LocalHost)
                                     : QHostAddress(listen);
    return !probe.listen(address, port);
}

} // namespace

bool OpponentProcess::start(const QStringList& extra, const QString& listen) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        port = freePort();
        QStringList args{"--port", QString::number(port)};
        if (!listen.isEmpty()) {
            args << "--listen" << listen;
        }
        m_output.clear();
        m_errors.clear();
        process.start(opponentPath(), args + extra);
        if (!process.waitForStarted(30'000)) {
            return false;
        }
        const QDeadlineTimer deadline(30'000);
        while (process.state() == QProcess::Running && !deadline.hasExpired()) {
            if (portTaken(listen, port)) {
                return true;
            }
            process.waitForFinished(10); // a short wait that sees an exit at once
        }
        if (process.state() == QProcess::Running) {
            stop();
            return false;
        }
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 2) {
            return false;
        }
    }
    return false;
}

bool OpponentProcess::stop(int timeoutMs) {
    if (process.state() != QProcess::NotRunning) {
        process.terminate();
        if (!process.waitForFinished(timeoutMs)) {
            process.kill();
            process.waitForFinished();
            return false;
        }
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QByteArray OpponentProcess::output() {
    m_output += process.readAllStandardOutput();
    return m_output;
}

QByteArray OpponentProcess::errors() {
    m_errors += process.readAllStandardError();
    return m_errors;
}

} // namespace testing
