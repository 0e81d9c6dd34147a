#include "tests/support/opponent_process.h"

#include "tests/support/loopback.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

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

// The sockets listening on `port`, by inode, from the kernel's tables of IPv4 and IPv6 sockets.
QSet<QByteArray> listeningInodes(quint16 port) {
    QSet<QByteArray> inodes;
    const QByteArray portHex = QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file(QString::fromLatin1(table));
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        file.readLine(); // the column names
        while (!file.atEnd()) {
            const QList<QByteArray> fields = file.readLine().simplified().split(' ');
            // sl local_address rem_address st ... inode (the tenth field)
            if (fields.size() > 9 && fields[1].endsWith(':' + portHex) && fields[3] == "0A") {
                inodes.insert(fields[9]);
            }
        }
    }
    return inodes;
}

// The program listens on `port` itself: one of its open files is a socket listening there. A
// look at the kernel's tables, unlike a probe that connects, starts no game on the program's
// side, and unlike a probe that binds, cannot mistake another program on the port for it.
bool listensOn(qint64 pid, quint16 port) {
    const QSet<QByteArray> inodes = listeningInodes(port);
    if (inodes.isEmpty()) {
        return false;
    }
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QFileInfo& fd : fds.entryInfoList(QDir::Files | QDir::System)) {
        const QByteArray target = QFile::encodeName(fd.symLinkTarget());
        for (const QByteArray& inode : inodes) {
            if (target.endsWith("socket:[" + inode + "]")) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

bool OpponentProcess::start(const QStringList& extra, const QString& listen) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        port = freePort();
        QStringList args{"--port", QString::number(port)};
        if (!listen.isEmpty()) {
            args << "--listen" << listen;
        }
        if (!extra.contains(QStringLiteral("--state-dir"))) {
            args << "--state-dir" << m_state.filePath(QStringLiteral("opponent"));
        }
        m_output.clear();
        m_errors.clear();
        process.start(opponentPath(), args + extra);
        if (!process.waitForStarted(30'000)) {
            return false;
        }
        const QDeadlineTimer deadline(30'000);
        while (process.state() == QProcess::Running && !deadline.hasExpired()) {
            if (listensOn(process.processId(), port)) {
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
