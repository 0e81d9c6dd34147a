// A machine of its own for the LAN tests: a program run in network, mount, process and UTS
// namespaces of its own (in-namespace.sh), with its own /run, its own system bus and its own
// avahi-daemon, joined to another such machine by a veth pair. Nothing is named or mounted
// outside: the namespaces live as long as their processes, every process in them dies with the
// first, and the first dies with the test (a parent-death signal), so nothing is left behind
// however the test ends.
#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <optional>

namespace testing {

// Why this machine cannot make the namespaces, or empty when it can.
inline QString whyNoNamespaces() {
    if (geteuid() != 0) {
        return QStringLiteral("making network namespaces needs root");
    }
    for (const char* tool : {"unshare", "nsenter", "ip", "dbus-daemon", "avahi-daemon"}) {
        const QString name = QString::fromLatin1(tool);
        if (QStandardPaths::findExecutable(name).isEmpty() &&
            QStandardPaths::findExecutable(name, {"/usr/sbin", "/sbin"}).isEmpty()) {
            return QStringLiteral("%1 is not installed").arg(name);
        }
    }
    QProcess probe;
    probe.start(QStringLiteral("unshare"),
                {"--net", "--mount", "--pid", "--uts", "--fork", "true"});
    if (!probe.waitForFinished(10'000) || probe.exitStatus() != QProcess::NormalExit ||
        probe.exitCode() != 0) {
        return QStringLiteral("unshare cannot make namespaces here: %1")
            .arg(QString::fromLocal8Bit(probe.readAllStandardError()).trimmed());
    }
    // A veth pair in a namespace of its own, gone with it.
    probe.start(QStringLiteral("unshare"), {"--net", "ip", "link", "add", "vltprobe0", "type",
                                            "veth", "peer", "name", "vltprobe1"});
    if (!probe.waitForFinished(10'000) || probe.exitStatus() != QProcess::NormalExit ||
        probe.exitCode() != 0) {
        return QStringLiteral("no veth pair can be made here: %1")
            .arg(QString::fromLocal8Bit(probe.readAllStandardError()).trimmed());
    }
    return {};
}

// The test's environment for a program in a namespace: its system bus at the usual path, which
// the namespace's own /run holds, whatever the test was told to keep away from.
inline QProcessEnvironment ownBusEnvironment() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"));
    return environment;
}

class LanMachine {
public:
    enum class Services { Avahi, BusOnly, None };

    // Starts `command` on a machine named `hostName` whose veth end gets `address` ("a.b.c.d/n").
    LanMachine(const QString& hostName, const QString& address, Services services,
               const QStringList& command) {
        m_process.setProcessEnvironment(ownBusEnvironment());
        m_process.setChildProcessModifier([] {
            // However the test ends, the machine ends with it.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
        });
        const QString kind = services == Services::Avahi     ? QStringLiteral("avahi")
                             : services == Services::BusOnly ? QStringLiteral("bus")
                                                             : QStringLiteral("none");
        m_process.start(QStringLiteral("unshare"),
                        QStringList{"--net", "--mount", "--pid", "--uts", "--fork", "--kill-child",
                                    "--mount-proc", QStringLiteral(VELTARIN_LAN_HELPER), hostName,
                                    address, kind, "--"} +
                            command);
    }
    ~LanMachine() {
        m_process.kill();
        m_process.waitForFinished(10'000);
    }
    LanMachine(const LanMachine&) = delete;
    LanMachine& operator=(const LanMachine&) = delete;

    // The process that holds the namespaces, as the test's own namespaces number it.
    qint64 pid() const { return m_process.processId(); }
    QProcess& process() { return m_process; }

    // The next line of standard output that starts with one of `prefixes` (the lines before it
    // are passed over), or nothing by the deadline.
    std::optional<QByteArray> lineStarting(const QByteArrayList& prefixes, int timeoutMs) {
        const QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            while (m_process.canReadLine()) {
                const QByteArray line = m_process.readLine().chopped(1);
                m_seen << line;
                for (const QByteArray& prefix : prefixes) {
                    if (line.startsWith(prefix)) {
                        return line;
                    }
                }
            }
            if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning) {
                return std::nullopt;
            }
            m_process.waitForReadyRead(
                static_cast<int>(std::min<qint64>(deadline.remainingTime(), 200)));
        }
    }
    std::optional<QByteArray> lineStarting(const QByteArray& prefix, int timeoutMs) {
        return lineStarting(QByteArrayList{prefix}, timeoutMs);
    }

    void write(const QByteArray& line) {
        m_process.write(line + '\n');
        m_process.waitForBytesWritten(5'000);
    }

    // Everything said so far, for a failure's message.
    QByteArray transcript() {
        return m_seen.join('\n') + "\n--- stderr:\n" + m_process.readAllStandardError();
    }

private:
    QProcess m_process;
    QByteArrayList m_seen;
};

// Puts a veth pair between the two machines, an end "vlt0" in each, and lets both go on.
inline bool joinByVeth(LanMachine& a, LanMachine& b) {
    if (!a.lineStarting("namespace", 20'000) || !b.lineStarting("namespace", 20'000)) {
        return false;
    }
    QProcess ip;
    ip.start(QStringLiteral("nsenter"),
             {"--target", QString::number(a.pid()), "--net", "ip", "link", "add", "vlt0", "type",
              "veth", "peer", "name", "vlt0", "netns", QString::number(b.pid())});
    if (!ip.waitForFinished(10'000) || ip.exitCode() != 0) {
        return false;
    }
    a.write("go");
    b.write("go");
    return true;
}

// Runs `command` inside a machine's namespaces (its bus, its responder), and gives its output.
inline QByteArray runInside(LanMachine& machine, const QStringList& command, int timeoutMs) {
    QProcess p;
    p.setProcessEnvironment(ownBusEnvironment());
    p.start(QStringLiteral("nsenter"),
            QStringList{"--target", QString::number(machine.pid()), "--net", "--mount", "--"} +
                command);
    p.waitForFinished(timeoutMs);
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished();
    }
    return p.readAllStandardOutput();
}

} // namespace testing
