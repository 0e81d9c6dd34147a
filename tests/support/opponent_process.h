// The built veltarin-opponent program run as a child process on a free loopback port.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace testing {

// Where the build put the program.
QString opponentPath();

class OpponentProcess {
public:
    OpponentProcess() = default;
    OpponentProcess(const OpponentProcess&) = delete;
    OpponentProcess& operator=(const OpponentProcess&) = delete;
    // Kills the program if it still runs.
    ~OpponentProcess();

    // Starts the program at a free port, on 127.0.0.1 unless `listen` says otherwise (empty: its
    // default, every address), with `extra` arguments after those, and waits until it listens.
    // Its games are kept in a folder of this object's own unless `extra` names a --state-dir, so
    // that no test takes up a game another left, nor writes where the user's games are.
    // The port may be taken by someone else between the pick and the program's bind; it then
    // exits with status 2 and another port is tried. Set up `process` (environment, channels)
    // before. False when it never listened.
    bool start(const QStringList& extra = {}, const QString& listen = QStringLiteral("127.0.0.1"));

    // Asks the program to stop, as a signal from the user would (SIGTERM), and kills it if it
    // does not. True when it stopped by itself with status 0.
    bool stop(int timeoutMs = 30'000);

    // Standard output and standard error read so far, each kept whole across calls.
    QByteArray output();
    QByteArray errors();

    quint16 port = 0;
    QProcess process;

private:
    QTemporaryDir m_state;
    QByteArray m_output;
    QByteArray m_errors;
};

} // namespace testing
